// The version gate when a step of reading the version fails, each case from
// a fresh cache, against the shipped tag library (version 51.180).
#include <gtest/gtest.h>

#include "../../catalogue/format_catalogue.h"
#include "../../catalogue/version_gate.h"
#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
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

const FaultCase kCases[] = {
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
    for (const FaultCase& c : kCases) {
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

// Major -1 beside another minor is a version read, not the cache's mark of
// none read yet: it is judged, warned about, and read only once.
TEST(VersionGate, AMajorReadingAsMinusOneWithAMinorIsReadOnce) {
    ForgetVersion();
    SystemWatch watch;
    watch.ReplaceVersionText("/.5");
    EXPECT_EQ(CheckHostLibraryVersion(DRIVER_NAME_TEXT), ERR_HOST_LIBRARY_TOO_OLD);
    EXPECT_EQ(CheckHostLibraryVersion(DRIVER_NAME_TEXT), ERR_HOST_LIBRARY_TOO_OLD);
    EXPECT_EQ(watch.libraryLookups, 1);
    EXPECT_EQ(cachedHostVersion.load().major, -1);
    EXPECT_EQ(cachedHostVersion.load().minor, 5);
    ASSERT_EQ(watch.boxes.size(), 2u);
    EXPECT_EQ(watch.boxes[0].message, EnglishWarning("is version -1.5"));
}

// The wide-name operation is looked up in the tag library only once it is
// found loaded; a call that does not find it is not available, and the next
// one looks again.
TEST(WideFormatName, LookedUpAgainAfterTheLibraryWasNotFound) {
    ForgetVersion();
    SystemWatch watch;
    watch.Fail(VersionStep::FIND_LIBRARY);
    EXPECT_EQ(ZorAZUZGetFormatNameW(KIVT_SELECT_NONE, 1, 0, 0, 0), ERR_NOT_AVAILABLE);
    EXPECT_EQ(watch.wideNameLookups, 0);
    watch.Fail(VersionStep::NONE);
    EXPECT_EQ(ZorAZUZGetFormatNameW(KIVT_SELECT_NONE, 1, 0, 0, 0), 5);
    EXPECT_EQ(watch.wideNameLookups, 1);
    EXPECT_TRUE(watch.boxes.empty());
    ForgetVersion();
}

}  // namespace
