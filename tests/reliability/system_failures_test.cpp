// Every failure of a system call that the driver and its stream layer
// report, brought about for real: the call is failed, or cut short, through
// this program's imports while the driver code linked into it runs. Each
// case checks the result, the instance's lastError where there is one, the
// stream's state afterwards and that every file handle and memory block the
// calls took is given back. The calls of a case are counted from its
// start, so "CreateFileW#2" is the second file opening of the case.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../catalogue/version_gate.h"
#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/io_funcs.h"
#include "../../stream/kivmem.h"
#include "../../stream/stream_object.h"
#include "../driver/document_fixture.h"
#include "../stream/stream_fixture.h"
#include "../support/import_hook.h"
#include "../support/system_calls.h"

namespace {

using streamtest::Pattern;
using streamtest::ReadWholeFile;
using streamtest::WriteSparseFile;
using streamtest::WriteWholeFile;

SysFault Fails(SysCall call, int nth, DWORD error) {
    SysFault fault;
    fault.call = call;
    fault.nth = nth;
    fault.error = error;
    return fault;
}

SysFault Short(SysCall call, int nth) {
    SysFault fault;
    fault.call = call;
    fault.nth = nth;
    fault.shortTransfer = true;
    return fault;
}

std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

constexpr int32_t FORMAT_ID = 0x120000;
constexpr int32_t READ_ONLY = 0;
constexpr int32_t READ_WRITE = 2;

class SystemFailures : public ::testing::Test {
protected:
    SystemCalls sys;
    streamtest::TempFolder folder;
    std::wstring name = folder.File(L"doc.jbg");

    void TearDown() override { sys.ReleaseHeld(); }

    // Runs `body` armed, with the faults injected: results are kept in the
    // body's variables and checked after, when nothing is taken any more.
    template <typename Body>
    void Failing(const std::vector<SysFault>& faults, Body body) {
        sys.Reset();
        for (const SysFault& fault : faults) sys.Inject(fault);
        sys.Arm(true);
        body();
        sys.Arm(false);
        EXPECT_TRUE(sys.Met()) << "a call meant to fail was not made";
    }

    void ExpectNothingHeld(const std::string& id) {
        EXPECT_EQ(sys.HeldFiles(), 0u) << id << ": file handles left open";
        EXPECT_EQ(sys.HeldLocalBlocks(), 0u) << id << ": local blocks left";
        EXPECT_EQ(sys.HeldGlobalBlocks(), 0u) << id << ": global blocks left";
        sys.ReleaseHeld();
    }

    int32_t Open(int32_t flags) { return StreamOpenW(name.c_str(), FORMAT_ID, 0, nullptr, flags); }
    int32_t Create() { return StreamCreateW(name.c_str(), FORMAT_ID, 0, nullptr, 0); }

    // The file name tag of an instance, as narrow text.
    std::string NarrowName() const { return std::string(name.begin(), name.end()); }
};

// ---- Transfers and positioning ------------------------------------------

enum class Op { READ, SEEK, WRITE };

struct TransferCase {
    const char* id;
    bool created;            // the stream is created; otherwise opened on a 4-byte file
    int32_t flags;           // open flags
    Op op;                   // READ 2 bytes, SEEK to 2, WRITE "wxyz"
    SysFault fault;
    int32_t result;
    int32_t reopenForWrite;  // after the failure
    const char* file;        // after the same operation is made once more; null: the 4 bytes as they were
};

// The stream stays as it was: the operation made again succeeds from where
// the failed one started (a short write has moved the stream by what it
// wrote).
const TransferCase kTransferCases[] = {
    {"read, unlisted error", false, READ_ONLY, Op::READ, Fails(SysCall::ReadFile, 1, ERROR_READ_FAULT),
     ERR_READ_FAILED, 0, nullptr},
    {"read, listed error", false, READ_ONLY, Op::READ, Fails(SysCall::ReadFile, 1, ERROR_LOCK_VIOLATION),
     ERR_LOCK_VIOLATION, 0, nullptr},
    {"seek, unlisted error", false, READ_ONLY, Op::SEEK, Fails(SysCall::SetFilePointer, 1, ERROR_SEEK),
     ERR_SEEK_FAILED, 0, nullptr},
    {"seek, listed error", false, READ_ONLY, Op::SEEK, Fails(SysCall::SetFilePointer, 1, ERROR_INVALID_PARAMETER),
     ERR_INVALID_PARAMETER, 0, nullptr},
    {"write stops short", true, 0, Op::WRITE, Short(SysCall::WriteFile, 1), ERR_DISK_FULL, 0, "wxwxyz"},
    {"write finds the disk full", true, 0, Op::WRITE, Fails(SysCall::WriteFile, 1, ERROR_DISK_FULL), ERR_DISK_FULL,
     0, "wxyz"},
    {"write, unlisted error", true, 0, Op::WRITE, Fails(SysCall::WriteFile, 1, ERROR_WRITE_FAULT), ERR_WRITE_FAILED,
     0, "wxyz"},
    {"write, listed error", true, 0, Op::WRITE, Fails(SysCall::WriteFile, 1, ERROR_ACCESS_DENIED), ERR_ACCESS_DENIED,
     0, "wxyz"},
    // After the reopen: write access is held, but the write is not complete.
    {"write after the reopen stops short", false, READ_WRITE, Op::WRITE, Short(SysCall::WriteFile, 1), ERR_DISK_FULL,
     1, "wxwxyz"},
    {"write after the reopen finds the disk full", false, READ_WRITE, Op::WRITE,
     Fails(SysCall::WriteFile, 1, ERROR_DISK_FULL), ERR_DISK_FULL, 1, "wxyz"},
};

TEST_F(SystemFailures, TransfersAndPositioning) {
    for (const TransferCase& c : kTransferCases) {
        ASSERT_TRUE(WriteWholeFile(name, Pattern(4))) << c.id;
        int32_t handle = 0, failed = 0, again = 0, closed = 0, reopenForWrite = -1;
        uint8_t buffer[2] = {};
        auto operate = [&] {
            switch (c.op) {
                case Op::READ: return StreamRead(handle, buffer, 2);
                case Op::SEEK: return StreamSeek(handle, 2, SEEK_FROM_START);
                case Op::WRITE: return StreamWrite(handle, "wxyz", 4);
            }
            return 0;
        };
        Failing({c.fault}, [&] {
            handle = c.created ? Create() : Open(c.flags);
            if (handle <= 0) return;
            failed = operate();
            reopenForWrite = StreamOfHandle(handle)->reopenForWrite;
            again = operate();
            closed = StreamClose(handle);
        });
        ASSERT_GT(handle, 0) << c.id;
        EXPECT_EQ(failed, c.result) << c.id;
        EXPECT_EQ(reopenForWrite, c.reopenForWrite) << c.id;
        EXPECT_EQ(again, c.op == Op::READ ? 2 : c.op == Op::SEEK ? 2 : 0) << c.id << ": made again";
        if (c.op == Op::READ) {
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 2), Pattern(2)) << c.id << ": from where it was";
        }
        EXPECT_EQ(closed, 0) << c.id;
        EXPECT_EQ(ReadWholeFile(name), c.file != nullptr ? Bytes(c.file) : Pattern(4)) << c.id;
        ExpectNothingHeld(c.id);
    }
}

// A seek that lands beyond the largest offset goes back where it stood
// (SetFilePointer#2); when that fails too, the position is unknown, and a
// seek from the start finds it again.
TEST_F(SystemFailures, ASeekBeyondTheLargestOffsetThatCannotGoBack) {
    ASSERT_TRUE(WriteSparseFile(name, int64_t{3} << 30, Pattern(16)));
    int32_t handle = 0, beyond = 0, again = 0, read = 0, closed = -1;
    int64_t position = 0;
    uint8_t buffer[2] = {};
    Failing({Fails(SysCall::SetFilePointer, 2, ERROR_SEEK)}, [&] {
        handle = Open(READ_ONLY);
        if (handle <= 0) return;
        beyond = StreamSeek(handle, 0, SEEK_FROM_END);
        position = StreamOfHandle(handle)->filePosition;
        again = StreamSeek(handle, 4, SEEK_FROM_START);
        read = StreamRead(handle, buffer, 2);
        closed = StreamClose(handle);
    });
    ASSERT_GT(handle, 0);
    EXPECT_EQ(beyond, ERR_SEEK_FAILED);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(again, 4);
    EXPECT_EQ(read, 2);
    const std::vector<uint8_t> pattern = Pattern(6);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 2), std::vector<uint8_t>(pattern.begin() + 4, pattern.end()));
    EXPECT_EQ(closed, 0);
    ExpectNothingHeld("seek beyond");
}

// A write begins where the stream's own calls left the file, without asking
// the system; after a failed read the position is unknown, and the next
// write asks it first. When that fails, nothing is written; the write made
// again asks once more and writes where the file stands.
TEST_F(SystemFailures, AWriteAfterAFailureAsksItsPosition) {
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    int32_t handle = 0, read = 0, failed = 0, again = 0, closed = -1;
    uint8_t buffer[2] = {};
    Failing({Fails(SysCall::ReadFile, 1, ERROR_READ_FAULT), Fails(SysCall::SetFilePointer, 1, ERROR_SEEK)}, [&] {
        handle = Create();
        if (handle <= 0) return;
        read = StreamRead(handle, buffer, 2);
        failed = StreamWrite(handle, "wxyz", 4);
        again = StreamWrite(handle, "wxyz", 4);
        closed = StreamClose(handle);
    });
    ASSERT_GT(handle, 0);
    EXPECT_EQ(read, ERR_READ_FAILED);
    EXPECT_EQ(failed, ERR_SEEK_FAILED);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(ReadWholeFile(name), Bytes("wxyz"));
    ExpectNothingHeld("write after a failed read");
}

struct SeekCallCase {
    const char* id;
    bool afterFailedRead;  // a read failed first, which loses the position
    int32_t distance, method;
    int32_t result;
    int calls;             // SetFilePointer calls of the seek
};

// A seek is one SetFilePointer call. Only a seek that may have to go back
// from beyond the largest offset, and finds its position lost by a failure,
// asks the position first; a seek from the start never needs to.
const SeekCallCase kSeekCallCases[] = {
    {"from the start", false, 2, SEEK_FROM_START, 2, 1},
    {"from the position", false, 1, SEEK_FROM_CURRENT, 1, 1},
    {"from the end", false, -1, SEEK_FROM_END, 3, 1},
    {"from the start after a failure", true, 2, SEEK_FROM_START, 2, 1},
    {"from the position after a failure", true, 1, SEEK_FROM_CURRENT, 1, 2},
    {"from the end after a failure", true, -1, SEEK_FROM_END, 3, 2},
};

TEST_F(SystemFailures, ASeekAsksThePositionOnlyWhenAFailureLostIt) {
    for (const SeekCallCase& c : kSeekCallCases) {
        ASSERT_TRUE(WriteWholeFile(name, Pattern(4))) << c.id;
        int32_t handle = 0, read = 0, seek = 0, closed = -1;
        int calls = -1;
        uint8_t buffer[2] = {};
        std::vector<SysFault> faults;
        if (c.afterFailedRead) faults.push_back(Fails(SysCall::ReadFile, 1, ERROR_READ_FAULT));
        Failing(faults, [&] {
            handle = Open(READ_ONLY);
            if (handle <= 0) return;
            if (c.afterFailedRead) read = StreamRead(handle, buffer, 2);
            int before = sys.Calls(SysCall::SetFilePointer);
            seek = StreamSeek(handle, c.distance, c.method);
            calls = sys.Calls(SysCall::SetFilePointer) - before;
            closed = StreamClose(handle);
        });
        ASSERT_GT(handle, 0) << c.id;
        EXPECT_EQ(read, c.afterFailedRead ? ERR_READ_FAILED : 0) << c.id;
        EXPECT_EQ(seek, c.result) << c.id;
        EXPECT_EQ(calls, c.calls) << c.id;
        EXPECT_EQ(closed, 0) << c.id;
        ExpectNothingHeld(c.id);
    }
}

// The position lost, a seek from the end that cannot learn where the
// stream stands fails before it moves anything.
TEST_F(SystemFailures, ASeekWhosePositionCannotBeAskedFailsBeforeMoving) {
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    int32_t handle = 0, failed = 0, again = 0, closed = -1;
    uint8_t buffer[2] = {};
    Failing({Fails(SysCall::ReadFile, 1, ERROR_READ_FAULT), Fails(SysCall::SetFilePointer, 1, ERROR_SEEK)}, [&] {
        handle = Open(READ_ONLY);
        if (handle <= 0) return;
        (void)StreamRead(handle, buffer, 2);
        failed = StreamSeek(handle, -1, SEEK_FROM_END);
        again = StreamSeek(handle, 0, SEEK_FROM_CURRENT);
        closed = StreamClose(handle);
    });
    ASSERT_GT(handle, 0);
    EXPECT_EQ(failed, ERR_SEEK_FAILED);
    EXPECT_EQ(again, 0) << "still at the start";
    EXPECT_EQ(closed, 0);
    ExpectNothingHeld("seek whose position cannot be asked");
}

// ---- The reopen for writing ---------------------------------------------

struct ReopenCase {
    const char* id;
    // Counted from the open: CreateFileW#1 is the open's, SetFilePointer#1
    // the seek's to 4, #2 the write's reading of its position.
    std::vector<SysFault> faults;
    int32_t result;                // of the write "xy" at offset 4
    int32_t reopenForWrite;        // after it
    DWORD access;                  // after it
    int32_t readFrom;              // where a read of 2 bytes then comes from; -1: it fails
    int32_t retry;                 // a seek to 4 and the write made again
    bool written;                  // the file holds "xy" at 4 in the end
};

const ReopenCase kReopenCases[] = {
    {"position cannot be read", {Fails(SysCall::SetFilePointer, 2, ERROR_SEEK)}, ERR_SEEK_FAILED, 1,
     GENERIC_READ | GENERIC_WRITE, 4, 0, true},
    {"file cannot be closed", {Fails(SysCall::CloseHandle, 1, ERROR_GEN_FAILURE)}, ERR_CLOSE_FAILED, 1,
     GENERIC_READ | GENERIC_WRITE, 4, 0, true},
    // Held for reading at the same place; asked again, the reopen reads
    // only, and the write itself is refused.
    {"write access refused", {Fails(SysCall::CreateFileW, 2, ERROR_SHARING_VIOLATION)}, ERR_WRITE_FAILED, 1,
     GENERIC_READ, 4, ERR_ACCESS_DENIED, false},
    // The stream holds no file: every later operation is refused with the
    // same code, and the close releases the stream.
    {"both openings fail, unlisted error",
     {Fails(SysCall::CreateFileW, 2, ERROR_SHARING_VIOLATION), Fails(SysCall::CreateFileW, 3, ERROR_SHARING_VIOLATION)},
     ERR_OPEN_FAILED, 1, GENERIC_READ, -1, ERR_INVALID_HANDLE, false},
    {"both openings fail, listed error",
     {Fails(SysCall::CreateFileW, 2, ERROR_ACCESS_DENIED), Fails(SysCall::CreateFileW, 3, ERROR_ACCESS_DENIED)},
     ERR_ACCESS_DENIED, 1, GENERIC_READ, -1, ERR_INVALID_HANDLE, false},
    // Reopened with write access but not put back: the stream stands where
    // the system left it, at the start, until the caller positions it.
    {"position cannot be set again", {Fails(SysCall::SetFilePointer, 3, ERROR_SEEK)}, ERR_SEEK_FAILED, 1,
     GENERIC_READ | GENERIC_WRITE, 0, 0, true},
};

TEST_F(SystemFailures, TheReopenForWriting) {
    for (const ReopenCase& c : kReopenCases) {
        ASSERT_TRUE(WriteWholeFile(name, Pattern(8))) << c.id;
        int32_t handle = 0, seek = 0, result = 0, reopenForWrite = -1, read = 0, again = 0, closed = -1;
        int32_t retrySeek = 0;
        DWORD access = 0;
        uint8_t buffer[2] = {};
        Failing(c.faults, [&] {
            handle = Open(READ_WRITE);
            if (handle <= 0) return;
            seek = StreamSeek(handle, 4, SEEK_FROM_START);
            result = StreamWrite(handle, "xy", 2);
            reopenForWrite = StreamOfHandle(handle)->reopenForWrite;
            access = StreamOfHandle(handle)->access;
            read = StreamRead(handle, buffer, 2);
            retrySeek = StreamSeek(handle, 4, SEEK_FROM_START);
            again = StreamWrite(handle, "xy", 2);
            closed = StreamClose(handle);
        });
        ASSERT_GT(handle, 0) << c.id;
        EXPECT_EQ(seek, 4) << c.id;
        EXPECT_EQ(result, c.result) << c.id;
        EXPECT_EQ(reopenForWrite, c.reopenForWrite) << c.id;
        EXPECT_EQ(access, c.access) << c.id;
        if (c.readFrom < 0) {
            EXPECT_EQ(read, ERR_INVALID_HANDLE) << c.id;
            EXPECT_EQ(retrySeek, ERR_INVALID_HANDLE) << c.id;
        } else {
            EXPECT_EQ(read, 2) << c.id;
            EXPECT_EQ(buffer[0], Pattern(8)[static_cast<size_t>(c.readFrom)]) << c.id << ": read from " << c.readFrom;
            EXPECT_EQ(retrySeek, 4) << c.id;
        }
        EXPECT_EQ(again, c.retry) << c.id;
        EXPECT_EQ(closed, 0) << c.id;
        std::vector<uint8_t> expected = Pattern(8);
        if (c.written) expected[4] = 'x', expected[5] = 'y';
        EXPECT_EQ(ReadWholeFile(name), expected) << c.id;
        ExpectNothingHeld(c.id);
    }
}

// Through the driver: a document opened for writing whose reopen finds the
// file at neither access. The write fails with the open's code; from then on
// the page's transfers cannot position the stream, the closes release
// everything, and the file is as it was.
TEST_F(SystemFailures, ADocumentWhoseReopenFailedEndsCleanly) {
    const std::vector<uint8_t> document = doctest::Document(doctest::HeaderFields{}, 10);
    ASSERT_TRUE(WriteWholeFile(name, document));
    JBIGInstance* instance = nullptr;
    JBIGPage* page = nullptr;
    int32_t opened = -1, pageOpened = -1, written = 0, writeError = 0, read = 0, readError = 0, again = 0;
    int32_t againError = 0, closed = -1, docClosed = -1, freed = -1;
    uint8_t buffer[8];
    // CreateFileW#1 is the document's opening; #2 and #3 the reopen's two.
    Failing({Fails(SysCall::CreateFileW, 2, ERROR_SHARING_VIOLATION),
             Fails(SysCall::CreateFileW, 3, ERROR_SHARING_VIOLATION)},
            [&] {
                if (ZorAZUZNew(&instance) != 0) return;
                (void)KivtTagPutText(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), NarrowName().c_str());
                (void)KivtTagPutValue(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_OPEN_FLAGS), READ_WRITE);
                opened = ZorAZUZDocOpen(instance);
                pageOpened = ZorAZUZPageOpen(instance, &page, 0, 0);
                if (pageOpened != 0) return;
                written = ZorAZUZPageWrite(page, "wxyz", 4);
                writeError = ZorAZUZError(instance);
                read = ZorAZUZPageRead(page, buffer, sizeof buffer);
                readError = ZorAZUZError(instance);
                again = ZorAZUZPageWrite(page, "wxyz", 4);
                againError = ZorAZUZError(instance);
                closed = ZorAZUZPageClose(page);
                docClosed = ZorAZUZDocClose(instance);
                freed = ZorAZUZFree(instance);
            });
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(pageOpened, 0);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(writeError, ERR_OPEN_FAILED);
    EXPECT_EQ(read, -1);
    EXPECT_EQ(readError, ERR_SEEK_FAILED);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(againError, ERR_SEEK_FAILED);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(docClosed, 0);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(ReadWholeFile(name), document);
    ExpectNothingHeld("document");
}

// ---- Opening, creating, closing and deleting ----------------------------

struct StreamCallCase {
    const char* id;
    SysFault fault;
    int32_t result;
};

const StreamCallCase kOpenCases[] = {
    {"the file cannot be opened", Fails(SysCall::CreateFileW, 1, ERROR_SHARING_VIOLATION), ERR_OPEN_FAILED},
    {"no memory for the object", Fails(SysCall::LocalAlloc, 1, ERROR_NOT_ENOUGH_MEMORY), ERR_IO_FAILURE},
    {"no memory for the object, no listed error", Fails(SysCall::LocalAlloc, 1, ERROR_OUTOFMEMORY),
     ERR_OUT_OF_MEMORY},
};

const StreamCallCase kCreateCases[] = {
    {"the file cannot be created", Fails(SysCall::CreateFileW, 1, ERROR_SHARING_VIOLATION), ERR_CREATE_FAILED},
    {"the file cannot be created, listed error", Fails(SysCall::CreateFileW, 1, ERROR_ACCESS_DENIED),
     ERR_ACCESS_DENIED},
    {"no memory for the object", Fails(SysCall::LocalAlloc, 1, ERROR_NOT_ENOUGH_MEMORY), ERR_IO_FAILURE},
    {"no memory for the object, no listed error", Fails(SysCall::LocalAlloc, 1, ERROR_OUTOFMEMORY),
     ERR_OUT_OF_MEMORY},
};

// A failed open or create leaves nothing behind: no object, no handle, and
// no new file.
TEST_F(SystemFailures, OpenAndCreateLeaveNothing) {
    for (const StreamCallCase& c : kOpenCases) {
        ASSERT_TRUE(WriteWholeFile(name, Pattern(4))) << c.id;
        int32_t result = 0;
        Failing({c.fault}, [&] { result = Open(READ_ONLY); });
        EXPECT_EQ(result, c.result) << "open: " << c.id;
        ExpectNothingHeld(std::string("open: ") + c.id);
    }
    ASSERT_TRUE(DeleteFileW(name.c_str()));
    for (const StreamCallCase& c : kCreateCases) {
        int32_t result = 0;
        Failing({c.fault}, [&] { result = Create(); });
        EXPECT_EQ(result, c.result) << "create: " << c.id;
        EXPECT_FALSE(streamtest::FileExists(name)) << "create: " << c.id;
        ExpectNothingHeld(std::string("create: ") + c.id);
    }
}

// A close that fails keeps the object and its handle: closing again
// releases both.
TEST_F(SystemFailures, ACloseThatFailsKeepsTheStream) {
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    int32_t handle = 0, first = 0, read = 0, second = -1;
    size_t filesBetween = 0, blocksBetween = 0;
    uint8_t buffer[4] = {};
    Failing({Fails(SysCall::CloseHandle, 1, ERROR_GEN_FAILURE)}, [&] {
        handle = Open(READ_ONLY);
        first = StreamClose(handle);
        filesBetween = sys.HeldFiles();
        blocksBetween = sys.HeldLocalBlocks();
        read = StreamRead(handle, buffer, 4);
        second = StreamClose(handle);
    });
    EXPECT_EQ(first, ERR_CLOSE_FAILED);
    EXPECT_EQ(filesBetween, 1u);
    EXPECT_EQ(blocksBetween, 1u);
    EXPECT_EQ(read, 4) << "the handle stays valid";
    EXPECT_EQ(second, 0);
    ExpectNothingHeld("close");
}

TEST_F(SystemFailures, ADeleteThatFailsLeavesTheFile) {
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    int32_t result = 0;
    Failing({Fails(SysCall::DeleteFileW, 1, ERROR_SHARING_VIOLATION)},
            [&] { result = StreamDeleteW(name.c_str(), 0); });
    EXPECT_EQ(result, ERR_DELETE_FAILED);
    EXPECT_EQ(ReadWholeFile(name), Pattern(4));
}

// ---- Conversions ---------------------------------------------------------

struct ConversionCase {
    const char* id;
    SysFault fault;
};

// To narrow text: the size asked, the block taken and locked, the text
// converted into it.
const ConversionCase kToNarrowCases[] = {
    {"size", Fails(SysCall::WideCharToMultiByte, 1, ERROR_NO_UNICODE_TRANSLATION)},
    {"block", Fails(SysCall::GlobalAlloc, 1, ERROR_NOT_ENOUGH_MEMORY)},
    {"lock", Fails(SysCall::GlobalLock, 1, ERROR_DISCARDED)},
    {"conversion", Fails(SysCall::WideCharToMultiByte, 2, ERROR_INSUFFICIENT_BUFFER)},
};

const ConversionCase kToWideCases[] = {
    {"size", Fails(SysCall::MultiByteToWideChar, 1, ERROR_NO_UNICODE_TRANSLATION)},
    {"block", Fails(SysCall::GlobalAlloc, 1, ERROR_NOT_ENOUGH_MEMORY)},
    {"lock", Fails(SysCall::GlobalLock, 1, ERROR_DISCARDED)},
    {"conversion", Fails(SysCall::MultiByteToWideChar, 2, ERROR_INSUFFICIENT_BUFFER)},
};

// A conversion that cannot be made gives no text, never a block whose
// contents the system did not set, and keeps no block.
TEST_F(SystemFailures, ConversionsThatFailGiveNoText) {
    for (const ConversionCase& c : kToNarrowCases) {
        char* text = reinterpret_cast<char*>(1);
        Failing({c.fault}, [&] { text = ToNarrow(L"a.jbg"); });
        EXPECT_EQ(text, nullptr) << "ToNarrow: " << c.id;
        ExpectNothingHeld(std::string("ToNarrow: ") + c.id);

        std::optional<std::string> owned = "x";
        Failing({c.fault}, [&] { owned = NarrowString(L"a.jbg"); });
        EXPECT_FALSE(owned.has_value()) << "NarrowString: " << c.id;
        ExpectNothingHeld(std::string("NarrowString: ") + c.id);
    }
    for (const ConversionCase& c : kToWideCases) {
        wchar_t* text = reinterpret_cast<wchar_t*>(1);
        Failing({c.fault}, [&] { text = ToWide("a.jbg"); });
        EXPECT_EQ(text, nullptr) << "ToWide: " << c.id;
        ExpectNothingHeld(std::string("ToWide: ") + c.id);

        std::optional<std::wstring> owned = L"x";
        Failing({c.fault}, [&] { owned = WideString("a.jbg"); });
        EXPECT_FALSE(owned.has_value()) << "WideString: " << c.id;
        ExpectNothingHeld(std::string("WideString: ") + c.id);
    }
}

// The base location of a narrow open, converted after its name.
const ConversionCase kBaseToWideCases[] = {
    {"size", Fails(SysCall::MultiByteToWideChar, 3, ERROR_NO_UNICODE_TRANSLATION)},
    {"block", Fails(SysCall::GlobalAlloc, 2, ERROR_NOT_ENOUGH_MEMORY)},
    {"lock", Fails(SysCall::GlobalLock, 2, ERROR_DISCARDED)},
    {"conversion", Fails(SysCall::MultiByteToWideChar, 4, ERROR_INSUFFICIENT_BUFFER)},
};

// Through their users: a narrow file name the open cannot convert, a table
// of narrow names that cannot be given its name, and the narrow stream
// functions, each -4500 with nothing opened.
TEST_F(SystemFailures, ConversionsThatFailEndTheOperation) {
    ASSERT_TRUE(WriteWholeFile(name, doctest::Document(doctest::HeaderFields{}, 10)));
    for (const ConversionCase& c : kToWideCases) {
        JBIGInstance* instance = nullptr;
        int32_t opened = 0;
        Failing({c.fault}, [&] {
            if (ZorAZUZNew(&instance) != 0) return;
            (void)KivtTagPutText(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), NarrowName().c_str());
            (void)KivtTagPutValue(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_OPEN_FLAGS), 0);
            opened = ZorAZUZDocOpen(instance);
        });
        ASSERT_NE(instance, nullptr) << c.id;
        EXPECT_EQ(opened, ERR_OUT_OF_MEMORY) << "document name: " << c.id;
        EXPECT_EQ(ZorAZUZError(instance), ERR_OUT_OF_MEMORY) << "document name: " << c.id;
        EXPECT_EQ(sys.HeldFiles(), 0u) << "document name: " << c.id;
        Failing({}, [&] { ZorAZUZFree(instance); });
        ExpectNothingHeld(std::string("document name: ") + c.id);

        int32_t narrowOpen = 0;
        Failing({c.fault}, [&] { narrowOpen = StreamOpen(NarrowName().c_str(), FORMAT_ID, 0, nullptr, READ_ONLY); });
        EXPECT_EQ(narrowOpen, ERR_OUT_OF_MEMORY) << "StreamOpen: " << c.id;
        ExpectNothingHeld(std::string("StreamOpen: ") + c.id);
    }
    for (const ConversionCase& c : kBaseToWideCases) {
        int32_t narrowOpen = 0;
        Failing({c.fault}, [&] {
            narrowOpen = StreamOpen(NarrowName().c_str(), FORMAT_ID, 0, "C:\\base\\", READ_ONLY);
        });
        EXPECT_EQ(narrowOpen, ERR_OUT_OF_MEMORY) << "StreamOpen base: " << c.id;
        ExpectNothingHeld(std::string("StreamOpen base: ") + c.id);
    }
    recio::RecordingIO& io = recio::RecordingIO::Get();
    for (const ConversionCase& c : kToNarrowCases) {
        io.Reset();
        IOFuncs narrow = io.Table(IO_VERSION_NARROW);
        int32_t opened = 0;
        Failing({c.fault}, [&] { opened = CallOpen(&narrow, L"doc.jbg", FORMAT_ID, 0, nullptr, READ_ONLY); });
        EXPECT_EQ(opened, ERR_OUT_OF_MEMORY) << "table of narrow names: " << c.id;
        EXPECT_EQ(io.Sequence(), "") << "table of narrow names: " << c.id;
        ExpectNothingHeld(std::string("table of narrow names: ") + c.id);
    }
}

// ---- The outdated-library warning ----------------------------------------

// A version block that cannot be fetched counts as no version: every gate
// refuses and shows its warning, whose box may fail without changing the
// refusal; each text the warning is made of is given back.
TEST_F(SystemFailures, TheWarningBoxFailing) {
    char text[64];
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
    int32_t first = 0, second = 0;
    cachedHostVersion.store(HostVersion{-1, -1});
    Failing({Fails(SysCall::GetFileVersionInfoA, 1, ERROR_RESOURCE_TYPE_NOT_FOUND),
             Fails(SysCall::MessageBoxA, 1, ERROR_NOT_ENOUGH_MEMORY)},
            [&] {
                first = ZorAZUZGetFormatName(3, 1, address, sizeof text, 0);
                second = ZorAZUZGetFormatName(3, 1, address, sizeof text, 0);
            });
    EXPECT_EQ(first, ERR_HOST_LIBRARY_TOO_OLD);
    EXPECT_EQ(second, ERR_HOST_LIBRARY_TOO_OLD);
    EXPECT_EQ(sys.Boxes(), 2) << "every refusal shows it, also after a box that failed";
    EXPECT_EQ(sys.Calls(SysCall::GetFileVersionInfoA), 1) << "the version is read once";
    ExpectNothingHeld("warning");
    // The next process would read the version again.
    cachedHostVersion.store(HostVersion{-1, -1});
}

// Each block that the warning takes refused in turn (the driver's name, the
// version block, each text's copy): a text without room for its copy is
// shown as its key, the version block refused counts as no resource and
// passes, and every block taken is given back.
TEST_F(SystemFailures, EachBlockOfTheWarningRefusedInTurn) {
    char text[64];
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
    int refused = 0;
    for (int nth = 1;; ++nth) {
        const std::string id = "block " + std::to_string(nth);
        cachedHostVersion.store(HostVersion{-1, -1});
        int32_t result = 0;
        sys.Reset();
        sys.Inject(Fails(SysCall::GetFileVersionInfoA, 1, ERROR_RESOURCE_TYPE_NOT_FOUND));
        sys.Inject(Fails(SysCall::GlobalAlloc, nth, ERROR_NOT_ENOUGH_MEMORY));
        sys.Arm(true);
        result = ZorAZUZGetFormatName(3, 1, address, sizeof text, 0);
        sys.Arm(false);
        ExpectNothingHeld(id);
        if (sys.Calls(SysCall::GlobalAlloc) < nth) {
            EXPECT_EQ(result, ERR_HOST_LIBRARY_TOO_OLD) << "nothing refused";
            EXPECT_EQ(sys.Boxes(), 1) << "nothing refused";
            break;
        }
        ++refused;
        if (sys.Calls(SysCall::GetFileVersionInfoA) == 0) {
            EXPECT_GE(result, 0) << id << ": the version block";
            EXPECT_EQ(sys.Boxes(), 0) << id;
        } else {
            EXPECT_EQ(result, ERR_HOST_LIBRARY_TOO_OLD) << id;
            EXPECT_EQ(sys.Boxes(), 1) << id;
        }
    }
    // The name, the version block, the caption and the warning's lines.
    EXPECT_GE(refused, 4);
    cachedHostVersion.store(HostVersion{-1, -1});
}

// ---- The driver's own records -------------------------------------------

TEST_F(SystemFailures, NoMemoryForAnInstance) {
    JBIGInstance* const untouched = reinterpret_cast<JBIGInstance*>(static_cast<uintptr_t>(0x0BADF00D));
    JBIGInstance* instance = untouched;
    LiveCounts before = LiveNow();
    int32_t result = 0;
    Failing({Fails(SysCall::LocalAlloc, 1, ERROR_NOT_ENOUGH_MEMORY)}, [&] { result = ZorAZUZNew(&instance); });
    EXPECT_EQ(result, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(instance, untouched);
    EXPECT_EQ(LiveNow(), before) << "the tag set made for it is freed";
    ExpectNothingHeld("instance");
}

struct PageRecordCase {
    const char* id;
    bool created;  // a created document whose page was written and closed: the open reads its header first
    int32_t creatingAfter;
};

const PageRecordCase kPageRecordCases[] = {
    {"read document", false, 0},
    {"created document, page written", true, 0},
};

// Without memory for the page record the open fails with -4500, recorded,
// and nothing is linked or left; the next open succeeds.
TEST_F(SystemFailures, NoMemoryForThePageRecord) {
    for (const PageRecordCase& c : kPageRecordCases) {
        if (c.created) {
            ASSERT_TRUE(DeleteFileW(name.c_str()) || !streamtest::FileExists(name)) << c.id;
        } else {
            ASSERT_TRUE(WriteWholeFile(name, doctest::Document(doctest::HeaderFields{}, 10))) << c.id;
        }
        JBIGInstance* instance = nullptr;
        JBIGPage* const untouched = reinterpret_cast<JBIGPage*>(static_cast<uintptr_t>(0x0BADF00D));
        JBIGPage* page = untouched;
        int32_t opened = -1, result = 0, again = -1, creating = -1;
        bool linked = true;
        LiveCounts before = LiveNow();
        LiveCounts during;
        // Local blocks in order: the instance, the stream object (for a
        // created document first the failed open's, then the create's),
        // the written page's record, the page record asked for.
        int nth = c.created ? 5 : 3;
        Failing({Fails(SysCall::LocalAlloc, nth, ERROR_NOT_ENOUGH_MEMORY)}, [&] {
            if (ZorAZUZNew(&instance) != 0) return;
            (void)KivtTagPutText(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), NarrowName().c_str());
            opened = ZorAZUZDocOpen(instance);
            if (c.created) {
                JBIGPage* written = nullptr;
                if (ZorAZUZPageOpen(instance, &written, 0, 1) != 0) return;
                const std::vector<uint8_t> data = doctest::Document(doctest::HeaderFields{}, 10);
                (void)ZorAZUZPageWrite(written, data.data(), static_cast<int32_t>(data.size()));
                (void)ZorAZUZPageClose(written);
            }
            during = LiveNow();
            result = ZorAZUZPageOpen(instance, &page, 0, 0);
            linked = instance->pages.next != &instance->pages;
            creating = instance->creating;
        });
        ASSERT_NE(instance, nullptr) << c.id;
        EXPECT_EQ(opened, 0) << c.id;
        EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << c.id;
        EXPECT_EQ(ZorAZUZError(instance), ERR_OUT_OF_MEMORY) << c.id;
        EXPECT_EQ(page, untouched) << c.id;
        EXPECT_FALSE(linked) << c.id;
        EXPECT_EQ(creating, c.creatingAfter) << c.id;
        EXPECT_EQ(LiveNow(), during) << c.id << ": no page tag set made";
        Failing({}, [&] {
            again = ZorAZUZPageOpen(instance, &page, 0, 0);
            (void)ZorAZUZDocClose(instance);
            (void)ZorAZUZFree(instance);
        });
        EXPECT_EQ(again, 0) << c.id;
        EXPECT_EQ(LiveNow(), before) << c.id;
        ExpectNothingHeld(c.id);
    }
}

// ---- The name buffer -----------------------------------------------------

// The tag library's counts of the name, as this program's imports see them;
// a count other than 0 replaces the one the library reports.
struct NameCounts {
    uint32_t count = 0;
    decltype(&KivtTagGetCount) getCount = nullptr;
    int32_t(KIVAPI* unicodeGetCount)(KivtTag, uint32_t*) = nullptr;
    FARPROC(WINAPI* getProcAddress)(HMODULE, LPCSTR) = nullptr;
} nameCounts;

int32_t KIVAPI CountOfName(KivtTag tag, uint32_t* count) {
    int32_t result = nameCounts.getCount(tag, count);
    if (nameCounts.count != 0) *count = nameCounts.count;
    return result;
}

int32_t KIVAPI UnicodeCountOfName(KivtTag tag, uint32_t* count) {
    int32_t result = nameCounts.unicodeGetCount(tag, count);
    if (nameCounts.count != 0) *count = nameCounts.count;
    return result;
}

// The lookup of KivtTagUnicodeGetCount is kept for the process: this test
// is the program's only reader of UTF-16 names, so its first read finds the
// counting function.
FARPROC WINAPI LookUpCounts(HMODULE module, LPCSTR name) {
    FARPROC found = nameCounts.getProcAddress(module, name);
    if (found == nullptr || HIWORD(reinterpret_cast<uintptr_t>(name)) == 0 ||
        std::strcmp(name, "KivtTagUnicodeGetCount") != 0) {
        return found;
    }
    nameCounts.unicodeGetCount = reinterpret_cast<int32_t(KIVAPI*)(KivtTag, uint32_t*)>(reinterpret_cast<void*>(found));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&UnicodeCountOfName));
}

// While it lives, every free region of the address space of 256 MiB or more
// is reserved: a block of a gigabyte cannot be had, small ones still can.
class LargeRegionsTaken {
public:
    LargeRegionsTaken() {
        for (SIZE_T size = SIZE_T{1} << 30; size >= (SIZE_T{1} << 28); size /= 2) {
            while (void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) regions_.push_back(region);
        }
    }
    ~LargeRegionsTaken() {
        for (void* region : regions_) VirtualFree(region, 0, MEM_RELEASE);
    }
    LargeRegionsTaken(const LargeRegionsTaken&) = delete;
    LargeRegionsTaken& operator=(const LargeRegionsTaken&) = delete;

private:
    std::vector<void*> regions_;
};

struct NameBufferCase {
    const char* id;
    bool utf16;          // the name tag holds UTF-16 text
    uint32_t count;      // the count the tag library reports, in bytes or UTF-16 units
    bool regionsTaken;   // no gigabyte can be had
};

// Beyond the longest string there is, or a gigabyte that is not there.
const NameBufferCase kNameBufferCases[] = {
    {"narrow name longer than any string", false, 0xFFFFFFFF, false},
    {"UTF-16 name longer than any string", true, 0xFFFFFFFF, false},
    {"narrow name of a gigabyte", false, 0x3FFFFFF0, true},
    {"UTF-16 name of a gigabyte", true, 0x1FFFFFF0, true},
};

// A name buffer that cannot be had ends the open with -4500, recorded, and
// nothing is opened.
TEST_F(SystemFailures, TheNameBufferCannotBeHad) {
    ImportHook count("kivtiffn.dll", "KivtTagGetCount", reinterpret_cast<void*>(&CountOfName));
    ImportHook lookup("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&LookUpCounts));
    nameCounts.getCount = count.original<decltype(&KivtTagGetCount)>();
    nameCounts.getProcAddress = lookup.original<FARPROC(WINAPI*)(HMODULE, LPCSTR)>();
    ASSERT_TRUE(WriteWholeFile(name, doctest::Document(doctest::HeaderFields{}, 10)));

    for (const NameBufferCase& c : kNameBufferCases) {
        JBIGInstance* instance = nullptr;
        ASSERT_EQ(ZorAZUZNew(&instance), 0) << c.id;
        KivtTag tag = KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME);
        ASSERT_EQ(c.utf16 ? KivtTagPutTextW(tag, name.c_str()) : KivtTagPutText(tag, NarrowName().c_str()), 0) << c.id;
        doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, 0);

        int32_t opened = 0;
        nameCounts.count = c.count;
        {
            std::unique_ptr<LargeRegionsTaken> taken;
            if (c.regionsTaken) taken = std::make_unique<LargeRegionsTaken>();
            Failing({}, [&] { opened = ZorAZUZDocOpen(instance); });
        }
        nameCounts.count = 0;
        EXPECT_EQ(opened, ERR_OUT_OF_MEMORY) << c.id;
        EXPECT_EQ(ZorAZUZError(instance), ERR_OUT_OF_MEMORY) << c.id;
        EXPECT_LT(instance->stream, 0) << c.id;
        EXPECT_EQ(sys.HeldFiles(), 0u) << c.id;

        // The same name opens once it can be read.
        EXPECT_EQ(ZorAZUZDocOpen(instance), 0) << c.id;
        EXPECT_EQ(ZorAZUZFree(instance), 0) << c.id;
        ExpectNothingHeld(c.id);
    }
    ASSERT_NE(nameCounts.unicodeGetCount, nullptr) << "the UTF-16 count was looked up through this program";
}

}  // namespace
