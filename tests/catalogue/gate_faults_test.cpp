// The version gate when a step of reading the version fails, each case from
// a fresh cache, against the shipped tag library (version 51.180).
#include <gtest/gtest.h>

#include "../../catalogue/format_catalogue.h"
#include "../../catalogue/version_gate.h"
#include "../../driver/result_codes.h"
#include "system_watch.h"
#include "warning_texts.h"

namespace {

struct FaultCase {
    const char* id;
    VersionStep failing;
    int32_t     major;   // the cached version afterwards
    int32_t     minor;
    bool        warns;   // else passes silently
};

const FaultCase CASES[] = {
    {"library-not-loaded", VersionStep::FIND_LIBRARY, 0, -1, false},
    {"no-file-name", VersionStep::FILE_NAME, 0, -1, false},
    {"no-version-resource", VersionStep::RESOURCE_SIZE, 0, -1, false},
    {"resource-not-fetched", VersionStep::FETCH_RESOURCE, 0, 0, true},
    {"translation-query-fails", VersionStep::TRANSLATION_QUERY, 0, -1, false},
    {"translation-empty", VersionStep::TRANSLATION_EMPTY, 0, 0, true},
    {"version-query-fails", VersionStep::VERSION_QUERY, 0, -1, false},
    {"version-empty", VersionStep::VERSION_EMPTY, 0, 0, true},
    {"nothing-fails", VersionStep::NONE, 51, 180, false},
};

void ForgetVersion() {
    cachedHostVersion.store(HostVersion{-1, -1});
}

TEST(VersionGate, EachFailingStepLeavesItsStateForTheRestOfTheProcess) {
    for (const FaultCase& c : CASES) {
        SCOPED_TRACE(c.id);
        ForgetVersion();
        SystemWatch watch;
        watch.Fail(c.failing);
        int32_t expected = c.warns ? ERR_HOST_LIBRARY_TOO_OLD : 0;
        EXPECT_EQ(CheckHostLibraryVersion(DRIVER_NAME_TEXT), expected);
        EXPECT_EQ(cachedHostVersion.load().major, c.major);
        EXPECT_EQ(cachedHostVersion.load().minor, c.minor);
        // The step works again, but the judgement stands.
        watch.Fail(VersionStep::NONE);
        EXPECT_EQ(CheckHostLibraryVersion(DRIVER_NAME_TEXT), expected);
        EXPECT_EQ(watch.libraryLookups, 1);
        EXPECT_EQ(watch.boxes.size(), c.warns ? 2u : 0u);
        for (const ShownBox& box : watch.boxes) {
            EXPECT_EQ(box.message, EnglishWarning("has no version information"));
        }
    }
}

TEST(VersionGate, ATextReadingAsMinusOneIsReadAgainOnEveryCall) {
    ForgetVersion();
    SystemWatch watch;
    watch.ReplaceVersionText("/./");  // '/' - '0' is -1
    EXPECT_EQ(CheckHostLibraryVersion(DRIVER_NAME_TEXT), 0);
    EXPECT_EQ(CheckHostLibraryVersion(DRIVER_NAME_TEXT), 0);
    EXPECT_EQ(watch.libraryLookups, 2);
    EXPECT_TRUE(watch.boxes.empty());
    EXPECT_EQ(cachedHostVersion.load().major, -1);
    EXPECT_EQ(cachedHostVersion.load().minor, -1);
}

}  // namespace
