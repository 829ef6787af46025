// Page calls on an instance that holds no stream, through ZORAZUZ.dll loaded
// as a host loads it: after ZorAZUZDocClose, after an open that failed and
// after a create that failed. The stream handle is then a negative value,
// which the built-in stream functions refuse (ERR_INVALID_HANDLE), and every
// page call ends with the code that its own failure rows give: a lost
// position, a refused seek or write, the end of the data. No call crashes,
// and no file is changed by a call that failed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "../stream/stream_fixture.h"
#include "../../hosting/driver_library.h"
#include "../support/live_counts.h"

namespace {

using streamtest::FileExists;
using streamtest::ReadWholeFile;
using streamtest::TempFolder;
using streamtest::WriteWholeFile;

// The documents a sequence names.
enum class Name {
    Existing,       // a 100-byte document
    New,            // a file that does not exist yet, in the folder
    MissingFolder,  // a file in a folder that does not exist: ERR_FILE_NOT_FOUND
    Long,           // 1100 units, more than any stream keeps: ERR_IO_FAILURE
    Folder,         // the folder itself, which opens as no file and cannot be replaced by one
};

constexpr uint32_t DEFAULT_FLAGS = OPEN_CREATE | 0x2;  // what a new instance holds
constexpr uint32_t NO_CREATE = 0x2;
constexpr uint32_t OTHER_FORMAT = JBIG_FORMAT_ID + 1;
constexpr uint32_t NEW_PAGE = 1;
constexpr uint32_t TIFF_IMAGE_WIDTH = 256;

enum class Op { DocOpen, DocClose, PageOpen, Read, Write, Reset, GetData, PageClose };

struct Step {
    Op op;
    int32_t arg;        // DocOpen: the Name; PageOpen: the mode; Read, Write: the length
    int32_t result;     // what the call returns
    int32_t lastError;  // ZorAZUZError afterwards
    uint32_t flags = DEFAULT_FLAGS;         // DocOpen: the open flags
    uint32_t formatId = JBIG_FORMAT_ID;     // DocOpen: the format asked for
};

Step Open(Name name, int32_t result, int32_t lastError) {
    return {Op::DocOpen, static_cast<int32_t>(name), result, lastError};
}
Step OpenWith(Name name, uint32_t flags, uint32_t formatId, int32_t result, int32_t lastError) {
    return {Op::DocOpen, static_cast<int32_t>(name), result, lastError, flags, formatId};
}
Step Close(int32_t lastError) { return {Op::DocClose, 0, 0, lastError}; }
Step PageOpen(uint32_t mode, int32_t result, int32_t lastError) {
    return {Op::PageOpen, static_cast<int32_t>(mode), result, lastError};
}
Step Read(int32_t length, int32_t result, int32_t lastError) { return {Op::Read, length, result, lastError}; }
Step Write(int32_t length, int32_t result, int32_t lastError) { return {Op::Write, length, result, lastError}; }
Step Reset(int32_t lastError) { return {Op::Reset, 0, 0, lastError}; }
Step GetData(int32_t lastError) { return {Op::GetData, 0, 0, lastError}; }
Step PageClose(int32_t lastError) { return {Op::PageClose, 0, 0, lastError}; }

struct Sequence {
    const char* id;
    std::vector<Step> steps;
    int32_t newFileBytes;  // new.jbg afterwards: the first n bytes written; -1: no such file
};

constexpr int32_t SEEK = ERR_SEEK_FAILED;
constexpr int32_t HANDLE_REFUSED = ERR_INVALID_HANDLE;
constexpr int32_t END = ERR_END_OF_DATA;

// Every page call of each sequence that comes after the stream is gone goes
// through the instance's position bookkeeping: a transfer at the recorded
// offset reaches the stream, which refuses the handle; any other first
// seeks, and a seek that does not land is ERR_SEEK_FAILED.
const Sequence kSequences[] = {
    {"read_then_document_closed",
     {Open(Name::Existing, 0, 0), PageOpen(0, 0, 0), Read(30, 30, 0), Close(0),
      // The rewind of the page open cannot land: the position is lost, the open goes on.
      PageOpen(0, 0, 0), Read(30, -1, SEEK), Write(10, -1, SEEK), Reset(SEEK), GetData(SEEK), Read(1, -1, SEEK),
      PageClose(SEEK), Close(SEEK)},
     -1},
    {"closed_then_open_fails_in_a_missing_folder",
     {Open(Name::Existing, 0, 0), PageOpen(0, 0, 0), Read(30, 30, 0), Close(0),
      Open(Name::MissingFolder, ERR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND), PageOpen(0, 0, ERR_FILE_NOT_FOUND),
      // The size of the closed document is still known: the read positions first.
      Read(10, -1, SEEK), Write(10, -1, SEEK), Reset(SEEK), PageOpen(NEW_PAGE, 0, SEEK), Read(10, -1, SEEK),
      PageClose(SEEK), PageClose(SEEK)},
     -1},
    {"fresh_instance_open_fails_in_a_missing_folder",
     {Open(Name::MissingFolder, ERR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND), PageOpen(NEW_PAGE, 0, ERR_FILE_NOT_FOUND),
      // At the recorded offset the write reaches the stream, which refuses the handle.
      Write(10, -1, HANDLE_REFUSED), Write(10, -1, SEEK), Read(10, -1, END), Write(0, -1, SEEK), Reset(SEEK),
      Write(10, -1, SEEK), GetData(SEEK), PageClose(SEEK), PageOpen(0, 0, SEEK), Read(10, -1, END), Close(END)},
     -1},
    {"fresh_instance_open_fails_on_a_long_name",
     {Open(Name::Long, ERR_IO_FAILURE, ERR_IO_FAILURE), PageOpen(NEW_PAGE, 0, ERR_IO_FAILURE),
      Write(10, -1, HANDLE_REFUSED), Read(10, -1, END), Reset(END), Write(10, -1, SEEK),
      GetData(SEEK), PageClose(SEEK)},
     -1},
    {"fresh_instance_long_name_zero_length_calls",
     {Open(Name::Long, ERR_IO_FAILURE, ERR_IO_FAILURE), PageOpen(0, 0, ERR_IO_FAILURE),
      // Nothing to move, and the stream already counts as at 0: no call reaches it.
      Write(0, 0, ERR_IO_FAILURE), Read(0, -1, END), Reset(END), PageClose(END), Close(END)},
     -1},
    {"open_fails_and_creating_is_not_allowed",
     {OpenWith(Name::New, NO_CREATE, JBIG_FORMAT_ID, ERR_OPEN_FAILED, ERR_OPEN_FAILED),
      PageOpen(NEW_PAGE, 0, ERR_OPEN_FAILED), Write(5, -1, HANDLE_REFUSED), Read(5, -1, END), PageClose(END)},
     -1},
    {"create_refused_for_another_format",
     {OpenWith(Name::New, DEFAULT_FLAGS, OTHER_FORMAT, ERR_UNSUPPORTED_DOCUMENT, ERR_UNSUPPORTED_DOCUMENT),
      PageOpen(NEW_PAGE, 0, ERR_UNSUPPORTED_DOCUMENT), Write(5, -1, HANDLE_REFUSED), PageClose(HANDLE_REFUSED)},
     -1},
    {"create_fails_on_a_folder",
     {Open(Name::Folder, ERR_ACCESS_DENIED, ERR_ACCESS_DENIED), PageOpen(NEW_PAGE, 0, ERR_ACCESS_DENIED),
      Write(10, -1, HANDLE_REFUSED), Reset(HANDLE_REFUSED), Read(10, -1, END), PageClose(END)},
     -1},
    {"created_written_then_document_closed",
     {Open(Name::New, 0, 0), PageOpen(NEW_PAGE, 0, 0), Write(30, 30, 0), Close(0),
      // The page of the new document was closed: the next open re-reads its
      // header, whose read the stream refuses.
      PageOpen(0, HANDLE_REFUSED, HANDLE_REFUSED), PageOpen(0, 0, HANDLE_REFUSED), Read(10, -1, SEEK),
      Write(10, -1, SEEK), Reset(SEEK), GetData(SEEK), PageClose(SEEK), Close(SEEK)},
     30},
    {"created_then_closed_before_any_page",
     {Open(Name::New, 0, 0), Close(0), PageOpen(NEW_PAGE, 0, 0), Write(10, -1, HANDLE_REFUSED),
      // The header patch at close cannot reach the stream; the close goes on.
      PageClose(HANDLE_REFUSED), PageOpen(0, HANDLE_REFUSED, HANDLE_REFUSED), Close(HANDLE_REFUSED)},
     0},
    {"created_then_a_create_fails_in_a_missing_folder",
     {Open(Name::New, 0, 0), PageOpen(NEW_PAGE, 0, 0), Write(30, 30, 0), PageClose(0), Close(0),
      Open(Name::MissingFolder, ERR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND),
      PageOpen(0, HANDLE_REFUSED, HANDLE_REFUSED), PageOpen(NEW_PAGE, 0, HANDLE_REFUSED), Write(10, -1, SEEK),
      Read(10, -1, SEEK), PageClose(SEEK)},
     30},
};

// A 100-byte document: a 1728 by 2200 header and 80 bytes of data.
std::vector<uint8_t> Document() {
    std::vector<uint8_t> bytes = {0, 0, 1, 0, 0, 0, 0x06, 0xC0, 0, 0, 0x08, 0x98, 0, 0, 0, 128, 8, 0, 3, 0x1C};
    for (int i = 0; bytes.size() < 100; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
    return bytes;
}

class NoStream : public ::testing::Test {
protected:
    DriverLibrary driver;
    TempFolder folder;
    const std::vector<uint8_t> document = Document();

    void SetUp() override { ASSERT_TRUE(driver.Loaded()) << driver.Failure(); }

    std::wstring NameOf(Name name) const {
        switch (name) {
            case Name::Existing: return folder.File(L"existing.jbg");
            case Name::New: return folder.File(L"new.jbg");
            case Name::MissingFolder: return folder.File(L"absent\\doc.jbg");
            case Name::Long: return folder.File(std::wstring(1100, L'n'));
            case Name::Folder: return folder.Path();
        }
        return L"";
    }

    void NameDocument(JBIGInstance* instance, const Step& step) const {
        KivtSet tags = driver.DocTags(instance);
        std::wstring name = NameOf(static_cast<Name>(step.arg));
        ASSERT_EQ(0, KivtTagPutTextW(KivtTagSetFind(tags, TAG_FILE_NAME), name.c_str()));
        ASSERT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), step.flags));
        ASSERT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_FORMAT_ID), step.formatId));
    }

    // Runs one step on the most recently opened page that is still open.
    int32_t Run(JBIGInstance* instance, std::vector<JBIGPage*>& pages, const Step& step) {
        JBIGPage* page = pages.empty() ? nullptr : pages.back();
        std::vector<uint8_t> buffer(100, 0xEE);
        switch (step.op) {
            case Op::DocOpen:
                NameDocument(instance, step);
                return driver.DocOpen(instance);
            case Op::DocClose:
                pages.clear();
                return driver.DocClose(instance);
            case Op::PageOpen: {
                JBIGPage* opened = nullptr;
                int32_t result = driver.PageOpen(instance, &opened, 0, static_cast<uint32_t>(step.arg));
                if (result == 0) pages.push_back(opened);
                return result;
            }
            case Op::Read: {
                int32_t result = driver.PageRead(page, buffer.data(), static_cast<uint32_t>(step.arg));
                if (result > 0) {
                    // Only a document that is still open delivers bytes.
                    EXPECT_EQ(std::vector<uint8_t>(document.begin(), document.begin() + result),
                              std::vector<uint8_t>(buffer.begin(), buffer.begin() + result));
                }
                return result;
            }
            case Op::Write:
                return driver.PageWrite(page, document.data(), step.arg);
            case Op::Reset:
                return driver.PageReset(page);
            case Op::GetData: {
                // The tag library serves it: the page's stream plays no part.
                uint32_t width = 0;
                int32_t result =
                    driver.PageGetData(page, KivtTagSetFind(page->tags, TIFF_IMAGE_WIDTH), 0, KIVT_LONG, 1, &width);
                EXPECT_EQ(1728u, width);
                return result;
            }
            case Op::PageClose:
                pages.pop_back();
                return driver.PageClose(page);
        }
        return 0;
    }
};

const char* OpName(Op op) {
    static const char* const names[] = {"DocOpen", "DocClose", "PageOpen", "Read",
                                        "Write",   "Reset",    "GetData",  "PageClose"};
    return names[static_cast<int>(op)];
}

TEST_F(NoStream, PageCallsEndWithTheirOwnFailureCodes) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.id);
        ASSERT_TRUE(WriteWholeFile(NameOf(Name::Existing), document));
        DeleteFileW(NameOf(Name::New).c_str());
        LiveCounts before = LiveNow();

        JBIGInstance* instance = nullptr;
        ASSERT_EQ(0, driver.New(&instance));
        std::vector<JBIGPage*> pages;
        int index = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(std::to_string(++index) + " " + OpName(step.op) + " " + std::to_string(step.arg));
            bool pageCall = step.op != Op::DocOpen && step.op != Op::DocClose && step.op != Op::PageOpen;
            ASSERT_FALSE(pageCall && pages.empty()) << "the sequence calls a page without one open";
            EXPECT_EQ(step.result, Run(instance, pages, step));
            EXPECT_EQ(step.lastError, driver.Error(instance));
        }
        EXPECT_EQ(0, driver.Free(instance));
        EXPECT_EQ(before, LiveNow()) << "every page's tag set and the instance's are gone";

        EXPECT_EQ(document, ReadWholeFile(NameOf(Name::Existing))) << "the document was never written";
        if (sequence.newFileBytes < 0) {
            EXPECT_FALSE(FileExists(NameOf(Name::New)));
        } else {
            EXPECT_TRUE(FileExists(NameOf(Name::New)));
            std::vector<uint8_t> written(document.begin(), document.begin() + sequence.newFileBytes);
            EXPECT_EQ(written, ReadWholeFile(NameOf(Name::New)));
        }
    }
}

}  // namespace
