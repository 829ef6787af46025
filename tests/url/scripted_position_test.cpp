// Reading, writing and positioning URL streams through the built-in stream
// functions with the scripted Internet library.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "../../hosting/result_codes.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/stream_object.h"
#include "scripted_url.h"

using namespace urltest;

namespace {

// Bytes delivered by the library and whether the resource was opened again,
// as the log lines from `from` on tell.
struct Traffic {
    int64_t bytes = 0;
    bool reopened = false;
};

int32_t CallsOf(const Lines& log, const std::string& function) {
    return static_cast<int32_t>(std::count_if(log.begin(), log.end(), [&function](const std::string& line) {
        return line.rfind(function + "(", 0) == 0;
    }));
}

Traffic TrafficSince(const Lines& log, size_t from) {
    Traffic traffic;
    for (const std::string& line : Since(log, from)) {
        if (line.rfind("InternetOpenUrlW(", 0) == 0) traffic.reopened = true;
        size_t delivered = line.find(") -> 1, ");
        if (line.rfind("InternetReadFile(", 0) == 0 && delivered != std::string::npos) {
            traffic.bytes += std::stoll(line.substr(delivered + 8));
        }
    }
    return traffic;
}

TEST_F(ScriptedUrl, ReadFillsTheCountUnlessTheResourceEnds) {
    const std::vector<uint8_t> content = Pattern(5000);
    struct Case {
        const char* id;
        std::wstring url;
        uint32_t piece;           // most bytes one library read delivers
        int32_t refusedRead;      // library read that fails, 0 none
        int32_t count;            // asked of the stream
        int32_t result;
        int32_t next;             // result of a following read of 1000 bytes
    };
    const std::vector<Case> cases = {
        {"http, pieces of 1000", HTTP_URL, 1000, 0, 4096, 4096, 904},
        {"ftp, pieces of 1000", FTP_URL, 1000, 0, 4096, 4096, 904},
        {"ftp, whole in one piece", FTP_URL, 0, 0, 4096, 4096, 904},
        {"ftp, beyond the end", FTP_URL, 1000, 0, 8000, 5000, 0},
        {"ftp, a failure after two pieces gives what came", FTP_URL, 1000, 3, 4096, 2000, 1000},
        {"http, a failure after one piece gives what came", HTTP_URL, 1000, 2, 4096, 1000, 1000},
        {"ftp, a failure first", FTP_URL, 1000, 1, 4096, -1, 1000},
        {"http, a count of 0", HTTP_URL, 1000, 0, 0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Cache(c.url, content);
        Net().Piece(c.piece);
        if (c.refusedRead != 0) Net().Refuse("InternetReadFile", c.refusedRead);
        int32_t handle = StreamOpenW(c.url.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        bool forwardOnly = object->forwardOnly == 1;

        std::vector<uint8_t> got(static_cast<size_t>(c.count) + 1);
        EXPECT_EQ(StreamRead(handle, got.data(), c.count), c.result);
        int32_t delivered = std::max(c.result, 0);
        got.resize(static_cast<size_t>(delivered));
        EXPECT_EQ(got, Slice(content, 0, static_cast<size_t>(delivered)));
        if (forwardOnly) {
            EXPECT_EQ(object->urlPosition, delivered);
        }

        // Nothing delivered is lost: the next read goes on where this one stopped.
        std::vector<uint8_t> next(1000);
        EXPECT_EQ(StreamRead(handle, next.data(), 1000), c.next);
        next.resize(static_cast<size_t>(c.next));
        EXPECT_EQ(next, Slice(content, static_cast<size_t>(delivered), 1000));
        if (forwardOnly) {
            EXPECT_EQ(object->urlPosition, delivered + c.next);
        }
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

TEST_F(ScriptedUrl, WritesAreRefusedAndReachNothing) {
    for (const std::wstring& url : {HTTP_URL, FTP_URL}) {
        SCOPED_TRACE(Narrow(url));
        Net().Reset();
        Net().Cache(url, Pattern(100));
        int32_t handle = StreamOpenW(url.c_str(), 0, 0, nullptr, 2);
        ASSERT_GT(handle, 0);
        size_t before = Net().Log().size();
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(StreamWrite(handle, bytes, 4), ERR_ACCESS_DENIED);
        EXPECT_EQ(StreamWrite(handle, bytes, 0), ERR_ACCESS_DENIED);
        EXPECT_EQ(Since(Net().Log(), before), Lines{});
        uint8_t got[4];
        EXPECT_EQ(StreamRead(handle, got, 4), 4);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 4), Slice(Pattern(100), 0, 4));
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

// A negative count is refused before the library is asked: taken as the
// unsigned count it would be, it could fill far more than the buffer.
TEST_F(ScriptedUrl, AReadOfANegativeCountIsRefused) {
    for (const std::wstring& url : {HTTP_URL, FTP_URL}) {
        SCOPED_TRACE(Narrow(url));
        Net().Reset();
        Net().Cache(url, Pattern(100));
        int32_t handle = StreamOpenW(url.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        size_t before = Net().Log().size();
        uint8_t got[4] = {};
        EXPECT_EQ(StreamRead(handle, got, -1), ERR_INVALID_PARAMETER);
        EXPECT_EQ(Since(Net().Log(), before), Lines{});
        EXPECT_EQ(StreamRead(handle, got, 4), 4);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 4), Slice(Pattern(100), 0, 4));
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

TEST_F(ScriptedUrl, HttpSeekAsksTheLibraryWithTheMethodMapped) {
    struct Case {
        const char* id;
        int32_t distance;
        int32_t method;
        const char* line;  // the library call, after "InternetSetFilePointer(r1, "
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"from the start", 100, 0, "100, null, 0, 0) -> 100", 100},
        {"from the current position", 50, 1, "50, null, 1, 0) -> 50", 50},
        {"from the end", -20, 2, "-20, null, 2, 0) -> 980", 980},
        {"method 3 counts from the start", 10, 3, "10, null, 0, 0) -> 10", 10},
        {"method -1 counts from the start", 10, -1, "10, null, 0, 0) -> 10", 10},
        {"before the start from the start: the library's -1", -5, 0, "-5, null, 0, 0) -> -1", -1},
        {"before the start from the current position: the library's -1", -5, 1, "-5, null, 1, 0) -> -1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Cache(HTTP_URL, Pattern(1000));
        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        size_t before = Net().Log().size();
        EXPECT_EQ(StreamSeek(handle, c.distance, c.method), c.result);
        EXPECT_EQ(Since(Net().Log(), before), Lines{std::string("InternetSetFilePointer(r1, ") + c.line});
        // The library keeps positioning the stream.
        EXPECT_EQ(StreamOfHandle(handle)->forwardOnly, 0);
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

// A stream of SIZE bytes that the library cannot position (ftp, or http
// where InternetSetFilePointer fails, as under Wine), read by the library in
// pieces of 3000 bytes, is moved by a sequence of seeks. Each step says what
// the seek returns, whether it opened the resource again, how many bytes it
// read, and the size known afterwards; a read after the last step shows
// that the stream stands where the result says. The library is asked to
// position an http stream once, at its first seek, and never again.
TEST_F(ScriptedUrl, SeekWithoutTheLibraryReadsForwardAndReopensToGoBack) {
    constexpr int32_t SIZE = 20000;
    struct Step {
        int32_t distance;
        int32_t method;
        int32_t result;
        bool reopens;
        int64_t bytesRead;
        int32_t urlSize;
    };
    struct Case {
        const char* id;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"to the end: the size is learnt", {{0, 2, SIZE, false, SIZE, SIZE}}},
        {"from the known end: a seek from the start, reopened",
         {{0, 2, SIZE, false, SIZE, SIZE}, {-100, 2, SIZE - 100, true, SIZE - 100, SIZE}}},
        {"from the unknown end, backwards: to the end, then reopened",
         {{-100, 2, SIZE - 100, true, SIZE + SIZE - 100, SIZE}}},
        {"from the unknown end, beyond it: stops at the end", {{50, 2, SIZE, false, SIZE, SIZE}}},
        {"from the start beyond the end: stops at the end", {{SIZE + 500, 0, SIZE, false, SIZE, 0}}},
        {"500 back to 100: reopened, 100 read", {{500, 0, 500, false, 500, 0}, {100, 0, 100, true, 100, 0}}},
        {"500 on to 600: 100 read, not reopened", {{500, 0, 500, false, 500, 0}, {600, 0, 600, false, 100, 0}}},
        {"to where it stands: nothing read", {{500, 0, 500, false, 500, 0}, {500, 0, 500, false, 0, 0}}},
        {"forward from the current position", {{500, 0, 500, false, 500, 0}, {300, 1, 800, false, 300, 0}}},
        {"back from the current position", {{800, 0, 800, false, 800, 0}, {-300, 1, 500, true, 500, 0}}},
        {"0 from the current position", {{700, 0, 700, false, 700, 0}, {0, 1, 700, false, 0, 0}}},
        {"forward from the current position beyond the end", {{SIZE + 100, 1, SIZE, false, SIZE, 0}}},
        {"before the start from the current position: to 0",
         {{500, 0, 500, false, 500, 0}, {-800, 1, 0, true, 0, 0}}},
        {"before the start from the start: to 0", {{500, 0, 500, false, 500, 0}, {-5, 0, 0, true, 0, 0}}},
        {"before the start from the known end: to 0",
         {{0, 2, SIZE, false, SIZE, SIZE}, {-(SIZE + 10), 2, 0, true, 0, SIZE}}},
        {"far beyond the known end: stops at the end",
         {{0, 2, SIZE, false, SIZE, SIZE}, {INT32_MAX, 2, SIZE, false, 0, SIZE}}},
    };
    const std::vector<uint8_t> content = Pattern(SIZE);
    // One case over one URL; an assertion that fails ends that run only.
    auto run = [&](const std::wstring& url, const Case& c) {
        SCOPED_TRACE(Narrow(url) + ": " + c.id);
        Net().Reset();
        Net().Cache(url, content);
        Net().Piece(3000);
        Net().Refuse("InternetSetFilePointer", 0);
        int32_t handle = StreamOpenW(url.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            size_t before = Net().Log().size();
            EXPECT_EQ(StreamSeek(handle, step.distance, step.method), step.result);
            Traffic traffic = TrafficSince(Net().Log(), before);
            EXPECT_EQ(traffic.reopened, step.reopens);
            EXPECT_EQ(traffic.bytes, step.bytesRead);
            EXPECT_EQ(object->urlPosition, step.result);
            EXPECT_EQ(object->urlSize, step.urlSize);
        }
        int32_t at = c.steps.back().result;
        std::vector<uint8_t> got(16);
        int32_t read = StreamRead(handle, got.data(), 16);
        EXPECT_EQ(read, std::min(16, SIZE - at));
        got.resize(static_cast<size_t>(std::max(read, 0)));
        EXPECT_EQ(got, Slice(content, static_cast<size_t>(at), 16));
        EXPECT_EQ(object->forwardOnly, 1);
        EXPECT_EQ(CallsOf(Net().Log(), "InternetSetFilePointer"), url == HTTP_URL ? 1 : 0);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    };
    for (const std::wstring& url : {FTP_URL, HTTP_URL}) {
        for (const Case& c : cases) run(url, c);
    }
}

// The stream's position follows every read and every seek that the library
// makes, so that when the library fails a seek (Windows' does at the end of
// an answer that gives no length) the stream goes on by reading from where
// it really stands. A target before the start that the library refuses is
// refused as before and leaves the library in charge.
TEST_F(ScriptedUrl, HttpStreamTakesOverWhereTheLibraryStops) {
    constexpr int32_t SIZE = 20000;
    struct Op {
        bool seek;
        int32_t a;       // seek: distance; read: count
        int32_t method;  // seek only
        int32_t result;
        int32_t forwardOnly;  // afterwards
    };
    struct Case {
        const char* id;
        int32_t refused;  // library seek that fails; 0: every one
        std::vector<Op> ops;
        int32_t librarySeeks;  // seeks asked of the library in all
    };
    const std::vector<Case> cases = {
        {"reads before the first seek, which fails", 0,
         {{false, 300, 0, 300, 0}, {true, 100, 1, 400, 1}, {true, -50, 1, 350, 1}}, 1},
        {"the library positions, then fails", 2,
         {{true, 500, 0, 500, 0}, {false, 100, 0, 100, 0}, {true, 0, 2, SIZE, 1}, {true, -100, 2, SIZE - 100, 1}}, 2},
        {"the library positions, then fails a seek from the current position", 2,
         {{true, 5000, 0, 5000, 0}, {false, 1000, 0, 1000, 0}, {true, -2000, 1, 4000, 1}}, 2},
        {"a refused target before the start stays the seek's own", 0,
         {{true, -5, 0, -1, 0},
          {false, 10, 0, 10, 0},
          {true, -11, 1, -1, 0},
          {true, 0, 2, SIZE, 1},
          {true, -5, 0, 0, 1}},
         3},
    };
    const std::vector<uint8_t> content = Pattern(SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Cache(HTTP_URL, content);
        Net().Piece(3000);
        Net().Refuse("InternetSetFilePointer", c.refused);
        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        int32_t at = 0;
        for (size_t i = 0; i < c.ops.size(); ++i) {
            const Op& op = c.ops[i];
            SCOPED_TRACE("operation " + std::to_string(i + 1));
            if (op.seek) {
                EXPECT_EQ(StreamSeek(handle, op.a, op.method), op.result);
                if (op.result >= 0) at = op.result;
            } else {
                std::vector<uint8_t> got(static_cast<size_t>(op.a));
                EXPECT_EQ(StreamRead(handle, got.data(), op.a), op.result);
                EXPECT_EQ(got, Slice(content, static_cast<size_t>(at), static_cast<size_t>(op.a)));
                at += op.result;
            }
            EXPECT_EQ(object->forwardOnly, op.forwardOnly);
        }
        std::vector<uint8_t> got(16);
        EXPECT_EQ(StreamRead(handle, got.data(), 16), 16);
        EXPECT_EQ(got, Slice(content, static_cast<size_t>(at), 16));
        EXPECT_EQ(CallsOf(Net().Log(), "InternetSetFilePointer"), c.librarySeeks);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// When the resource cannot be opened again to go back, or the server now
// answers with a failure, whose page is not the document, the seek fails
// and the stream is left with neither a URL nor a file: every later
// operation says so, and its close still releases everything.
TEST_F(ScriptedUrl, StreamThatCannotBeReopenedHoldsNothing) {
    struct Case {
        const char* id;
        std::wstring url;
        Lines reopen;  // what the seek back asks of the library
    };
    const std::vector<Case> cases = {
        {"ftp, the open refused", FTP_URL, {CloseLine("r1"), OpenUrlLine("s1", FTP_URL, "refused")}},
        {"http positioned by reading, the answer now 404", HTTP_URL,
         {CloseLine("r1"), OpenUrlLine("s1", HTTP_URL, "r2"), StatusLine("r2", 404), CloseLine("r2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Cache(c.url, Pattern(2000));
        Net().Refuse("InternetSetFilePointer", 0);
        int32_t handle = StreamOpenW(c.url.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(StreamSeek(handle, 500, 0), 500);
        if (c.url == FTP_URL) {
            Net().Refuse("InternetOpenUrlW", 2);
        } else {
            Net().Status(c.url, 404);
        }
        size_t before = Net().Log().size();
        EXPECT_EQ(StreamSeek(handle, 100, 0), -1);
        EXPECT_EQ(Since(Net().Log(), before), c.reopen);

        before = Net().Log().size();
        uint8_t bytes[16] = {};
        EXPECT_EQ(StreamRead(handle, bytes, 16), ERR_INVALID_HANDLE);
        EXPECT_EQ(StreamWrite(handle, bytes, 16), ERR_INVALID_HANDLE);
        EXPECT_EQ(StreamSeek(handle, 0, 0), ERR_INVALID_HANDLE);
        EXPECT_EQ(StreamSeek(handle, 0, 2), ERR_INVALID_HANDLE);
        EXPECT_EQ(Since(Net().Log(), before), Lines{});
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Since(Net().Log(), before), Lines{CloseLine("s1")});
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// Positions are 32-bit: a resource longer than 0x7FFFFFFF bytes has no size
// that a seek to its end can give, and never passes for a shorter one (a
// 4 GiB + 16830-byte resource is not one of 16830 bytes). A stream that
// reads to find the end goes back to its start when the end lies beyond;
// one of exactly 0x7FFFFFFF bytes keeps its size and its end. The library's
// own positions past 0x7FFFFFFF fail the same way.
TEST_F(ScriptedUrl, ResourcePastTheLastPositionHasNoSize) {
    // Each case reads 2 GiB through the scripted library, whose log then
    // holds a quarter of a million calls: under heap checking that takes
    // minutes, and the stream takes no memory on this way anyway.
    if (std::getenv("KIV_HEAP_CHECKING") != nullptr) GTEST_SKIP() << "left out under heap checking";
    constexpr uint64_t LAST = INT32_MAX;
    struct Case {
        const char* id;
        std::wstring url;
        bool libraryPositions;
        uint64_t size;
        int32_t seekToEnd;
        int32_t readThere;  // what a read of 16 gives after it; it reads from 0 after a failure
        int32_t from = 0;   // bytes read before the seek
    };
    const std::vector<Case> cases = {
        {"0x7FFFFFFF bytes, positioned by reading", FTP_URL, false, LAST, INT32_MAX, 0},
        // The pieces of the way to the end end at the last position: the
        // read there that ends the way finds nothing more.
        {"0x7FFFFFFF bytes, read to the end in whole pieces", FTP_URL, false, LAST, INT32_MAX, 0, 8191},
        {"0x80000000 bytes, positioned by reading", FTP_URL, false, LAST + 1, ERR_SEEK_FAILED, 16},
        {"4 GiB + 16830 bytes, positioned by reading", HTTP_URL, false, (uint64_t{1} << 32) + 16830,
         ERR_SEEK_FAILED, 16},
        {"3 GiB, positioned by the library", HTTP_URL, true, uint64_t{3} << 30, ERR_SEEK_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().CacheGenerated(c.url, c.size);
        if (!c.libraryPositions) Net().Refuse("InternetSetFilePointer", 0);
        int32_t handle = StreamOpenW(c.url.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        if (c.from > 0) {
            std::vector<uint8_t> before(static_cast<size_t>(c.from));
            EXPECT_EQ(StreamRead(handle, before.data(), c.from), c.from);
        }
        EXPECT_EQ(StreamSeek(handle, 0, 2), c.seekToEnd);
        EXPECT_EQ(object->urlSize, c.seekToEnd > 0 ? c.seekToEnd : 0);
        uint8_t got[16] = {};
        EXPECT_EQ(StreamRead(handle, got, 16), c.readThere);
        if (c.readThere == 16) {
            for (uint64_t i = 0; i < 16; ++i) EXPECT_EQ(got[i], ScriptGeneratedByte(i)) << "offset " << i;
        }
        if (c.seekToEnd == INT32_MAX) {
            // There a read asks whether a byte follows; when that read
            // fails, so does this one: it claims no end that it did not see.
            int32_t reads = 0;
            for (const std::string& line : Net().Log()) reads += line.rfind("InternetReadFile(", 0) == 0;
            Net().Refuse("InternetReadFile", reads + 1);
            EXPECT_EQ(StreamRead(handle, got, 16), -1);
            EXPECT_EQ(object->urlPosition, INT32_MAX);
            // Back from the end, which is known now: reopened and read forward.
            EXPECT_EQ(StreamSeek(handle, 100, 0), 100);
            EXPECT_EQ(StreamRead(handle, got, 16), 16);
            for (uint64_t i = 0; i < 16; ++i) EXPECT_EQ(got[i], ScriptGeneratedByte(100 + i)) << "offset " << i;
        }
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

}  // namespace
