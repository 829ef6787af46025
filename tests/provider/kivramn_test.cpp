// The memory file library on its own: the stream table, the host functions
// and their use from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../include/kivramn.h"
#include "../../stream/io_funcs.h"

static_assert(sizeof(KivrIOFuncs) == sizeof(IOFuncs), "the library's table is the driver's table");
// Equal sizes would not show a slot that moved within the table, so three offsets are compared as
// well.
static_assert(offsetof(KivrIOFuncs, Create) == offsetof(IOFuncs, Create) &&
              offsetof(KivrIOFuncs, Seek) == offsetof(IOFuncs, Seek) &&
              offsetof(KivrIOFuncs, reserved) == offsetof(IOFuncs, reserved), "slot offsets");

namespace {

// Dereferences the result directly, so it relies on the library always returning a table;
// TableShape asserts that.
const KivrIOFuncs& Table() { return *RIOGetIOFuncsW(); }

// The size is passed in because the buffers compared hold no terminating NUL.
std::string Bytes(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// The whole content of a memory file, or a note that it is missing.
std::string Content(const std::wstring& name) {
    // A null buffer with capacity 0 asks for the size alone. The second call must report the same
    // size, so nothing may write to the file between the two.
    int32_t size = KivrFileGet(name.c_str(), nullptr, 0);
    // The code goes into the text, so a comparison with the expected content fails and shows why.
    if (size < 0) return "<missing " + std::to_string(size) + ">";
    std::string bytes(static_cast<size_t>(size), '\0');
    EXPECT_EQ(size, KivrFileGet(name.c_str(), bytes.data(), size));
    return bytes;
}

// A marker, not a handle value. Steps that expect a count of exactly 1 carry the same number, so
// their result is only checked to be above 0; comparing the bytes then pins the length.
constexpr int32_t HANDLE_EXPECTED = 1;  // any handle above 0

// Put and Get go through the library's host functions, the others through its stream table.
enum class Op { Create, Open, Close, Delete, Write, Read, Seek, Put, Get };

// One step of a scenario on the case's own file, on stream 0 or 1.
struct Step {
    Op op;
    int stream = 0;        // which of the case's two streams
    int32_t arg = 0;       // Create/Open: flags; Read/Get: count; Seek: distance
    int32_t method = 0;    // Seek
    std::string data;      // Write/Put: bytes; Read/Get: bytes expected
    int32_t expect = 0;    // result expected; HANDLE_EXPECTED: a handle above 0
};

// The id also becomes part of the file's name, so it must be plain ASCII.
struct Scenario {
    const char* id;
    std::vector<Step> steps;
};

// These builders fill the fields of Step by position, so a field added in the middle of Step would
// shift the values behind it.
Step Create(int stream, int32_t flags, int32_t expect = HANDLE_EXPECTED) { return {Op::Create, stream, flags, 0, "", expect}; }
Step Open(int stream, int32_t flags, int32_t expect = HANDLE_EXPECTED) { return {Op::Open, stream, flags, 0, "", expect}; }
Step Close(int stream, int32_t expect = 0) { return {Op::Close, stream, 0, 0, "", expect}; }
Step Delete(int32_t expect = 0) { return {Op::Delete, 0, 0, 0, "", expect}; }
// A successful write returns 0, not the number of bytes written.
Step Write(int stream, std::string data, int32_t expect = 0) { return {Op::Write, stream, 0, 0, std::move(data), expect}; }
Step Read(int stream, int32_t count, std::string data) {
    // The size must be taken before data is moved: braces are evaluated from left to right, so
    // asking for it in the last place would read a string already moved from.
    int32_t size = static_cast<int32_t>(data.size());
    return {Op::Read, stream, count, 0, std::move(data), size};
}
// The expected bytes stay empty, which matches the runner: it collects none when a read returns a
// negative code.
Step ReadFails(int stream, int32_t count, int32_t expect) { return {Op::Read, stream, count, 0, "", expect}; }
// Here expect is the new position from the start of the file, or the error code of a refused seek.
Step Seek(int stream, int32_t distance, int32_t method, int32_t expect) { return {Op::Seek, stream, distance, method, "", expect}; }
Step Put(std::string data) { return {Op::Put, 0, 0, 0, std::move(data), 0}; }
// The file's first `capacity` bytes and its whole size.
Step Get(int32_t capacity, std::string data, int32_t size) { return {Op::Get, 0, capacity, 0, std::move(data), size}; }

// The length is given because a string built from the literal alone would end at its first NUL and
// be empty. The table below copies this value during start-up, so it has to be defined first.
const std::string Z4("\0\0\0\0", 4);

// Positions and contents carry over from step to step. In seek-methods, on ten bytes, -3 from the
// end gives 7, -2 from there gives 5, and reading one byte moves to 6; then 3 from the start, 4
// more to 7, and 5 past the end gives 15, where a read returns nothing. In
// delete-keeps-open-stream the open stream keeps the old bytes and grows them to "old!", while the
// Put after the Delete starts a separate file under the same name.
const Scenario scenarios[] = {
    {"create-write-read", {Create(0, 0), Write(0, "hello"), Seek(0, 0, KIVR_SEEK_START, 0), Read(0, 10, "hello"),
                           Read(0, 10, ""), Close(0), Get(10, "hello", 5)}},
    {"create-empties-existing", {Put("abcdef"), Create(0, 0), Get(10, "", 0), Read(0, 4, "")}},
    {"create-new-on-existing", {Put("x"), Create(0, KIVR_CREATE_NEW, KIVR_ERR_EXISTS), Get(4, "x", 1)}},
    {"create-new-on-absent", {Create(0, KIVR_CREATE_NEW), Write(0, "n"), Get(4, "n", 1)}},
    {"create-ignores-other-flags", {Put("abc"), Create(0, 0x7FFF), Read(0, 4, ""), Write(0, "w"), Get(4, "w", 1)}},
    {"open-missing", {Open(0, KIVR_OPEN_READ_WRITE, KIVR_ERR_NOT_FOUND), Get(4, "", KIVR_ERR_NOT_FOUND)}},
    {"open-read-only", {Put("abc"), Open(0, KIVR_OPEN_READ), Write(0, "z", KIVR_ERR_ACCESS), Read(0, 3, "abc"),
                        Get(4, "abc", 3)}},
    {"open-write-only", {Put("abc"), Open(0, KIVR_OPEN_WRITE), ReadFails(0, 1, KIVR_ERR_ACCESS), Write(0, "Z"),
                         Get(4, "Zbc", 3)}},
    {"open-access-3-and-share-bits", {Put("abc"), Open(0, 3), Open(1, 0xF2), Read(0, 1, "a"), Write(0, "B"),
                                      Read(1, 3, "aBc"), Write(1, "D"), Get(8, "aBcD", 4)}},
    {"streams-keep-own-positions", {Put("0123456789"), Open(0, 0), Open(1, 0), Read(0, 3, "012"), Read(1, 2, "01"),
                                    Read(0, 2, "34"), Seek(1, 0, KIVR_SEEK_CURRENT, 2)}},
    {"write-past-end-fills-zeros", {Create(0, 0), Seek(0, 4, KIVR_SEEK_START, 4), Write(0, "ab"),
                                    Get(10, Z4 + "ab", 6), Seek(0, 0, KIVR_SEEK_CURRENT, 6)}},
    {"empty-write-past-end-keeps-size", {Create(0, 0), Seek(0, 10, KIVR_SEEK_START, 10), Write(0, ""),
                                         Get(4, "", 0)}},
    {"overwrite-middle", {Put("abcdef"), Open(0, KIVR_OPEN_READ_WRITE), Seek(0, 2, KIVR_SEEK_START, 2),
                          Write(0, "XY"), Read(0, 1, "e"), Get(10, "abXYef", 6)}},
    {"write-across-end", {Put("abcd"), Open(0, KIVR_OPEN_READ_WRITE), Seek(0, -2, KIVR_SEEK_END, 2),
                          Write(0, "XYZ"), Get(10, "abXYZ", 5)}},
    {"seek-methods", {Put("0123456789"), Open(0, 0), Seek(0, -3, KIVR_SEEK_END, 7), Seek(0, -2, KIVR_SEEK_CURRENT, 5),
                      Read(0, 1, "5"), Seek(0, 3, KIVR_SEEK_START, 3), Seek(0, 4, KIVR_SEEK_CURRENT, 7),
                      Seek(0, 5, KIVR_SEEK_END, 15), Read(0, 2, "")}},
    {"seek-refusals-keep-position", {Put("0123456789"), Open(0, 0), Seek(0, 4, KIVR_SEEK_START, 4),
                                     Seek(0, -1, KIVR_SEEK_START, KIVR_ERR_SEEK), Seek(0, -5, KIVR_SEEK_CURRENT, KIVR_ERR_SEEK),
                                     Seek(0, -11, KIVR_SEEK_END, KIVR_ERR_SEEK), Seek(0, 0, 3, KIVR_ERR_ARGUMENT),
                                     Seek(0, 0, -1, KIVR_ERR_ARGUMENT), Read(0, 1, "4")}},
    {"largest-position", {Create(0, 0), Seek(0, INT32_MAX, KIVR_SEEK_START, INT32_MAX),
                          Seek(0, 1, KIVR_SEEK_CURRENT, KIVR_ERR_SEEK), Seek(0, -2, KIVR_SEEK_END, KIVR_ERR_SEEK),
                          Seek(0, INT32_MAX - 1, KIVR_SEEK_START, INT32_MAX - 1), Write(0, "ab", KIVR_ERR_TOO_LARGE),
                          Get(4, "", 0), Seek(0, 0, KIVR_SEEK_CURRENT, INT32_MAX - 1)}},
    {"delete-keeps-open-stream", {Put("old"), Open(0, KIVR_OPEN_READ_WRITE), Delete(), Get(4, "", KIVR_ERR_NOT_FOUND),
                                  Open(1, 0, KIVR_ERR_NOT_FOUND), Delete(KIVR_ERR_NOT_FOUND), Read(0, 3, "old"),
                                  Write(0, "!"), Put("new"), Seek(0, 0, KIVR_SEEK_START, 0), Read(0, 10, "old!"),
                                  Get(10, "new", 3), Close(0), Get(10, "new", 3)}},
    {"delete-missing", {Delete(KIVR_ERR_NOT_FOUND)}},
    {"create-empties-for-open-streams", {Put("abc"), Open(0, 0), Create(1, 0), Read(0, 10, ""), Write(1, "xy"),
                                         Read(0, 10, "xy")}},
    {"put-replaces-for-open-streams", {Put("abc"), Open(0, 0), Read(0, 1, "a"), Put("XYZW"), Read(0, 10, "YZW"),
                                       Put(""), Read(0, 10, "")}},
    {"get-takes-at-most-capacity", {Put("abcdef"), Get(3, "abc", 6), Get(0, "", 6), Get(100, "abcdef", 6)}},
    {"closed-handle-is-refused", {Create(0, 0), Write(0, "a"), Close(0), Close(0, KIVR_ERR_HANDLE),
                                  ReadFails(0, 1, KIVR_ERR_HANDLE), Write(0, "b", KIVR_ERR_HANDLE),
                                  Seek(0, 0, KIVR_SEEK_START, KIVR_ERR_HANDLE), Get(4, "a", 1)}},
};

// Runs each scenario on a file of its own. The steps use EXPECT, so a failed one does not stop
// those after it, and the traces name the scenario and the step.
TEST(MemoryFiles, TableScenarios) {
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.id);
        std::string id(scenario.id);
        std::wstring name = L"mem:case/" + std::wstring(id.begin(), id.end());
        // A stream that was never opened stays at 0, which the library refuses as a handle.
        int32_t handles[2] = {0, 0};
        int index = 0;
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE("step " + std::to_string(++index));
            // A reference, so that Create and Open store the new handle for later steps of the
            // same stream.
            int32_t& handle = handles[step.stream];
            int32_t result = 0;
            std::string got;
            switch (step.op) {
                case Op::Create:
                    result = Table().Create(name.c_str(), 0x120000, 0, nullptr, step.arg);
                    // A refused create leaves the stored handle as it was, so an error code never
                    // takes its place.
                    if (result > 0) handle = result;
                    break;
                case Op::Open:
                    result = Table().Open(name.c_str(), 0x120000, 0, nullptr, step.arg);
                    if (result > 0) handle = result;
                    break;
                // The handle is kept after the close on purpose: closed-handle-is-refused goes on
                // using it and expects KIVR_ERR_HANDLE.
                case Op::Close: result = Table().Close(handle); break;
                case Op::Delete: result = Table().Delete(name.c_str(), 0); break;
                case Op::Write:
                    result = Table().Write(handle, step.data.data(), static_cast<int32_t>(step.data.size()));
                    break;
                case Op::Read: {
                    // Eight bytes more than asked for, all marked with '#', so that a read beyond
                    // the count shows up as a changed mark.
                    std::string buffer(static_cast<size_t>(step.arg) + 8, '#');
                    result = Table().Read(handle, buffer.data(), step.arg);
                    if (result >= 0) {
                        got = buffer.substr(0, static_cast<size_t>(result));
                        // Nothing beyond the bytes read is touched.
                        EXPECT_EQ(std::string(buffer.size() - static_cast<size_t>(result), '#'),
                                  buffer.substr(static_cast<size_t>(result)));
                    }
                    break;
                }
                case Op::Seek: result = Table().Seek(handle, step.arg, step.method); break;
                case Op::Put:
                    result = KivrFilePut(name.c_str(), step.data.data(), static_cast<int32_t>(step.data.size()));
                    break;
                case Op::Get: {
                    std::string buffer(static_cast<size_t>(step.arg) + 8, '#');
                    // Capacity 0 is passed with a null buffer, which must be accepted as a query
                    // for the size.
                    result = KivrFileGet(name.c_str(), step.arg == 0 ? nullptr : buffer.data(), step.arg);
                    if (result >= 0) {
                        // The result is the size of the whole file, not the number of bytes
                        // copied: with six bytes and capacity 3 it is 6, and only three bytes may
                        // have changed.
                        size_t copied = std::min<size_t>(static_cast<size_t>(result), static_cast<size_t>(step.arg));
                        got = buffer.substr(0, copied);
                        EXPECT_EQ(std::string(buffer.size() - copied, '#'), buffer.substr(copied));
                    }
                    break;
                }
            }
            if (step.expect == HANDLE_EXPECTED) {
                EXPECT_GT(result, 0);
            } else {
                EXPECT_EQ(step.expect, result);
            }
            // For the other operations data is input or empty, so there is nothing to compare.
            if (step.op == Op::Read || step.op == Op::Get) {
                EXPECT_EQ(step.data, got);
            }
        }
        // The results are ignored because a handle may be 0 or already closed. Closing and then
        // deleting leaves no file behind for a repeated run.
        for (int32_t handle : handles) (void)Table().Close(handle);  // a stream a case left open
        (void)Table().Delete(name.c_str(), 0);
    }
}

TEST(MemoryFiles, TableShape) {
    const KivrIOFuncs* table = RIOGetIOFuncsW();
    ASSERT_NE(nullptr, table);
    // A second call must return the same table, not another copy.
    EXPECT_EQ(table, RIOGetIOFuncsW());
    EXPECT_EQ(4, table->version);
    EXPECT_EQ(0, table->unused);
    EXPECT_TRUE(table->Create && table->Delete && table->Open && table->Close && table->Write && table->Read &&
                table->Seek);
    for (uint32_t word : table->reserved) EXPECT_EQ(0u, word);
}

// The refused calls share one file and one open stream, so that the last rows can show that none
// of them changed either.
TEST(MemoryFiles, ArgumentsAreChecked) {
    const KivrIOFuncs& t = Table();
    char buffer[4] = {};
    ASSERT_EQ(0, KivrFilePut(L"mem:args", "abc", 3));
    int32_t handle = t.Open(L"mem:args", 0, 0, nullptr, KIVR_OPEN_READ_WRITE);
    ASSERT_GT(handle, 0);
    // The calls run while this array is filled, in the order of the rows, since a braced list is
    // evaluated from left to right. The two rows on the unchanged state must therefore stay last;
    // the loop below only compares results.
    struct Case {
        const char* id;
        int32_t result;
        int32_t expect;
    } cases[] = {
        {"create-null-name", t.Create(nullptr, 0, 0, nullptr, 0), KIVR_ERR_ARGUMENT},
        {"create-empty-name", t.Create(L"", 0, 0, nullptr, 0), KIVR_ERR_ARGUMENT},
        {"open-null-name", t.Open(nullptr, 0, 0, nullptr, 0), KIVR_ERR_ARGUMENT},
        {"open-empty-name", t.Open(L"", 0, 0, nullptr, 0), KIVR_ERR_ARGUMENT},
        {"delete-null-name", t.Delete(nullptr, 0), KIVR_ERR_ARGUMENT},
        {"delete-empty-name", t.Delete(L"", 0), KIVR_ERR_ARGUMENT},
        {"put-null-name", KivrFilePut(nullptr, "a", 1), KIVR_ERR_ARGUMENT},
        {"put-empty-name", KivrFilePut(L"", "a", 1), KIVR_ERR_ARGUMENT},
        {"put-negative-size", KivrFilePut(L"mem:args", "a", -1), KIVR_ERR_ARGUMENT},
        {"put-null-data", KivrFilePut(L"mem:args", nullptr, 1), KIVR_ERR_ARGUMENT},
        {"get-null-name", KivrFileGet(nullptr, buffer, 4), KIVR_ERR_ARGUMENT},
        {"get-negative-capacity", KivrFileGet(L"mem:args", buffer, -1), KIVR_ERR_ARGUMENT},
        {"get-null-buffer", KivrFileGet(L"mem:args", nullptr, 4), KIVR_ERR_ARGUMENT},
        {"name-case-counts", KivrFileGet(L"MEM:ARGS", buffer, 4), KIVR_ERR_NOT_FOUND},
        {"read-negative-count", t.Read(handle, buffer, -1), KIVR_ERR_ARGUMENT},
        {"read-null-buffer", t.Read(handle, nullptr, 1), KIVR_ERR_ARGUMENT},
        {"write-negative-count", t.Write(handle, buffer, -1), KIVR_ERR_ARGUMENT},
        {"write-null-buffer", t.Write(handle, nullptr, 1), KIVR_ERR_ARGUMENT},
        {"handle-0", t.Read(0, buffer, 1), KIVR_ERR_HANDLE},
        {"handle-negative", t.Seek(-1, 0, 0), KIVR_ERR_HANDLE},
        {"handle-made-up", t.Close(handle + 1000), KIVR_ERR_HANDLE},
        // The refusals above left the stream and the file as they were.
        {"position-unchanged", t.Seek(handle, 0, KIVR_SEEK_CURRENT), 0},
        {"file-unchanged", KivrFileGet(L"mem:args", buffer, 4), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expect, c.result) << c.id;
    // The last row filled the buffer with the file's three bytes.
    EXPECT_EQ("abc", Bytes(buffer, 3));
    // This close succeeds only if the refused close of the made-up handle left the real stream
    // open.
    EXPECT_EQ(0, t.Close(handle));
    EXPECT_EQ(0, t.Delete(L"mem:args", 0));
}

TEST(MemoryFiles, HandlesAreDistinctAndNotReusedAtOnce) {
    const KivrIOFuncs& t = Table();
    ASSERT_EQ(0, KivrFilePut(L"mem:handles", "", 0));
    int32_t first = t.Open(L"mem:handles", 0, 0, nullptr, 0);
    int32_t second = t.Open(L"mem:handles", 0, 0, nullptr, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(0, t.Close(first));
    int32_t third = t.Open(L"mem:handles", 0, 0, nullptr, 0);
    EXPECT_GT(third, 0);
    // The first handle was closed just before, so a reused number would let a stale handle reach
    // the new stream.
    EXPECT_NE(first, third);
    EXPECT_NE(second, third);
    EXPECT_EQ(0, t.Close(second));
    EXPECT_EQ(0, t.Close(third));
    EXPECT_EQ(0, t.Delete(L"mem:handles", 0));
}

// Several threads at once, each on files of its own, on one shared file
// through streams of their own, and on one stream they share.
TEST(MemoryFiles, ConcurrentUse) {
    const KivrIOFuncs& t = Table();
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 150;
    constexpr int32_t REGION = 64;
    ASSERT_EQ(0, KivrFilePut(L"mem:shared", "", 0));
    int32_t sharedStream = t.Create(L"mem:shared-stream", 0, 0, nullptr, 0);
    ASSERT_GT(sharedStream, 0);

    // Both vectors get their full size before any thread starts. Each thread then writes only to
    // its own element, so no lock is needed and no element moves.
    std::vector<std::string> failures(THREADS);
    std::vector<std::vector<int32_t>> kept(THREADS);
    std::vector<std::thread> threads;
    for (int id = 0; id < THREADS; ++id) {
        // The id is captured by value because the loop goes on changing its variable; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, id] {
            // Threads note failures as text, and the main thread checks them after the join. An
            // empty text means success and keeps the round loop going.
            std::string& failure = failures[id];
            std::wstring own = L"mem:thread/" + std::to_wstring(id);
            for (int round = 0; round < ROUNDS && failure.empty(); ++round) {
                // Lengths run from 1 to 300 and drop now and then: thread 0 writes 295 bytes in
                // round 42 and 2 in round 43, so a create that failed to empty the file would show
                // in the size check below.
                std::string payload(static_cast<size_t>(1 + (round * 7 + id) % 300), static_cast<char>('A' + id));
                int32_t h = t.Create(own.c_str(), 0, 0, nullptr, 0);
                if (h <= 0) { failure = "create " + std::to_string(h); break; }
                // In odd pieces, to interleave with the other threads.
                for (size_t at = 0; at < payload.size(); at += 13) {
                    std::string piece = payload.substr(at, 13);
                    if (t.Write(h, piece.data(), static_cast<int32_t>(piece.size())) != 0) failure = "write";
                }
                // One byte of room more than the payload, so a file that is too long gives a
                // larger count instead of passing.
                std::string back(payload.size() + 1, '\0');
                if (t.Seek(h, 0, KIVR_SEEK_START) != 0) failure = "seek";
                int32_t got = t.Read(h, back.data(), static_cast<int32_t>(back.size()));
                if (got != static_cast<int32_t>(payload.size()) || back.substr(0, payload.size()) != payload)
                    failure = "read back in round " + std::to_string(round);
                if (t.Close(h) != 0) failure = "close";
                // Asks by name after the close, so the content must outlast the stream that wrote
                // it.
                if (KivrFileGet(own.c_str(), nullptr, 0) != static_cast<int32_t>(payload.size())) failure = "get";

                // Each thread's region of the shared file, through a stream of its own.
                int32_t s = t.Open(L"mem:shared", 0, 0, nullptr, KIVR_OPEN_READ_WRITE);
                std::string region(REGION, static_cast<char>('a' + id));
                // The first byte tells the rounds apart, so the check at the end can see that the
                // last round's write is the one that stayed.
                region[0] = static_cast<char>('0' + round % 10);
                // Regions don't overlap: thread 5 writes bytes 320 to 383. A thread that gets
                // there early extends the file, and the others must still find their own places.
                if (s <= 0 || t.Seek(s, id * REGION, KIVR_SEEK_START) != id * REGION ||
                    t.Write(s, region.data(), REGION) != 0 || t.Close(s) != 0)
                    failure = "shared file in round " + std::to_string(round);

                // Whole records through the one shared stream.
                char record[8];
                for (int k = 0; k < 8; ++k) record[k] = static_cast<char>('A' + id);
                // The position is shared, so writing the bytes and moving on must be one step.
                // Otherwise records would overwrite each other or mix their letters, which the
                // checks on size and letters below would catch.
                if (t.Write(sharedStream, record, 8) != 0) failure = "shared stream";

                if (round % 10 == 0) {
                    // These streams stay open to the end, 15 for each thread that completes its
                    // rounds, so that their handles can be compared.
                    int32_t open = t.Create((own + L"/kept").c_str(), 0, 0, nullptr, 0);
                    if (open > 0) kept[id].push_back(open); else failure = "kept";
                }
            }
            if (failure.empty() && t.Delete(own.c_str(), 0) != 0) failure = "delete";
        });
    }
    // The joins must come before failures, kept and the shared files are read, as the threads
    // write to them until they end.
    for (std::thread& thread : threads) thread.join();
    for (int id = 0; id < THREADS; ++id) EXPECT_EQ("", failures[id]) << "thread " << id;

    // Every region is whole: one thread's letters, its last round's digit first.
    std::string shared = Content(L"mem:shared");
    // Stops here on a wrong size, since substr throws when it starts beyond the end. Eight regions
    // of 64 bytes make 512.
    ASSERT_EQ(static_cast<size_t>(THREADS * REGION), shared.size());
    for (int id = 0; id < THREADS; ++id) {
        std::string expected(REGION, static_cast<char>('a' + id));
        // The last round is 149, so the digit is 9.
        expected[0] = static_cast<char>('0' + (ROUNDS - 1) % 10);
        EXPECT_EQ(expected, shared.substr(static_cast<size_t>(id * REGION), REGION)) << "region " << id;
    }
    // Every record is whole and each thread wrote all of its own.
    std::string records = Content(L"mem:shared-stream");
    // Eight threads with 150 records of 8 bytes make 9600; a lost or overwritten record makes the
    // file shorter.
    ASSERT_EQ(static_cast<size_t>(THREADS * ROUNDS * 8), records.size());
    std::vector<int> perThread(THREADS, 0);
    for (size_t at = 0; at < records.size(); at += 8) {
        std::string record = records.substr(at, 8);
        int id = record[0] - 'A';
        // The range check also guards the index into perThread below, so it has to be an ASSERT.
        ASSERT_TRUE(id >= 0 && id < THREADS && record == std::string(8, record[0])) << "record at " << at;
        ++perThread[id];
    }
    for (int id = 0; id < THREADS; ++id) EXPECT_EQ(ROUNDS, perThread[id]) << "records of thread " << id;
    // Streams that were open at once never shared a handle.
    std::set<int32_t> distinct;
    size_t total = 0;
    for (const auto& handles : kept) {
        for (int32_t handle : handles) {
            distinct.insert(handle);
            ++total;
            EXPECT_EQ(0, t.Close(handle));
        }
    }
    // The set drops duplicates while total counts every handle, so equal numbers mean that no two
    // streams had the same one.
    EXPECT_EQ(total, distinct.size());
    EXPECT_EQ(0, t.Close(sharedStream));
    // The result is ignored because a thread that failed early may have made no such file.
    for (int id = 0; id < THREADS; ++id) (void)t.Delete((L"mem:thread/" + std::to_wstring(id) + L"/kept").c_str(), 0);
    EXPECT_EQ(0, t.Delete(L"mem:shared", 0));
    EXPECT_EQ(0, t.Delete(L"mem:shared-stream", 0));
}

}  // namespace
