// The local-file branch of the built-in stream functions, on real files in a
// scratch folder, failing only as a real file system here fails. Failures
// of the system calls themselves (a short write, a full disk, a read or a
// close that fails on a valid handle, each way the reopen for writing can
// fail) are brought about in reliability/system_failures_test.cpp. Below,
// a stream object changed by hand stands for a file that went away between
// the close and the reopen, and for a handle that names nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../../hosting/result_codes.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/io_funcs.h"
#include "../../stream/stream_object.h"
#include "stream_fixture.h"

namespace {

using streamtest::FileExists;
using streamtest::FileSize64;
using streamtest::Pattern;
using streamtest::ReadWholeFile;
using streamtest::TempFolder;
using streamtest::WriteSparseFile;
using streamtest::WriteWholeFile;

int32_t Open(const std::wstring& name, int32_t flags) {
    return StreamOpenW(name.c_str(), 0x120000, 0, nullptr, flags);
}

int32_t Create(const std::wstring& name, int32_t flags) {
    return StreamCreateW(name.c_str(), 0x120000, 0, nullptr, flags);
}

std::vector<uint8_t> Read(int32_t handle, int32_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    int32_t got = StreamRead(handle, bytes.data(), count);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from),
                                bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

// Whether any handle of this process still holds the file: one that refuses
// all sharing opens only when none does.
bool HeldOpen(const std::wstring& name) {
    HANDLE probe = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return true;
    CloseHandle(probe);
    return false;
}

TEST(LocalFile, OpenReadsTheFileAndTheHandleDoublesBackToItsObject) {
    TempFolder folder;
    std::wstring name = folder.File(L"page.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(100)));

    int32_t handle = Open(name, 0);
    ASSERT_GT(handle, 0);
    StreamObject* object = StreamOfHandle(handle);
    EXPECT_EQ(HandleOfStream(object), handle);
    EXPECT_EQ(std::wstring(object->name), name);
    EXPECT_EQ(object->access, static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(object->shareMode, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(object->reopenForWrite, 0);

    EXPECT_EQ(Read(handle, 60), Slice(Pattern(100), 0, 60));
    EXPECT_EQ(Read(handle, 60), Slice(Pattern(100), 60, 40));
    uint8_t buffer[60];
    EXPECT_EQ(StreamRead(handle, buffer, 60), 0) << "at the end";
    EXPECT_TRUE(HeldOpen(name));
    EXPECT_EQ(StreamClose(handle), 0);
    EXPECT_FALSE(HeldOpen(name)) << "the close let the file go";
}

// A handle that names no stream: 0, or the code that a failed create or
// open left in the caller's handle. Doubled, these would point into memory
// that no stream owns; each call refuses them before looking. Only a close
// of 0 succeeds: it has nothing to do.
const int32_t kNoStreamHandles[] = {0, -1, ERR_FILE_NOT_FOUND, ERR_IO_FAILURE, ERR_INVALID_HANDLE, INT32_MIN};

TEST(LocalFile, HandlesThatNameNoStreamAreRefused) {
    for (int32_t handle : kNoStreamHandles) {
        uint8_t buffer[8] = {};
        EXPECT_EQ(StreamClose(handle), handle == 0 ? 0 : ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(StreamRead(handle, buffer, 8), ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(StreamWrite(handle, buffer, 8), ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_END), ERR_INVALID_HANDLE) << handle;
        EXPECT_EQ(StreamSeek(handle, 4, SEEK_FROM_START), ERR_INVALID_HANDLE) << handle;
    }
}

struct SeekStep {
    const char* id;
    int32_t distance;
    int32_t method;
    int32_t result;  // the new position, or the failure
    int32_t next;    // the byte a read gives afterwards; -1: none (at or beyond the end)
};

// One stream on a 100-byte file, step after step.
const SeekStep kSeekSteps[] = {
    {"end-minus-20", -20, SEEK_FROM_END, 80, 80},
    {"start-10", 10, SEEK_FROM_START, 10, 10},
    {"current-plus-5-after-read", 5, SEEK_FROM_CURRENT, 16, 16},
    {"current-minus-17-after-read", -17, SEEK_FROM_CURRENT, 0, 0},
    {"end-0", 0, SEEK_FROM_END, 100, -1},
    {"beyond-the-end", 50, SEEK_FROM_END, 150, -1},
    {"start-99", 99, SEEK_FROM_START, 99, 99},
    // The system refuses a position before the start (ERROR_NEGATIVE_SEEK,
    // which the mapping does not list) and leaves the position as it was.
    {"before-the-start", -200, SEEK_FROM_END, ERR_SEEK_FAILED, -1},
    {"start-minus-1", -1, SEEK_FROM_START, ERR_SEEK_FAILED, -1},
    {"unknown-method", 0, 3, ERR_INVALID_PARAMETER, -1},
    {"back-to-0", 0, SEEK_FROM_START, 0, 0},
};

TEST(LocalFile, SeekMovesBothWaysAndReportsTheNewPosition) {
    TempFolder folder;
    std::wstring name = folder.File(L"hundred.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(100)));
    int32_t handle = Open(name, 0);
    ASSERT_GT(handle, 0);
    for (const SeekStep& step : kSeekSteps) {
        EXPECT_EQ(StreamSeek(handle, step.distance, step.method), step.result) << step.id;
        if (step.next >= 0) {
            std::vector<uint8_t> byte = Read(handle, 1);
            ASSERT_EQ(byte.size(), 1u) << step.id;
            EXPECT_EQ(byte[0], step.next) << step.id;
        }
    }
    EXPECT_EQ(StreamClose(handle), 0);
}

struct ReopenCase {
    const char* id;
    int32_t flags;
    int32_t readFirst;  // bytes read before the seek
};

// Write access is gained at the first write by closing and reopening the
// file; the write must land where the stream was.
const ReopenCase kReopenCases[] = {
    {"flags-2", 2, 0},
    {"flags-3-after-a-read", 3, 9},
    {"flags-2-share-read", 0x22, 2},
};

TEST(LocalFile, TheReopenForWritingKeepsThePosition) {
    for (const ReopenCase& c : kReopenCases) {
        TempFolder folder;
        std::wstring name = folder.File(L"patch.jbg");
        ASSERT_TRUE(WriteWholeFile(name, Pattern(16)));
        int32_t handle = Open(name, c.flags);
        ASSERT_GT(handle, 0) << c.id;
        EXPECT_EQ(StreamOfHandle(handle)->reopenForWrite, 1) << c.id;
        EXPECT_EQ(Read(handle, c.readFirst).size(), static_cast<size_t>(c.readFirst)) << c.id;

        EXPECT_EQ(StreamSeek(handle, 4, SEEK_FROM_START), 4) << c.id;
        EXPECT_EQ(StreamWrite(handle, "WXYZ", 4), 0) << c.id << ": 0, not the count";
        EXPECT_EQ(StreamOfHandle(handle)->reopenForWrite, 0) << c.id;
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_CURRENT), 8) << c.id;
        EXPECT_EQ(Read(handle, 2), Slice(Pattern(16), 8, 2)) << c.id << ": still readable";
        EXPECT_EQ(StreamWrite(handle, "!", 1), 0) << c.id;
        EXPECT_EQ(StreamClose(handle), 0) << c.id;

        std::vector<uint8_t> expected = Pattern(16);
        std::memcpy(expected.data() + 4, "WXYZ", 4);
        expected[10] = '!';
        EXPECT_EQ(ReadWholeFile(name), expected) << c.id;
    }
}

constexpr int64_t GiB = int64_t{1} << 30;

struct LargeFileCase {
    const char* id;
    int64_t size;
    int32_t end;          // what a seek to the end gives
    int32_t backFromEnd;  // what a seek of -2 GiB from the end gives
    int32_t lastByte;     // what a seek of -1 from the end gives
};

// Sparse files of every kind of size around the largest 32-bit offset. A
// size that does not fit is unknown, never its low 32 bits: 4 GiB and 30
// bytes is not 30 bytes, 3 GiB is not a negative number.
const LargeFileCase kLargeFileCases[] = {
    {"largest-offset", 0x7FFFFFFF, 0x7FFFFFFF, ERR_SEEK_FAILED, 0x7FFFFFFE},
    {"2GiB", 2 * GiB, ERR_SEEK_FAILED, 0, 0x7FFFFFFF},
    {"3GiB", 3 * GiB, ERR_SEEK_FAILED, 0x40000000, ERR_SEEK_FAILED},
    // The last byte's offset has low part 0xFFFFFFFF, the value by which
    // SetFilePointer also reports a failure: it is a landing, and beyond.
    {"4GiB", 4 * GiB, ERR_SEEK_FAILED, ERR_SEEK_FAILED, ERR_SEEK_FAILED},
    {"4GiB-and-30", 4 * GiB + 30, ERR_SEEK_FAILED, ERR_SEEK_FAILED, ERR_SEEK_FAILED},
};

// Steps on each file from offset 11, where a read left the stream: a seek that
// would land beyond the largest offset fails and leaves the stream where it
// stood.
const SeekStep kLargeFileSteps[] = {
    {"largest-from-current", 0x7FFFFFFF, SEEK_FROM_CURRENT, ERR_SEEK_FAILED, 11},
    {"largest-from-start", 0x7FFFFFFF, SEEK_FROM_START, 0x7FFFFFFF, -1},
    {"one-more-from-current", 1, SEEK_FROM_CURRENT, ERR_SEEK_FAILED, -1},
    {"still-at-the-largest", 0, SEEK_FROM_CURRENT, 0x7FFFFFFF, -1},
    {"back-to-20", 20, SEEK_FROM_START, 20, 20},
};

TEST(LocalFile, ASeekBeyondTheLargestOffsetFailsAndTheStreamStays) {
    for (const LargeFileCase& c : kLargeFileCases) {
        SCOPED_TRACE(c.id);
        TempFolder folder;
        std::wstring name = folder.File(L"large.jbg");
        ASSERT_TRUE(WriteSparseFile(name, c.size, Pattern(100)));
        int32_t handle = Open(name, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamSeek(handle, 10, SEEK_FROM_START), 10);
        EXPECT_EQ(Read(handle, 1), Slice(Pattern(100), 10, 1));
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_END), c.end);
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_CURRENT), c.end < 0 ? 11 : c.end);
        if (c.end > 0) {
            EXPECT_EQ(StreamSeek(handle, 11, SEEK_FROM_START), 11);
        }
        for (const SeekStep& step : kLargeFileSteps) {
            EXPECT_EQ(StreamSeek(handle, step.distance, step.method), step.result) << step.id;
            if (step.next >= 0) {
                EXPECT_EQ(Read(handle, 1), Slice(Pattern(100), size_t(step.next), 1)) << step.id;
            }
        }
        // Back from the end, a position that fits is reached.
        EXPECT_EQ(StreamSeek(handle, INT32_MIN, SEEK_FROM_END), c.backFromEnd);
        int32_t stood = c.backFromEnd < 0 ? 21 : c.backFromEnd;
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_CURRENT), stood);
        EXPECT_EQ(StreamSeek(handle, -1, SEEK_FROM_END), c.lastByte);
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_CURRENT), c.lastByte < 0 ? stood : c.lastByte);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(FileSize64(name), c.size);
    }
}

struct LimitWriteCase {
    const char* id;
    int64_t size;      // of the sparse file before
    int32_t at;        // where the write starts
    int32_t count;     // bytes asked to be written (of a 4-byte buffer when the write fits)
    int32_t result;
    int64_t sizeAfter;
};

// A write may end at the largest offset, never beyond it: bytes there could
// never be reached again, and the file would have a size no stream reports.
// A refused write writes nothing, also where its count is larger than any
// buffer: the count is checked before a byte is taken from it.
const LimitWriteCase kLimitWriteCases[] = {
    {"ends-at-the-largest-offset", 16, 0x7FFFFFFF - 4, 4, 0, 0x7FFFFFFF},
    {"ends-one-byte-beyond", 16, 0x7FFFFFFF - 3, 4, ERR_WRITE_FAILED, 16},
    {"starts-at-the-largest-offset", 16, 0x7FFFFFFF, 1, ERR_WRITE_FAILED, 16},
    {"nothing-at-the-largest-offset", 16, 0x7FFFFFFF, 0, 0, 16},
    {"largest-count-from-1", 16, 1, 0x7FFFFFFF, ERR_WRITE_FAILED, 16},
    {"negative-count", 16, 0, -1, ERR_WRITE_FAILED, 16},
    {"inside-a-3GiB-file", 3 * GiB, 10, 4, 0, 3 * GiB},
};

TEST(LocalFile, AWriteThatWouldEndBeyondTheLargestOffsetWritesNothing) {
    for (const LimitWriteCase& c : kLimitWriteCases) {
        SCOPED_TRACE(c.id);
        TempFolder folder;
        std::wstring name = folder.File(L"limit.jbg");
        ASSERT_TRUE(WriteSparseFile(name, c.size, Pattern(16)));
        int32_t handle = Open(name, 2);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamSeek(handle, c.at, SEEK_FROM_START), c.at);
        EXPECT_EQ(StreamWrite(handle, "WXYZ", c.count), c.result);
        // A refused write did not even reopen the file for writing.
        EXPECT_EQ(StreamOfHandle(handle)->reopenForWrite, c.result == 0 ? 0 : 1);
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_CURRENT), c.result == 0 ? c.at + c.count : c.at);
        // The stream goes on: a write that fits is taken after a refusal.
        EXPECT_EQ(StreamSeek(handle, 4, SEEK_FROM_START), 4);
        EXPECT_EQ(StreamWrite(handle, "!", 1), 0);
        EXPECT_EQ(StreamClose(handle), 0);

        EXPECT_EQ(FileSize64(name), c.sizeAfter);
        std::vector<uint8_t> head = Pattern(16);
        if (c.result == 0 && c.count > 0 && c.at < 16) std::memcpy(head.data() + c.at, "WXYZ", 4);
        head[4] = '!';
        std::vector<uint8_t> got(16);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, got.data(), 16, &read, nullptr));
        CloseHandle(file);
        EXPECT_EQ(got, head);
    }
}

TEST(LocalFile, AWriteOnlyStreamReadsUntilItsFirstWrite) {
    TempFolder folder;
    std::wstring name = folder.File(L"out.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(16)));
    int32_t handle = Open(name, 1);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(StreamOfHandle(handle)->access, static_cast<DWORD>(GENERIC_WRITE));
    EXPECT_EQ(Read(handle, 4), Slice(Pattern(16), 0, 4)) << "held for reading until the first write";
    EXPECT_EQ(StreamWrite(handle, "ab", 2), 0);
    uint8_t buffer[4];
    EXPECT_EQ(StreamRead(handle, buffer, 4), ERR_ACCESS_DENIED) << "held for writing only now";
    EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_END), 16);
    EXPECT_EQ(StreamWrite(handle, "cd", 2), 0);
    EXPECT_EQ(StreamClose(handle), 0);

    std::vector<uint8_t> expected = Pattern(16);
    expected[4] = 'a';
    expected[5] = 'b';
    expected.push_back('c');
    expected.push_back('d');
    EXPECT_EQ(ReadWholeFile(name), expected);
}

// A refused write access leaves the stream reading at the same place, with
// its access lowered to reading for good: the next write reopens for
// reading, finds nothing refused, and the system denies the write.
//
// Under Wine, run as root, a file whose read-only attribute is set still
// opens for writing: Wine keeps the attribute as the Unix write permission,
// which root passes. So the refusal is produced the way another process
// would produce it, by a handle that shares reading but not writing; a
// read-only attribute is tried as well, and checked against what the system
// makes of it for this user.
TEST(LocalFile, RefusedWriteAccessFallsBackToReadingAtTheSamePosition) {
    enum class Refusal { HandleSharingReadOnly, ReadOnlyAttribute };
    for (Refusal refusal : {Refusal::HandleSharingReadOnly, Refusal::ReadOnlyAttribute}) {
        const char* id = refusal == Refusal::HandleSharingReadOnly ? "sharing" : "read-only-attribute";
        TempFolder folder;
        std::wstring name = folder.File(L"locked.jbg");
        ASSERT_TRUE(WriteWholeFile(name, Pattern(32))) << id;

        HANDLE blocker = INVALID_HANDLE_VALUE;
        bool refused = true;
        if (refusal == Refusal::HandleSharingReadOnly) {
            blocker = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(blocker, INVALID_HANDLE_VALUE) << id;
        } else {
            ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY)) << id;
            HANDLE probe = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
            refused = probe == INVALID_HANDLE_VALUE;
            if (!refused) CloseHandle(probe);
        }

        int32_t handle = Open(name, 2);
        ASSERT_GT(handle, 0) << id;
        EXPECT_EQ(Read(handle, 3), Slice(Pattern(32), 0, 3)) << id;
        if (refused) {
            EXPECT_EQ(StreamWrite(handle, "xy", 2), ERR_WRITE_FAILED) << id;
            EXPECT_EQ(StreamOfHandle(handle)->access, static_cast<DWORD>(GENERIC_READ)) << id;
            EXPECT_EQ(StreamOfHandle(handle)->reopenForWrite, 1) << id;
            EXPECT_EQ(Read(handle, 4), Slice(Pattern(32), 3, 4)) << id << ": reading on at the same place";
            EXPECT_EQ(StreamWrite(handle, "xy", 2), ERR_ACCESS_DENIED) << id;
            EXPECT_EQ(Read(handle, 2), Slice(Pattern(32), 7, 2)) << id;
            if (blocker != INVALID_HANDLE_VALUE) CloseHandle(blocker);
            EXPECT_EQ(StreamWrite(handle, "xy", 2), ERR_ACCESS_DENIED) << id << ": the access stays lowered";
            EXPECT_EQ(StreamClose(handle), 0) << id;
            EXPECT_EQ(ReadWholeFile(name), Pattern(32)) << id << ": nothing written";
        } else {
            // The system grants write access to this user: the stream writes.
            EXPECT_EQ(StreamWrite(handle, "xy", 2), 0) << id;
            EXPECT_EQ(StreamClose(handle), 0) << id;
            std::vector<uint8_t> expected = Pattern(32);
            expected[3] = 'x';
            expected[4] = 'y';
            EXPECT_EQ(ReadWholeFile(name), expected) << id;
        }
    }
}

// After both openings of the reopen have failed the stream holds no file:
// it refuses every operation until its close releases it. Here the file
// has gone between the close and the reopen: the kept name is changed to
// one that does not exist.
TEST(LocalFile, AStreamWhoseReopenFailedHoldsNoFile) {
    TempFolder folder;
    std::wstring name = folder.File(L"gone.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(8)));
    int32_t handle = Open(name, 2);
    ASSERT_GT(handle, 0);
    std::wstring elsewhere = folder.File(L"missing.jbg");
    std::wmemcpy(StreamOfHandle(handle)->name, elsewhere.c_str(), elsewhere.size() + 1);

    EXPECT_EQ(StreamWrite(handle, "x", 1), ERR_FILE_NOT_FOUND) << "the open's failure, as the system reports it";
    EXPECT_FALSE(HeldOpen(name)) << "the old handle was closed";
    uint8_t buffer[4];
    EXPECT_EQ(StreamRead(handle, buffer, 4), ERR_INVALID_HANDLE);
    EXPECT_EQ(StreamWrite(handle, "x", 1), ERR_INVALID_HANDLE);
    EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_START), ERR_INVALID_HANDLE);
    EXPECT_EQ(StreamClose(handle), 0);
    EXPECT_EQ(ReadWholeFile(name), Pattern(8));
    EXPECT_FALSE(FileExists(elsewhere));
}

// An operation whose system call fails on the handle leaves the stream as it
// was: a close that fails keeps the object and its handle, a reopen that
// cannot read the position keeps reopenForWrite. A handle value that names
// nothing stands in for the file, and the real one is put back afterwards.
TEST(LocalFile, FailuresOnTheHandleLeaveTheStreamUsable) {
    TempFolder folder;
    std::wstring name = folder.File(L"kept.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(8)));
    int32_t handle = Open(name, 2);
    ASSERT_GT(handle, 0);
    StreamObject* object = StreamOfHandle(handle);
    HANDLE real = object->file;
    HANDLE nothing = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0));

    object->file = nothing;
    uint8_t buffer[4];
    EXPECT_EQ(StreamWrite(handle, "x", 1), ERR_INVALID_HANDLE) << "reading the position before the write";
    EXPECT_EQ(object->reopenForWrite, 1);
    EXPECT_EQ(object->file, nothing) << "the handle was not closed";
    EXPECT_EQ(StreamRead(handle, buffer, 4), ERR_INVALID_HANDLE);
    EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_START), ERR_INVALID_HANDLE);
    EXPECT_EQ(StreamClose(handle), ERR_INVALID_HANDLE);
    EXPECT_EQ(object->file, nothing) << "the object stays";

    object->file = real;
    EXPECT_EQ(Read(handle, 2), Slice(Pattern(8), 0, 2));
    EXPECT_EQ(StreamWrite(handle, "x", 1), 0);
    EXPECT_EQ(StreamClose(handle), 0);
    EXPECT_EQ(ReadWholeFile(name)[2], 'x');
}

// A negative count is refused before the system is asked: taken as the
// unsigned count it would be, it could fill far more than the buffer.
TEST(LocalFile, AReadOfANegativeCountIsRefused) {
    TempFolder folder;
    std::wstring name = folder.File(L"counted.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(8)));
    int32_t handle = Open(name, 0);
    ASSERT_GT(handle, 0);
    uint8_t buffer[8] = {};
    for (int32_t count : {-1, -8, INT32_MIN}) {
        EXPECT_EQ(StreamRead(handle, buffer, count), ERR_INVALID_PARAMETER) << "count " << count;
    }
    EXPECT_EQ(Read(handle, 8), Pattern(8)) << "the stream did not move";
    EXPECT_EQ(StreamClose(handle), 0);
}

struct CreateCase {
    const char* id;
    int32_t flags;
    bool existing;        // a 100-byte file is there before
    bool inMissingFolder; // the name's folder does not exist
    int32_t failure;      // 0: the create succeeds
    DWORD attributes;     // attribute bits expected of the new file (of 0x7)
    int32_t writeResult;  // result of a 5-byte write to the new stream
};

const CreateCase kCreateCases[] = {
    {"new", 0, false, false, 0, 0, 0},
    {"replaces-and-truncates", 0, true, false, 0, 0, 0},
    {"exclusive-new", 0x8000, false, false, 0, 0, 0},
    {"exclusive-existing", 0x8000, true, false, ERR_CREATE_FAILED, 0, 0},
    {"read-only", 1, false, false, 0, FILE_ATTRIBUTE_READONLY, ERR_ACCESS_DENIED},
    {"hidden", 2, false, false, 0, FILE_ATTRIBUTE_HIDDEN, 0},
    {"system", 4, false, false, 0, FILE_ATTRIBUTE_SYSTEM, 0},
    {"hidden-system", 6, false, false, 0, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0},
    {"exclusive-read-only-existing", 0x8001, true, false, ERR_CREATE_FAILED, 0, 0},
    {"missing-folder", 0, false, true, ERR_FILE_NOT_FOUND, 0, 0},
};

TEST(LocalFile, CreateFollowsItsFlags) {
    for (const CreateCase& c : kCreateCases) {
        TempFolder folder;
        std::wstring name = c.inMissingFolder ? folder.File(L"absent\\new.jbg") : folder.File(L"new.jbg");
        if (c.existing) {
            ASSERT_TRUE(WriteWholeFile(name, Pattern(100))) << c.id;
        }

        int32_t handle = Create(name, c.flags);
        if (c.failure != 0) {
            EXPECT_EQ(handle, c.failure) << c.id;
            EXPECT_EQ(ReadWholeFile(name), c.existing ? Pattern(100) : std::vector<uint8_t>()) << c.id;
            continue;
        }
        ASSERT_GT(handle, 0) << c.id;
        EXPECT_EQ(StreamOfHandle(handle)->name[0], L'\0') << c.id << ": a created stream keeps no name";
        EXPECT_EQ(StreamSeek(handle, 0, SEEK_FROM_END), 0) << c.id << ": empty";
        EXPECT_EQ(GetFileAttributesW(name.c_str()) & 0x7, c.attributes) << c.id;
        EXPECT_EQ(StreamWrite(handle, "fresh", 5), c.writeResult) << c.id;
        EXPECT_EQ(StreamClose(handle), 0) << c.id;
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::vector<uint8_t> expected;
        if (c.writeResult == 0) expected.assign({'f', 'r', 'e', 's', 'h'});
        EXPECT_EQ(ReadWholeFile(name), expected) << c.id;
    }
}

struct PrefixCase {
    const char* id;
    std::wstring prefix;
    bool opens;
};

// The prefix letters fold as ASCII only: U+0130 (a capital I with a dot)
// lowers to 'i' elsewhere, but it is not the prefix.
const PrefixCase kPrefixCases[] = {
    {"lower", L"file://", true},
    {"upper", L"FILE://", true},
    {"mixed", L"fIlE://", true},
    {"capital-first", L"File://", true},
    {"one-slash", L"file:/", false},
    {"backslashes", L"file:\\\\", false},
    {"dotted-capital-i", L"f\u0130le://", false},
    {"leading-space", L" file://", false},
};

TEST(LocalFile, AFilePrefixInAnyCaseOpensThePath) {
    TempFolder folder;
    std::wstring name = folder.File(L"prefixed.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(10)));
    for (const PrefixCase& c : kPrefixCases) {
        int32_t handle = Open(c.prefix + name, 0);
        if (!c.opens) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED) << c.id;
            continue;
        }
        ASSERT_GT(handle, 0) << c.id;
        EXPECT_EQ(std::wstring(StreamOfHandle(handle)->name), name) << c.id << ": kept without the prefix";
        EXPECT_EQ(Read(handle, 10), Pattern(10)) << c.id;
        // The reopen for writing uses the kept name.
        EXPECT_EQ(StreamClose(handle), 0) << c.id;
    }
    int32_t handle = Open(L"FILE://" + name, 2);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(StreamWrite(handle, "P", 1), 0);
    EXPECT_EQ(StreamClose(handle), 0);
    EXPECT_EQ(ReadWholeFile(name)[0], 'P');
}

TEST(LocalFile, DeleteUsesTheNameAsGiven) {
    TempFolder folder;
    std::wstring name = folder.File(L"doomed.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    // The prefix stays part of the name, a path Wine reports as not found.
    EXPECT_EQ(StreamDeleteW((L"file://" + name).c_str(), 0), ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(StreamDeleteW(name.c_str(), 0), 0);
    EXPECT_FALSE(FileExists(name));
    EXPECT_EQ(StreamDeleteW(name.c_str(), 0), ERR_FILE_NOT_FOUND);

    // A file held open without delete sharing cannot go.
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    int32_t handle = Open(name, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(StreamDeleteW(name.c_str(), 0), ERR_DELETE_FAILED) << "a sharing violation is not in the mapping";
    EXPECT_EQ(StreamClose(handle), 0);
    EXPECT_EQ(StreamDeleteW(name.c_str(), 0), 0);
}

struct ShareCase {
    const char* id;
    int32_t firstFlags;
    int32_t secondFlags;
    bool secondOpens;
};

// The first opening of a stream asks for reading only, whatever its flags:
// sharing is checked against that.
const ShareCase kShareCases[] = {
    {"both-share", 0x00, 0x00, true},
    {"first-shares-nothing", 0x10, 0x00, false},
    {"first-shares-nothing-writer", 0x12, 0x02, false},
    {"first-shares-reading", 0x20, 0x00, true},
    {"first-shares-writing-only", 0x30, 0x00, false},
    {"first-0x40-shares-both", 0x40, 0x00, true},
    {"first-0xF0-shares-both", 0xF2, 0x02, true},
    {"second-shares-nothing", 0x00, 0x10, false},
    {"second-shares-writing-only", 0x00, 0x30, false},
    {"writer-then-reader-sharing-reading", 0x02, 0x20, true},
};

TEST(LocalFile, ShareFlagsDecideWhetherASecondOpenSucceeds) {
    TempFolder folder;
    std::wstring name = folder.File(L"shared.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(4)));
    for (const ShareCase& c : kShareCases) {
        int32_t first = Open(name, c.firstFlags);
        ASSERT_GT(first, 0) << c.id;
        int32_t second = Open(name, c.secondFlags);
        if (c.secondOpens) {
            EXPECT_GT(second, 0) << c.id;
            EXPECT_EQ(StreamClose(second), 0) << c.id;
        } else {
            EXPECT_EQ(second, ERR_OPEN_FAILED) << c.id;
        }
        EXPECT_EQ(StreamClose(first), 0) << c.id;
    }
}

// A name that does not fit the stream's name field is refused whole; the
// field holds 1023 units and the terminator.
TEST(LocalFile, ANameIsKeptWholeOrRefusedNeverCut) {
    TempFolder folder;
    // A file whose name is the first MAX_PATH - 1 units of a longer name: a
    // cut name would open it.
    std::wstring shortName = folder.Path() + L"\\";
    shortName += std::wstring(MAX_PATH - 1 - shortName.size(), L'n');
    ASSERT_TRUE(WriteWholeFile(shortName, Pattern(4)));

    struct LengthCase {
        const char* id;
        std::wstring name;
        int32_t result;
    };
    const LengthCase cases[] = {
        // Wine refuses a path longer than MAX_PATH itself (file not found).
        {"300-units", shortName + std::wstring(300 - shortName.size(), L'n'), ERR_OPEN_FAILED},
        {"1023-units-kept", shortName + std::wstring(1023 - shortName.size(), L'n'), ERR_OPEN_FAILED},
        {"1024-units-refused", shortName + std::wstring(1024 - shortName.size(), L'n'), ERR_IO_FAILURE},
        {"4000-units-refused", shortName + std::wstring(4000 - shortName.size(), L'n'), ERR_IO_FAILURE},
        {"prefix-and-1023-units", L"file://" + shortName + std::wstring(1023 - shortName.size(), L'n'),
         ERR_OPEN_FAILED},
        {"prefix-and-1024-units", L"file://" + shortName + std::wstring(1024 - shortName.size(), L'n'),
         ERR_IO_FAILURE},
    };
    for (const LengthCase& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Open(c.name, 2), c.result) << c.id;
        if (c.result == ERR_IO_FAILURE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE)) << c.id;
        }
        EXPECT_FALSE(HeldOpen(shortName)) << c.id;
    }
    EXPECT_EQ(ReadWholeFile(shortName), Pattern(4));
}

// Without memory for the stream object nothing is opened or created; the
// code is MapLastError's of ERR_OUT_OF_MEMORY for what the system reports.
TEST(LocalFile, NoMemoryForTheObjectOpensAndCreatesNothing) {
    TempFolder folder;
    std::wstring existing = folder.File(L"there.jbg");
    std::wstring fresh = folder.File(L"fresh.jbg");
    ASSERT_TRUE(WriteWholeFile(existing, Pattern(4)));

    int32_t opened = 0;
    int32_t created = 0;
    DWORD openError = 0;
    DWORD createError = 0;
    bool exhausted = false;
    {
        streamtest::ExhaustedMemory noMemory;
        exhausted = noMemory.Exhausted();
        SetLastError(ERROR_SUCCESS);
        opened = Open(existing, 0);
        openError = GetLastError();
        SetLastError(ERROR_SUCCESS);
        created = Create(fresh, 0);
        createError = GetLastError();
    }
    ASSERT_TRUE(exhausted);
    EXPECT_EQ(opened, openError == ERROR_NOT_ENOUGH_MEMORY ? ERR_IO_FAILURE : ERR_OUT_OF_MEMORY);
    EXPECT_EQ(created, createError == ERROR_NOT_ENOUGH_MEMORY ? ERR_IO_FAILURE : ERR_OUT_OF_MEMORY);
    EXPECT_FALSE(HeldOpen(existing));
    EXPECT_FALSE(FileExists(fresh));
}

}  // namespace
