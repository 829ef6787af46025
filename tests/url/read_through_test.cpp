// The read-through with the scripted library that has a cache to ask, as
// Wine's has: one request per open, and every way a server or the cache
// can let a stream down met with the document's bytes or a code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "../../hosting/result_codes.h"
#include "../../include/zorazuz.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/far_servers.h"
#include "../../stream/stream_object.h"
#include "../support/system_calls.h"
#include "scripted_url.h"

using namespace urltest;

namespace {

constexpr uint32_t DOCUMENT_SIZE = 200000;  // past the 64 KiB a stream keeps of a body the library keeps too
constexpr DWORD RESET = 12030;              // ERROR_INTERNET_CONNECTION_ABORTED
constexpr DWORD UNTRUSTED = 12045;          // ERROR_INTERNET_INVALID_CA
constexpr DWORD OTHER_HOST = 12038;         // ERROR_INTERNET_SEC_CERT_CN_INVALID
constexpr DWORD CERTIFICATE_FAILED = 12057; // ERROR_INTERNET_SEC_CERT_REV_FAILED

constexpr int64_t NO_LENGTH = -2;         // an entry whose answer announced no length
constexpr int64_t HUGE_FILE = 1LL << 31;  // a sparse file one byte past the last position, as long as its answer announced

std::wstring LengthHeader(size_t size) { return L"Content-Length: " + std::to_wstring(size) + L"\r\n"; }

const std::wstring ETAG = L"ETag: \"v1\"\r\n";

// The first request's range and the rest's request headers, as logged.
const std::string BLOCK_ASKED = "\"Range: bytes=0-" + std::to_string(URL_FIRST_BLOCK - 1) + "\\r\\n";
std::string RestAsked(const std::string& ifRange) {
    return "\"Range: bytes=" + std::to_string(URL_FIRST_BLOCK) + "-\\r\\nIf-Range: " + ifRange + "\\r\\n\"";
}
const std::string REST_V1 = RestAsked("\"v1\"");

size_t Count(const Lines& log, const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Reads count bytes at the stream's position: the result and the bytes.
std::pair<int32_t, std::vector<uint8_t>> ReadSome(int32_t handle, int32_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    int32_t got = StreamRead(handle, bytes.data(), count);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return {got, bytes};
}

class ReadThrough : public ScriptedUrl {
protected:
    void SetUp() override {
        ScriptedUrl::SetUp();
        filesBefore_ = Net().CacheFiles();
    }
    // Serves the document with a length and a validator.
    void Serve(const std::wstring& url, const std::vector<uint8_t>& document, const std::wstring& extra = ETAG) {
        Net().Serve(url, document);
        Net().Headers(url, LengthHeader(document.size()) + extra);
    }
    int32_t NewFiles() const { return Net().CacheFiles() - filesBefore_; }

private:
    int32_t filesBefore_ = 0;
};

// Each byte crosses once whatever the stream does: a document the cache
// lacks, one it holds without a validator, and one it holds with a
// validator that is still current, each read whole, rewound, read again
// and sized. The first request asks for the first block; the rest is asked
// for once, from where the block ended and only from the version of the
// block; an unchanged document costs one conditional request. No request
// lets the library keep its answer: the document that came whole becomes
// the URL's entry, written by the stream, with the validator of its answer.
// Every session and connection has its waits bounded.
TEST_F(ReadThrough, EachByteCrossesOnceAndRewindsCostNothing) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE);
    struct Case {
        const char* id;
        bool cached;
        std::wstring entryHeaders;
        bool conditional;  // asked with If-None-Match
        size_t requests;
        int32_t newFiles;  // files the open adds to the cache folder
    };
    const std::vector<Case> cases = {
        {"not cached", false, L"", false, 2, 1},
        {"cached without a validator: read through, the new entry in the old one's place", true,
         LengthHeader(DOCUMENT_SIZE), false, 2, 0},
        {"cached with a validator, unchanged: from the entry", true, LengthHeader(DOCUMENT_SIZE) + ETAG, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Piece(8192);
        Serve(HTTP_URL, document);
        if (c.cached) Net().CacheEntry(HTTP_URL, document, c.entryHeaders);
        const int32_t filesBefore = Net().CacheFiles();

        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
            auto [got, bytes] = ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE) + 10);
            EXPECT_EQ(got, static_cast<int32_t>(DOCUMENT_SIZE));
            EXPECT_TRUE(bytes == document);
            EXPECT_EQ(StreamRead(handle, bytes.data(), 1), 0);
        }
        EXPECT_EQ(StreamSeek(handle, -100, 2), static_cast<int32_t>(DOCUMENT_SIZE) - 100);
        EXPECT_EQ(StreamSeek(handle, 70000, 0), 70000);
        EXPECT_EQ(ReadSome(handle, 100).second, Slice(document, 70000, 100));
        EXPECT_EQ(StreamClose(handle), 0);

        const Lines log = Net().Log();
        const Lines sends = Matching(log, "HttpSendRequestW(");
        ASSERT_EQ(sends.size(), c.requests);
        EXPECT_NE(sends[0].find(BLOCK_ASKED), std::string::npos) << sends[0];
        EXPECT_EQ(sends[0].find("If-None-Match: \"v1\"\\r\\n") != std::string::npos, c.conditional) << sends[0];
        if (c.requests == 2) {
            EXPECT_NE(sends[1].find(REST_V1), std::string::npos)
                << sends[1];
        }
        // NO_AUTO_REDIRECT and NO_CACHE_WRITE always.
        for (const std::string& request : Matching(log, "HttpOpenRequestW(")) {
            EXPECT_NE(request.find("0x4200000"), std::string::npos) << request;
        }
        for (const char* handleName : {"s1", "c1"}) {
            for (int option : {2, 5, 6}) {
                const std::string line = "InternetSetOptionW(" + std::string(handleName) + ", " +
                                         std::to_string(option) + ", " + std::to_string(URL_WAIT_MS) + ") -> 1";
                EXPECT_EQ(Count(log, line), 1u) << line;
            }
        }
        EXPECT_EQ(Net().CachedSize(HTTP_URL), static_cast<int32_t>(DOCUMENT_SIZE));
        EXPECT_EQ(Net().CacheFiles() - filesBefore, c.newFiles);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// A host that only describes a document reads its header and closes: a
// document larger than the first block costs that block at most and leaves
// nothing; one that the block holds whole is read to its end at the close
// and becomes the URL's entry, so that the next open is one conditional
// request without a body.
TEST_F(ReadThrough, ADescribeCostsTheFirstBlockAtMost) {
    struct Case {
        const char* id;
        uint32_t size;
        bool entry;            // the describe leaves the document as the URL's entry
        size_t nextRequests;   // what the next open's whole read asks
    };
    const Case cases[] = {
        {"within the block", 5000, true, 1},
        {"the block exactly", URL_FIRST_BLOCK, true, 1},
        {"past the block", DOCUMENT_SIZE, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        const std::vector<uint8_t> document = Pattern(c.size, 3);
        Serve(HTTP_URL, document);
        const int32_t filesBefore = Net().CacheFiles();
        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadSome(handle, 20).second, Slice(document, 0, 20));
        EXPECT_EQ(StreamSeek(handle, 0, 2), static_cast<int32_t>(c.size));
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Matching(Net().Log(), "HttpSendRequestW(").size(), 1u);
        // A document the first answer holds is read to its end at the
        // close; of a larger one, nothing past the block.
        if (c.entry) {
            EXPECT_EQ(BytesRead(Net().Log()), c.size);
        } else {
            EXPECT_LE(BytesRead(Net().Log()), URL_FIRST_BLOCK);
        }
        EXPECT_EQ(Net().CachedSize(HTTP_URL), c.entry ? static_cast<int32_t>(c.size) : -1);
        EXPECT_EQ(Net().CacheFiles() - filesBefore, c.entry ? 1 : 0);
        if (c.entry) {
            const std::string commit = "CommitUrlCacheEntryW(" + Quoted(HTTP_URL) + ", ";
            const Lines commits = Matching(Net().Log(), commit);
            ASSERT_EQ(commits.size(), 1u);
            EXPECT_NE(commits[0].find("0x1, \"HTTP/1.1 200 OK\\r\\nContent-Length: " + std::to_string(c.size) +
                                      "\\r\\nETag: \"v1\"\\r\\n\\r\\n\") -> 1"),
                      std::string::npos)
                << commits[0];
        }

        SCOPED_TRACE("the next open, read whole");
        const size_t before = Net().Log().size();
        handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadSome(handle, static_cast<int32_t>(c.size) + 1).second, document);
        EXPECT_EQ(StreamClose(handle), 0);
        const Lines sends = Matching(Since(Net().Log(), before), "HttpSendRequestW(");
        ASSERT_EQ(sends.size(), c.nextRequests);
        EXPECT_EQ(sends[0].find("If-None-Match") != std::string::npos, c.entry);
        EXPECT_EQ(Net().CachedSize(HTTP_URL), static_cast<int32_t>(c.size));
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// The rest of a document is served only from the version of its first
// block: asked for with If-Range, and where the server gives the whole
// document instead (it changed, it ignores the condition, or the block had
// no validator to send), only when that document begins with the bytes
// that came. A changed document ends the read with a code, or is read
// whole as the new version, never as a mix; its entry carries the version's
// own validator.
TEST_F(ReadThrough, TheRestIsOfTheVersionOfTheBlock) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE);
    std::vector<uint8_t> otherStart = document;
    otherStart[10] ^= 0xFF;
    std::vector<uint8_t> otherEnd = document;
    otherEnd[150000] ^= 0xFF;
    const std::wstring V2 = L"ETag: \"v2\"\r\n";
    struct Case {
        const char* id;
        std::wstring validator;             // of the first answer
        const std::vector<uint8_t>* later;  // what is served once the block came; null: the same
        std::wstring laterValidator;
        bool ranges;                        // the server answers ranges
        const std::vector<uint8_t>* read;   // what a whole read gives; null: it fails past the block
        size_t requests;
        const char* restAsked;              // the rest's request headers, as logged; null: no second request
        const char* entryTag;               // the entry's ETag; null: no entry
        bool ifRangeIgnored = false;        // the server answers the range whatever the If-Range names
    };
    const Case cases[] = {
        {"unchanged", ETAG, nullptr, L"", true, &document, 2, REST_V1.c_str(),
         "\"v1\""},
        {"changed, another start", ETAG, &otherStart, V2, true, nullptr, 2,
         REST_V1.c_str(), nullptr},
        {"changed past the block: the new version whole", ETAG, &otherEnd, V2, true, &otherEnd, 2,
         REST_V1.c_str(), "\"v2\""},
        {"weak validator: the whole again", L"ETag: W/\"v1\"\r\n", nullptr, L"", true, &document, 2, "null",
         "W/\"v1\""},
        {"no validator: the whole again", L"", nullptr, L"", true, &document, 2, "null", nullptr},
        {"no validator, changed", L"", &otherStart, L"", true, nullptr, 2, "null", nullptr},
        {"ranges ignored: one answer", ETAG, nullptr, L"", false, &document, 1, nullptr, "\"v1\""},
        {"changed, the If-Range passed by: the other version's rest refused", ETAG, &otherStart, V2, true, nullptr,
         2, REST_V1.c_str(), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Piece(16384);
        Serve(HTTP_URL, document, c.validator);
        if (!c.ranges) Net().IgnoreRanges(HTTP_URL);
        if (c.ifRangeIgnored) Net().IgnoreIfRange(HTTP_URL);
        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadSome(handle, 1000).second, Slice(document, 0, 1000));
        if (c.later != nullptr) Serve(HTTP_URL, *c.later, c.laterValidator);
        EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
        auto [got, bytes] = ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE) + 1);
        uint8_t byte = 0;
        if (c.read != nullptr) {
            EXPECT_EQ(got, static_cast<int32_t>(DOCUMENT_SIZE));
            EXPECT_TRUE(bytes == *c.read);
            EXPECT_EQ(StreamRead(handle, &byte, 1), 0);
        } else {
            EXPECT_EQ(bytes, Slice(document, 0, URL_FIRST_BLOCK));
            EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        }
        EXPECT_EQ(StreamClose(handle), 0);
        const Lines sends = Matching(Net().Log(), "HttpSendRequestW(");
        ASSERT_EQ(sends.size(), c.requests);
        if (c.restAsked != nullptr) {
            EXPECT_NE(sends[1].find(std::string("HttpSendRequestW(r2, ") + c.restAsked + ", 0, null)"),
                      std::string::npos)
                << sends[1];
        }
        const Lines commits = Matching(Net().Log(), "CommitUrlCacheEntryW(");
        ASSERT_EQ(commits.size(), c.entryTag != nullptr ? 1u : 0u);
        if (c.entryTag != nullptr) {
            EXPECT_NE(commits[0].find(std::string("ETag: ") + c.entryTag + "\\r\\n"), std::string::npos) << commits[0];
        }
        EXPECT_EQ(Net().CachedSize(HTTP_URL), c.entryTag != nullptr ? static_cast<int32_t>(DOCUMENT_SIZE) : -1);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// A server whose first block and rest each took a long wait to begin
// answering is far: the next document from it is asked whole in its first
// request, since there one more request costs a round trip that a block's
// bytes are not worth. Another server's documents are still asked for
// their first block.
TEST_F(ReadThrough, AFarServersDocumentsAreAskedWhole) {
    const std::wstring FAR_URL = L"http://far.test/page.jbg";
    const std::wstring FAR_OTHER = L"http://far.test/other.jbg";
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE, 7);
    Serve(FAR_URL, document);
    Serve(FAR_OTHER, document);
    Serve(HTTP_URL, document);
    Net().AnswerDelay(FAR_URL, FAR_ANSWER_MS + 10);
    for (const std::wstring& url : {FAR_URL, FAR_OTHER, HTTP_URL}) {
        SCOPED_TRACE(std::string(url.begin(), url.end()));
        const size_t before = Net().Log().size();
        int32_t handle = StreamOpenW(url.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE) + 1).second, document);
        EXPECT_EQ(StreamClose(handle), 0);
        const Lines sends = Matching(Since(Net().Log(), before), "HttpSendRequestW(");
        if (url == FAR_OTHER) {
            ASSERT_EQ(sends.size(), 1u);
            EXPECT_NE(sends[0].find("\"Range: bytes=0-\\r\\n\""), std::string::npos) << sends[0];
        } else {
            ASSERT_EQ(sends.size(), 2u);
            EXPECT_NE(sends[0].find(BLOCK_ASKED), std::string::npos) << sends[0];
        }
    }
}

// A body that stops before its length (the server closes early, or resets
// the connection, in the first block's answer or in the rest's), or a body
// without a length whose receive fails: the first read gives what came,
// every read past it fails, never the end, and what came is still served
// after a rewind. Nothing of it becomes an entry, so that the next open
// reads the document through.
TEST_F(ReadThrough, ABodyThatDidNotArriveWholeFailsAndIsNotKept) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE);
    struct Case {
        const char* id;
        bool length;      // the answer gives one; else the server answers a range with the whole, unannounced
        DWORD error;      // how the body stops: a read failing so, or 0: an early end
        int32_t arrived;  // body bytes before it stops
    };
    const std::vector<Case> cases = {
        {"closed early", true, 0, 10000},
        {"reset", true, RESET, 10000},
        {"no length, reset", false, RESET, 10000},
        {"reset in the rest's answer", true, RESET, 100000},
        {"closed early in the rest's answer", true, 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Piece(16384);
        Serve(HTTP_URL, document, c.length ? ETAG : L"");
        if (!c.length) {
            Net().Headers(HTTP_URL, ETAG);
            Net().IgnoreRanges(HTTP_URL);
        }
        Net().Cut(HTTP_URL, c.arrived, c.error);

        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        auto [got, bytes] = ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE));
        EXPECT_EQ(got, c.arrived);
        EXPECT_EQ(bytes, Slice(document, 0, c.arrived));
        uint8_t byte = 0;
        EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
        EXPECT_EQ(ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE)).second, Slice(document, 0, c.arrived));
        EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        EXPECT_EQ(StreamSeek(handle, 0, 2), c.length ? static_cast<int32_t>(DOCUMENT_SIZE) : -1);
        EXPECT_EQ(StreamSeek(handle, c.arrived + 5, 0), c.length ? c.arrived + 5 : -1);
        EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Net().CachedSize(HTTP_URL), -1);

        SCOPED_TRACE("the next open");
        Net().Cut(HTTP_URL, -1, 0);
        const size_t before = Net().Log().size();
        handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE)).second, document);
        EXPECT_EQ(StreamClose(handle), 0);
        const Lines sends = Matching(Since(Net().Log(), before), "HttpSendRequestW(");
        ASSERT_EQ(sends.size(), c.length ? 2u : 1u);
        EXPECT_EQ(sends[0].find("If-None-Match"), std::string::npos);
        // A body of no announced length is never known whole.
        EXPECT_EQ(Net().CachedSize(HTTP_URL), c.length ? static_cast<int32_t>(DOCUMENT_SIZE) : -1);
    }
}

// An entry that is no whole document is never served: one whose file holds
// less than its headers announced, one whose record claims another size
// than its file holds, one whose answer announced no length (its cut and
// its end look alike), and one whose file went between the look and the
// 304 (looked up again after the answer). Each is read through.
TEST_F(ReadThrough, AnEntryIsServedOnlyWhenItHoldsTheWholeDocument) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE);
    struct Case {
        const char* id;
        size_t fileBytes;    // what the entry's file holds of the document
        int64_t entrySize;   // what its record claims; -1: the file's size; NO_LENGTH: that, with no length announced
        bool dropOnSend;     // the file goes while the request is out
        size_t deletes;      // entries the open removes
        bool conditional;
        const wchar_t* statusLine = L"";        // what the entry's headers begin with
        size_t announcedBytes = DOCUMENT_SIZE;  // the length they announce
    };
    const std::vector<Case> cases = {
        {"a file past every position a stream can name", DOCUMENT_SIZE, HUGE_FILE, false, 1, true},
        // Another client's range request, kept under the whole URL.
        {"a part's answer, its length announced", 65536, -1, false, 1, false, L"HTTP/1.1 206 Partial Content\r\n",
         65536},
        {"short of its announced length", 90000, -1, false, 1, false},
        {"the record claims more than the file holds", DOCUMENT_SIZE - 1, DOCUMENT_SIZE, false, 1, false},
        {"no announced length", DOCUMENT_SIZE, NO_LENGTH, false, 1, false},
        {"the file went before the 304", DOCUMENT_SIZE, -1, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Serve(HTTP_URL, document);
        const bool huge = c.entrySize == HUGE_FILE;
        const bool announced = c.entrySize != NO_LENGTH;
        Net().CacheEntry(HTTP_URL, Slice(document, 0, c.fileBytes),
                         c.statusLine + (announced ? LengthHeader(huge ? HUGE_FILE : c.announcedBytes) : L"") + ETAG,
                         announced ? c.entrySize : -1);
        if (c.dropOnSend) Net().DropEntryOnSend(HTTP_URL);
        if (huge) {
            ASSERT_TRUE(Extend(Net().EntryFile(HTTP_URL), HUGE_FILE));
        }

        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        auto [got, bytes] = ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE) + 1);
        EXPECT_EQ(got, static_cast<int32_t>(DOCUMENT_SIZE));
        EXPECT_TRUE(bytes == document);
        EXPECT_EQ(StreamClose(handle), 0);
        const Lines log = Net().Log();
        EXPECT_EQ(Count(log, "DeleteUrlCacheEntryW(" + Quoted(HTTP_URL) + ") -> 1"), c.deletes);
        // The conditional request, then the first block and the rest.
        const Lines sends = Matching(log, "HttpSendRequestW(");
        ASSERT_EQ(sends.size(), c.conditional ? 3u : 2u);
        EXPECT_EQ(sends[0].find("If-None-Match") != std::string::npos, c.conditional);
        EXPECT_EQ(Net().CachedSize(HTTP_URL), static_cast<int32_t>(DOCUMENT_SIZE));
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// The library's own file of an ftp download is never taken: the stream
// keeps the whole body itself, so that a file changed in place or cut
// serves nothing, and the library's file, which it would leave behind, goes
// when the stream closes.
TEST_F(ReadThrough, TheLibrarysFileOfAnFtpBodyIsNeverTaken) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE);
    struct Case {
        const char* id;
        bool cut;  // else one byte changed
    };
    for (const Case& c : {Case{"a byte changed", false}, Case{"cut short", true}}) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Piece(8192);
        Net().Serve(FTP_URL, document);
        int32_t handle = StreamOpenW(FTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE)).second, document);
        uint8_t end = 0;
        EXPECT_EQ(StreamRead(handle, &end, 1), 0);
        const Lines named = Matching(Net().Log(), "InternetQueryOptionW(r1, 33) -> 1, ");
        ASSERT_EQ(named.size(), 1u);
        const std::string quoted = named[0].substr(named[0].find(", \"") + 3);
        const std::wstring file(quoted.begin(), quoted.end() - 1);
        std::vector<uint8_t> changed = c.cut ? Slice(document, 0, 50000) : document;
        if (!c.cut) changed[150000] ^= 0xFF;
        ASSERT_TRUE(WriteLocalFile(file, changed));

        EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
        EXPECT_EQ(ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE)).second, document);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// A part is taken only as what the first request asked for, the start of a
// document of a known length no longer than the block, or as the whole;
// anything else is refused with its status as the last error. A rest that
// is not the rest of that document is never served: the read fails.
TEST_F(ReadThrough, APartIsTakenOnlyAsWhatWasAsked) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE);
    const std::wstring total = std::to_wstring(DOCUMENT_SIZE);
    struct Case {
        const char* id;
        std::wstring range;  // the Content-Range header of every answer, or none
        bool opens;
        int32_t served;      // bytes a whole read gives before it fails
    };
    const std::vector<Case> cases = {
        {"from 1000", L"Content-Range: bytes 1000-199999/" + total + L"\r\n", false, 0},
        {"longer than the block asked for", L"Content-Range: bytes 0-99999/" + total + L"\r\n", false, 0},
        {"past the total it gives", L"Content-Range: bytes 0-99/50\r\n", false, 0},
        {"of an unknown length", L"Content-Range: bytes 0-199999/*\r\n", false, 0},
        {"of no length", L"Content-Range: bytes 0-199999/all\r\n", false, 0},
        {"no range", L"", false, 0},
        {"the whole", L"Content-Range: bytes 0-199999/" + total + L"\r\n", true, static_cast<int32_t>(DOCUMENT_SIZE)},
        {"the start, and the same start for the rest", L"Content-Range: bytes 0-99/" + total + L"\r\n", true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Serve(HTTP_URL, document, c.range);
        Net().Status(HTTP_URL, 206);
        SetLastError(ERROR_SUCCESS);
        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        const DWORD lastError = GetLastError();
        if (!c.opens) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            EXPECT_EQ(lastError, URL_STATUS_LAST_ERROR_BASE + 206);
        } else {
            ASSERT_GT(handle, 0);
            EXPECT_EQ(StreamSeek(handle, 0, 2), static_cast<int32_t>(DOCUMENT_SIZE));
            EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
            auto [got, bytes] = ReadSome(handle, static_cast<int32_t>(DOCUMENT_SIZE));
            EXPECT_EQ(got, c.served);
            EXPECT_EQ(bytes, Slice(document, 0, c.served));
            uint8_t byte = 0;
            EXPECT_EQ(StreamRead(handle, &byte, 1), c.served == static_cast<int32_t>(DOCUMENT_SIZE) ? 0 : -1);
            EXPECT_EQ(StreamClose(handle), 0);
        }
        // Without a validator, nothing a later open could ask about.
        EXPECT_EQ(Net().CachedSize(HTTP_URL), -1);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// Redirects are the stream's own to follow: at most URL_MOST_REDIRECTS,
// only to http or https and never from https to http, the credentials only
// to the scheme, host and port they were written for.
TEST_F(ReadThrough, RedirectsAreFollowedAFewTimesAndCredentialsStayAtHome) {
    const std::vector<uint8_t> document = Pattern(5000);
    const std::wstring HOME = L"http://docs.test/a.jbg";
    const std::wstring WITH_CREDENTIALS = L"http://alice:s3cret@docs.test/a.jbg";
    struct Hop {
        std::wstring url;
        std::wstring location;  // empty: the document
    };
    struct Case {
        const char* id;
        std::wstring name;
        std::vector<Hop> hops;
        bool opens;
        std::vector<std::string> connects;  // host, user and password of each connection
    };
    const std::string WITH = "\"docs.test\", 80, \"alice\", \"s3cret\"";
    const std::string OTHER_BARE = "\"other.test\", 80, null, null";
    const std::vector<Case> cases = {
        {"to a path of the same server: the credentials go on", WITH_CREDENTIALS,
         {{HOME, L"/b.jbg"}, {L"http://docs.test/b.jbg", L""}}, true, {WITH, WITH}},
        {"to another host: without them", WITH_CREDENTIALS,
         {{HOME, L"http://other.test/b.jbg"}, {L"http://other.test/b.jbg", L""}}, true, {WITH, OTHER_BARE}},
        {"to another port: without them", WITH_CREDENTIALS,
         {{HOME, L"http://docs.test:8080/b.jbg"}, {L"http://docs.test:8080/b.jbg", L""}}, true,
         {WITH, "\"docs.test\", 8080, null, null"}},
        {"to https of the same host: without them", WITH_CREDENTIALS,
         {{HOME, L"https://docs.test/b.jbg"}, {L"https://docs.test/b.jbg", L""}}, true,
         {WITH, "\"docs.test\", 443, null, null"}},
        {"back home: the credentials again", WITH_CREDENTIALS,
         {{HOME, L"http://other.test/b.jbg"},
          {L"http://other.test/b.jbg", L"http://docs.test/c.jbg"},
          {L"http://docs.test/c.jbg", L""}},
         true, {WITH, OTHER_BARE, WITH}},
        {"from https to http: refused", L"https://docs.test/a.jbg",
         {{L"https://docs.test/a.jbg", L"http://docs.test/a.jbg"}}, false, {"\"docs.test\", 443, null, null"}},
        {"to ftp: refused", HOME, {{HOME, L"ftp://docs.test/a.jbg"}}, false, {"\"docs.test\", 80, null, null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        for (const Hop& hop : c.hops) {
            Net().Serve(hop.url, document);
            if (!hop.location.empty()) {
                Net().Status(hop.url, 302);
                Net().Headers(hop.url, L"Location: " + hop.location + L"\r\n");
            } else {
                Net().Headers(hop.url, LengthHeader(document.size()));
            }
        }
        SetLastError(ERROR_SUCCESS);
        int32_t handle = StreamOpenW(c.name.c_str(), 0, 0, nullptr, 0);
        const DWORD lastError = GetLastError();
        if (c.opens) {
            ASSERT_GT(handle, 0);
            EXPECT_EQ(ReadSome(handle, 6000).second, document);
            EXPECT_EQ(StreamClose(handle), 0);
        } else {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            EXPECT_EQ(lastError, URL_STATUS_LAST_ERROR_BASE + 302);
        }
        Lines connects = Matching(Net().Log(), "InternetConnectW(");
        ASSERT_EQ(connects.size(), c.connects.size());
        for (size_t i = 0; i < connects.size(); ++i) {
            EXPECT_NE(connects[i].find(c.connects[i]), std::string::npos) << connects[i];
        }
        EXPECT_EQ(Net().OpenHandles(), 0);
    }

    SCOPED_TRACE("a loop");
    Net().Reset();
    Net().Serve(HOME, document);
    Net().Status(HOME, 301);
    Net().Headers(HOME, L"Location: /a.jbg\r\n");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(StreamOpenW(HOME.c_str(), 0, 0, nullptr, 0), ERR_OPEN_FAILED);
    EXPECT_EQ(GetLastError(), URL_STATUS_LAST_ERROR_BASE + 301);
    EXPECT_EQ(Count(Net().Log(), "HttpSendRequestW("), URL_MOST_REDIRECTS + 1);
    EXPECT_EQ(Net().OpenHandles(), 0);
}

// A cache entry is kept under the URL without the user name and password
// written in it: the cache's index keeps its URLs in the clear. The next
// open with the credentials finds it, and asks with them whether it
// changed.
TEST_F(ReadThrough, ACacheEntryKeepsNoCredentials) {
    struct Case {
        const char* id;
        std::wstring bare;
        std::wstring written;
    };
    const Case cases[] = {
        {"http", L"http://docs.test/a.jbg", L"http://alice:s3cret@docs.test/a.jbg"},
        {"ftp", FTP_URL, L"ftp://alice:s3cret@docs.test/folder/page.jbg"},
    };
    const std::vector<uint8_t> document = Pattern(5000, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Serve(c.bare, document);
        for (int open = 1; open <= 2; ++open) {
            SCOPED_TRACE(open);
            int32_t handle = StreamOpenW(c.written.c_str(), 0, 0, nullptr, 0);
            ASSERT_GT(handle, 0);
            EXPECT_EQ(ReadSome(handle, 6000).second, document);
            EXPECT_EQ(StreamClose(handle), 0);
            EXPECT_EQ(Net().CachedSize(c.bare), static_cast<int32_t>(document.size()));
        }
        const Lines log = Net().Log();
        for (const char* call : {"CreateUrlCacheEntryW(", "CommitUrlCacheEntryW(", "GetUrlCacheEntryInfoW("}) {
            const Lines calls = Matching(log, call);
            ASSERT_FALSE(calls.empty()) << call;
            for (const std::string& line : calls) {
                EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
                EXPECT_EQ(line.rfind(call + Quoted(c.bare), 0), 0u) << line;
            }
        }
        // The second open was served from the entry.
        EXPECT_EQ(Matching(log, "CommitUrlCacheEntryW(").size(), 1u);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// When the library fails the open (an https certificate it does not trust,
// one for another host, a server it cannot reach), the host learns the
// library's own code; nothing is cached, and nothing turns the checks off.
TEST_F(ReadThrough, TheLibrarysRefusalIsTheLastError) {
    const std::wstring SECURE_URL = L"https://docs.test/page.jbg";
    const std::vector<uint8_t> document = Pattern(1000);
    for (DWORD error : {UNTRUSTED, OTHER_HOST, CERTIFICATE_FAILED}) {
        SCOPED_TRACE(error);
        Net().Reset();
        Serve(SECURE_URL, document);
        Net().RefuseWith("HttpSendRequestW", 0, error);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(StreamOpenW(SECURE_URL.c_str(), 0, 0, nullptr, 0), ERR_OPEN_FAILED);
        EXPECT_EQ(GetLastError(), error);
        const Lines log = Net().Log();
        EXPECT_EQ(Count(log, "InternetSetOptionW(s1, 31,"), 0u);  // INTERNET_OPTION_SECURITY_FLAGS
        EXPECT_EQ(Matching(log, "HttpOpenRequestW(").size(), 1u);
        EXPECT_NE(Matching(log, "HttpOpenRequestW(")[0].find("0x4a00000"), std::string::npos);  // SECURE, no auto redirect, not kept
        EXPECT_EQ(Net().CachedSize(SECURE_URL), -1);
        EXPECT_EQ(NewFiles(), 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
    SCOPED_TRACE("no server");
    Net().Reset();
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0), ERR_OPEN_FAILED);
    EXPECT_EQ(GetLastError(), 12029u);  // ERROR_INTERNET_CANNOT_CONNECT
}

// A length past every position a stream can name gives a size no seek can
// reach: the seek fails rather than land on the low bits.
TEST_F(ReadThrough, ALengthPastEveryPositionHasNoEnd) {
    const std::vector<uint8_t> document = Pattern(1000);
    Net().Serve(HTTP_URL, document);
    Net().Headers(HTTP_URL, L"Content-Length: 5000000000\r\n");
    Net().IgnoreRanges(HTTP_URL);
    int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(StreamSeek(handle, 0, 2), ERR_SEEK_FAILED);
    EXPECT_EQ(StreamSeek(handle, 0, 1), 0);
    EXPECT_EQ(ReadSome(handle, 100).second, Slice(document, 0, 100));
    EXPECT_EQ(StreamClose(handle), 0);
}

// A body without a length that reaches the last position a stream can
// name: one more byte says whether it ends there. A seek there finds the
// end only where it does, and a read there gives the end only then.
TEST_F(ReadThrough, TheLastPositionIsTheEndOnlyWhereTheBodyEnds) {
    // 4 GiB through the scripted library, one logged call per 8 KiB: too
    // slow with every allocation checked.
    if (std::getenv("KIV_HEAP_CHECKING") != nullptr) GTEST_SKIP() << "left out under heap checking";
    for (const uint64_t size : {static_cast<uint64_t>(INT32_MAX), static_cast<uint64_t>(INT32_MAX) + 100}) {
        SCOPED_TRACE(size);
        Net().Reset();
        Net().ServeGenerated(HTTP_URL, size);
        Net().IgnoreRanges(HTTP_URL);
        const bool ends = size == static_cast<uint64_t>(INT32_MAX);
        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        uint8_t bytes[4] = {};
        EXPECT_EQ(StreamRead(handle, bytes, 4), 4);
        EXPECT_EQ(bytes[3], ScriptGeneratedByte(3));
        if (!ends) {
            EXPECT_EQ(StreamSeek(handle, INT32_MAX, 0), INT32_MAX);
            EXPECT_EQ(StreamRead(handle, bytes, 1), -1);
        }
        EXPECT_EQ(StreamSeek(handle, 0, 2), ends ? INT32_MAX : ERR_SEEK_FAILED);
        if (ends) {
            EXPECT_EQ(StreamRead(handle, bytes, 1), 0);
        }
        EXPECT_EQ(StreamSeek(handle, 1000, 0), 1000);
        EXPECT_EQ(StreamRead(handle, bytes, 1), 1);
        EXPECT_EQ(bytes[0], ScriptGeneratedByte(1000));
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

// ---- Every call failed in turn ---------------------------------------

// One use of a document: open, read part, rewind, read on past what was
// read, size it, read at the end, close. Every read gives the document's
// bytes or a code.
struct Round {
    bool opened = false;
    bool wrongBytes = false;
};

Round UseDocument(const std::wstring& url, const std::vector<uint8_t>& document) {
    Round round;
    int32_t handle = StreamOpenW(url.c_str(), 0, 0, nullptr, 0);
    if (handle <= 0) {
        // No URL and no local file; or no stream object at all, reported
        // through the mapping of the allocation's last error.
        EXPECT_TRUE(handle == ERR_OPEN_FAILED || handle == ERR_IO_FAILURE) << handle;
        return round;
    }
    round.opened = true;
    auto check = [&](int32_t at, int32_t count) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        int32_t got = StreamRead(handle, bytes.data(), count);
        if (got < 0) return;
        bytes.resize(static_cast<size_t>(got));
        if (bytes != Slice(document, static_cast<size_t>(at), bytes.size())) round.wrongBytes = true;
    };
    check(0, 20);
    if (StreamSeek(handle, 70000, 0) == 70000) check(70000, 1000);
    if (StreamSeek(handle, 0, 0) == 0) check(0, static_cast<int32_t>(document.size()));
    const int32_t end = StreamSeek(handle, 0, 2);
    if (end >= 0 && end != static_cast<int32_t>(document.size())) round.wrongBytes = true;
    if (StreamSeek(handle, 100000, 0) == 100000) check(100000, 500);
    EXPECT_EQ(StreamClose(handle), 0);
    return round;
}

// What a round may leave in the cache: nothing, or the whole document.
void ExpectCacheSound(const ScriptedWinInet& net, const std::wstring& url, const std::vector<uint8_t>& document) {
    const int32_t cached = net.CachedSize(url);
    EXPECT_TRUE(cached == -1 || cached == static_cast<int32_t>(document.size())) << cached;
}

std::map<std::string, int> CallsByFunction(const Lines& log) {
    std::map<std::string, int> calls;
    for (const std::string& line : log) ++calls[line.substr(0, line.find('('))];
    return calls;
}

struct Scenario {
    const char* id;
    const std::wstring& url;
    bool cached;            // whole, with a validator: a 304
    bool validator = true;  // the answer has one; else the body goes to a temporary file, never an entry
};
const Scenario SCENARIOS[] = {
    {"read through", HTTP_URL, false},
    {"from the entry after a 304", HTTP_URL, true},
    {"read through, no validator", HTTP_URL, false, false},
    {"ftp, its size asked", FTP_URL, false},
    {"ftp, from the entry of its size and time", FTP_URL, true},
};
// What the scripted server's MDTM gives, as an ftp entry records it.
const std::wstring FTP_MODIFIED = L"Ftp-Modified: 20270101120000\r\n";

class EveryCallFailed : public ReadThrough {
protected:
    void Script(const Scenario& scenario) {
        Net().Reset();
        Serve(scenario.url, document_, scenario.validator ? ETAG : L"");
        if (scenario.cached) {
            Net().CacheEntry(scenario.url, document_,
                             LengthHeader(document_.size()) + (scenario.url == FTP_URL ? FTP_MODIFIED : ETAG));
        }
    }
    const std::vector<uint8_t> document_ = Pattern(DOCUMENT_SIZE, 5);
};

TEST_F(EveryCallFailed, EachLibraryCallInTurn) {
    int rounds = 0;
    for (const Scenario& scenario : SCENARIOS) {
        Script(scenario);
        Round clean = UseDocument(scenario.url, document_);
        ASSERT_TRUE(clean.opened);
        ASSERT_FALSE(clean.wrongBytes);
        for (const auto& [function, calls] : CallsByFunction(Net().Log())) {
            for (int nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE(std::string(scenario.id) + ": " + function + " call " + std::to_string(nth) +
                             " fails");
                Script(scenario);
                Net().Refuse(function.c_str(), nth);
                Round round = UseDocument(scenario.url, document_);
                EXPECT_FALSE(round.wrongBytes);
                // A handle whose close the library refused stays the library's.
                EXPECT_LE(Net().OpenHandles(), function == "InternetCloseHandle" ? 1 : 0);
                ExpectCacheSound(Net(), scenario.url, document_);
                ++rounds;
            }
        }
    }
    std::printf("every library call failed in turn: %d rounds\n", rounds);
}

// The file calls of the kept bytes and the stream's memory, through the
// program's imports: each fails in turn, and no file stays open.
TEST_F(EveryCallFailed, EachFileCallInTurn) {
    const SysCall FILE_CALLS[] = {SysCall::CreateFileW,  SysCall::ReadFile,    SysCall::WriteFile,
                                  SysCall::SetFilePointer, SysCall::CloseHandle, SysCall::DeleteFileW,
                                  SysCall::LocalAlloc};
    SystemCalls sys;
    int rounds = 0;
    for (const Scenario& scenario : SCENARIOS) {
        Script(scenario);
        sys.Reset();
        sys.Arm(true);
        Round clean = UseDocument(scenario.url, document_);
        sys.Arm(false);
        ASSERT_TRUE(clean.opened);
        ASSERT_EQ(sys.HeldFiles(), 0u);
        int counts[SYS_CALLS] = {};
        for (SysCall call : FILE_CALLS) counts[static_cast<int>(call)] = sys.Calls(call);
        for (SysCall call : FILE_CALLS) {
            for (int nth = 1; nth <= counts[static_cast<int>(call)]; ++nth) {
                for (DWORD error : SystemCalls::FailureErrors(call)) {
                    SCOPED_TRACE(std::string(scenario.id) + ": " + SystemCalls::Name(call) + " call " +
                                 std::to_string(nth) + " fails with " + std::to_string(error));
                    Script(scenario);
                    sys.Reset();
                    sys.Inject({call, nth, false, error});
                    sys.Arm(true);
                    Round round = UseDocument(scenario.url, document_);
                    sys.Arm(false);
                    EXPECT_TRUE(sys.Met());
                    EXPECT_FALSE(round.wrongBytes);
                    // A file whose close the system refused stays open.
                    EXPECT_LE(sys.HeldFiles(), call == SysCall::CloseHandle ? 1u : 0u);
                    sys.ReleaseHeld();
                    EXPECT_EQ(Net().OpenHandles(), 0);
                    ExpectCacheSound(Net(), scenario.url, document_);
                    ++rounds;
                }
            }
        }
    }
    std::printf("every file call of the kept bytes failed in turn: %d rounds\n", rounds);
}

}  // namespace
