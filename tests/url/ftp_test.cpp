// An ftp document read through with the scripted library: its size asked
// on the control connection before the file opens, so that neither a size
// nor a describe reads the body to its end, and every way the server can
// leave the size untold met by learning it by reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../include/zorazuz.h"
#include "../../stream/builtin_streams.h"
#include "scripted_url.h"

using namespace urltest;

namespace {

constexpr uint32_t DOCUMENT_SIZE = 200000;
constexpr uint64_t LARGE_SIZE = 8u << 20;   // a describe reads a small part of it
constexpr DWORD RESET = 12030;              // ERROR_INTERNET_CONNECTION_ABORTED
constexpr DWORD EXTENDED_ERROR = 12003;     // ERROR_INTERNET_EXTENDED_ERROR: the server's reply says why
constexpr DWORD INVALID_URL = 12005;        // ERROR_INTERNET_INVALID_URL

std::vector<uint8_t> ReadAll(int32_t handle, size_t most) {
    std::vector<uint8_t> bytes(most + 1);
    size_t total = 0;
    for (;;) {
        const int32_t got = StreamRead(handle, bytes.data() + total, static_cast<int32_t>(bytes.size() - total));
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    bytes.resize(total);
    return bytes;
}

class Ftp : public ScriptedUrl {};

// Connected in passive mode, SIZE and MDTM asked before the file opens for
// a binary read that the library keeps no copy of; the size is then known
// without a byte read, and a describe's close reads nothing more.
TEST_F(Ftp, TheSizeIsAskedBeforeTheFileOpens) {
    Net().ServeGenerated(FTP_URL, LARGE_SIZE);
    int32_t handle = StreamOpenW(FTP_URL.c_str(), 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(StreamSeek(handle, 0, 2), static_cast<int32_t>(LARGE_SIZE));
    EXPECT_EQ(BytesRead(Net().Log()), 0u);
    EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
    uint8_t header[20];
    ASSERT_EQ(StreamRead(handle, header, 20), 20);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(header[i], ScriptGeneratedByte(i)) << i;
    EXPECT_EQ(StreamClose(handle), 0);
    const Lines log = Net().Log();
    EXPECT_LT(BytesRead(log), LARGE_SIZE / 16);
    const Lines calls = Join({Matching(log, "InternetConnectW("), Matching(log, "FtpCommandW("),
                              Matching(log, "FtpOpenFileW(")});
    const Lines expected = {
        "InternetConnectW(s1, \"docs.test\", 21, null, null, 1, 0x8000000, 0) -> c1",
        "FtpCommandW(c1, 0, 0x2, \"TYPE I\", 0, null) -> 1, \"200 Switching to Binary mode.\"",
        "FtpCommandW(c1, 0, 0x2, \"SIZE /folder/page.jbg\", 0, null) -> 1, \"213 8388608\"",
        "FtpCommandW(c1, 0, 0x2, \"MDTM /folder/page.jbg\", 0, null) -> 1, \"213 20270101120000\"",
        "FtpOpenFileW(c1, \"/folder/page.jbg\", 0x80000000, 0x4000002, 0) -> r1",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(Matching(log, "InternetOpenUrlW(").empty());
    // Every wait on the connection is bounded.
    EXPECT_EQ(Matching(log, "InternetSetOptionW(c1, ").size(), 3u);
    EXPECT_EQ(Net().OpenHandles(), 0);
    // Neither the library's file of the body nor a part of it as an entry stays.
    EXPECT_EQ(Net().CacheFiles(), 0);
    EXPECT_EQ(Net().CachedSize(FTP_URL), -1);
}

// A size the server does not tell, or tells in no well-formed answer, is
// learnt by reading to the end, as are the bytes; a well-formed one is
// taken without reading.
TEST_F(Ftp, AnUntoldSizeIsLearntByReading) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE, 3);
    struct Case {
        const char* id;
        const wchar_t* reply;     // the SIZE reply; null: the default, the size
        const char* refused;      // a library call that fails, or null
        int32_t nth;              // which call of it
        bool told;
    };
    const Case cases[] = {
        {"told", nullptr, nullptr, 0, true},
        {"told with MDTM refused", nullptr, nullptr, 0, true},
        {"no SIZE command", L"500 Unknown command.", nullptr, 0, false},
        {"no such file for SIZE", L"550 Could not get file size.", nullptr, 0, false},
        {"a number and text", L"213 200000 bytes", nullptr, 0, false},
        {"a negative size", L"213 -1", nullptr, 0, false},
        {"a continued reply", L"213-200000", nullptr, 0, false},
        {"binary mode refused", nullptr, "FtpCommandW", 1, false},
        {"SIZE fails", nullptr, "FtpCommandW", 2, false},
        {"the reply to SIZE cannot be had", nullptr, "InternetGetLastResponseInfoW", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Serve(FTP_URL, document);
        if (c.reply != nullptr) Net().FtpReply(FTP_URL, L"SIZE", c.reply);
        if (std::string(c.id).find("MDTM") != std::string::npos) Net().FtpReply(FTP_URL, L"MDTM", L"502 No.");
        if (c.refused != nullptr) Net().Refuse(c.refused, c.nth);
        int32_t handle = StreamOpenW(FTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamSeek(handle, 0, 2), static_cast<int32_t>(DOCUMENT_SIZE));
        EXPECT_EQ(BytesRead(Net().Log()), c.told ? 0u : DOCUMENT_SIZE);
        EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
        EXPECT_EQ(ReadAll(handle, DOCUMENT_SIZE), document);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// A body that ends before its told size, or breaks off, gives what came
// and then failures, never the end, also after a rewind.
TEST_F(Ftp, ABodyCutShortIsNoEnd) {
    const std::vector<uint8_t> document = Pattern(DOCUMENT_SIZE, 4);
    for (DWORD error : {DWORD{0}, RESET}) {
        SCOPED_TRACE(error);
        Net().Reset();
        Net().Serve(FTP_URL, document);
        Net().Cut(FTP_URL, 70000, error);
        int32_t handle = StreamOpenW(FTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamSeek(handle, 0, 2), static_cast<int32_t>(DOCUMENT_SIZE));
        EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
        EXPECT_EQ(ReadAll(handle, DOCUMENT_SIZE), Slice(document, 0, 70000));
        uint8_t byte = 0;
        EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        EXPECT_EQ(StreamSeek(handle, 69999, 0), 69999);
        EXPECT_EQ(StreamRead(handle, &byte, 1), 1);
        EXPECT_EQ(byte, document[69999]);
        EXPECT_EQ(StreamRead(handle, &byte, 1), -1);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// A whole read becomes the URL's cache entry, its size and time recorded;
// the next open that hears the same size and time serves it without
// opening the file. Any other open reads the document through, and only a
// body read whole becomes an entry.
TEST_F(Ftp, AWholeReadIsServedAgainWhileUnchanged) {
    const std::vector<uint8_t> first = Pattern(DOCUMENT_SIZE, 6);
    const std::vector<uint8_t> longer = Pattern(DOCUMENT_SIZE + 1, 7);
    enum class Then { UNCHANGED, SIZE, TIME, ENTRY_SHORT, NO_TIME, CUT, DESCRIBED };
    struct Case {
        const char* id;
        Then then;
        bool served;  // the second open serves the entry, opening no file
    };
    const Case cases[] = {
        {"unchanged", Then::UNCHANGED, true},
        {"another size", Then::SIZE, false},
        {"another time", Then::TIME, false},
        {"the entry's file cut short", Then::ENTRY_SHORT, false},
        {"no time told", Then::NO_TIME, false},
        {"the first body cut short", Then::CUT, false},
        {"the first open a describe", Then::DESCRIBED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Serve(FTP_URL, first);
        if (c.then == Then::NO_TIME) Net().FtpReply(FTP_URL, L"MDTM", L"550 Could not get file modification time.");
        if (c.then == Then::CUT) Net().Cut(FTP_URL, 100000, RESET);
        // The library hands out little at a time, so that a describe reads a part.
        if (c.then == Then::DESCRIBED) Net().Piece(4096);
        int32_t handle = StreamOpenW(FTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(ReadAll(handle, c.then == Then::DESCRIBED ? 20 : DOCUMENT_SIZE).size(),
                  c.then == Then::DESCRIBED ? 21u : c.then == Then::CUT ? 100000u : DOCUMENT_SIZE);
        EXPECT_EQ(StreamClose(handle), 0);
        Net().Piece(0);
        const bool whole = c.then != Then::CUT && c.then != Then::DESCRIBED && c.then != Then::NO_TIME;
        EXPECT_EQ(Net().CachedSize(FTP_URL), whole ? static_cast<int32_t>(DOCUMENT_SIZE) : -1);
        EXPECT_EQ(Net().CacheFiles(), whole ? 1 : 0);

        std::vector<uint8_t> now = first;
        if (c.then == Then::SIZE) now = longer;
        if (c.then == Then::CUT) Net().Cut(FTP_URL, -1, 0);
        Net().Serve(FTP_URL, now);
        if (c.then == Then::TIME) Net().FtpReply(FTP_URL, L"MDTM", L"213 20270101120001");
        if (c.then == Then::ENTRY_SHORT) {
            ASSERT_TRUE(Extend(Net().EntryFile(FTP_URL), DOCUMENT_SIZE - 1));
        }
        const size_t before = Net().Log().size();
        handle = StreamOpenW(FTP_URL.c_str(), 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamSeek(handle, 0, 2), static_cast<int32_t>(now.size()));
        EXPECT_EQ(StreamSeek(handle, 0, 0), 0);
        EXPECT_EQ(ReadAll(handle, now.size()), now);
        EXPECT_EQ(StreamClose(handle), 0);
        const Lines log = Since(Net().Log(), before);
        EXPECT_EQ(Matching(log, "FtpOpenFileW(").empty(), c.served);
        EXPECT_EQ(BytesRead(log), c.served ? 0u : now.size());
        // Read whole now, the document is the entry in its current version.
        const bool timeTold = c.then != Then::NO_TIME;
        EXPECT_EQ(Net().CachedSize(FTP_URL), timeTold ? static_cast<int32_t>(now.size()) : -1);
        EXPECT_EQ(Net().CacheFiles(), timeTold ? 1 : 0);
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

// The URL's own credentials go to its server; without them, none. A file
// the server refuses, and a path that would end its command early, open
// nothing, and the last error says why.
TEST_F(Ftp, ConnectionsAndRefusals) {
    const std::vector<uint8_t> document = Pattern(1000, 5);
    const std::wstring withCredentials = L"ftp://alice:s3cret@docs.test:2121/folder/page.jbg";
    const std::wstring crlf = L"ftp://docs.test/folder/page.jbg\r\nDELE /folder/page.jbg";
    struct Case {
        const char* id;
        std::wstring url;
        std::string connect;  // the connection's line, or empty: none made
        DWORD lastError;      // 0: it opens
    };
    const Case cases[] = {
        {"credentials", withCredentials,
         "InternetConnectW(s1, \"docs.test\", 2121, \"alice\", \"s3cret\", 1, 0x8000000, 0) -> c1", 0},
        {"none", FTP_URL, "InternetConnectW(s1, \"docs.test\", 21, null, null, 1, 0x8000000, 0) -> c1", 0},
        {"absent file", L"ftp://docs.test/folder/absent.jbg",
         "InternetConnectW(s1, \"docs.test\", 21, null, null, 1, 0x8000000, 0) -> c1", EXTENDED_ERROR},
        {"a line end in the path", crlf, "", INVALID_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Serve(withCredentials, document);
        Net().Serve(L"ftp://docs.test:2121/folder/page.jbg", document);
        Net().Serve(FTP_URL, document);
        Net().Serve(crlf, document);
        SetLastError(ERROR_SUCCESS);
        int32_t handle = StreamOpenW(c.url.c_str(), 0, 0, nullptr, 0);
        const DWORD lastError = GetLastError();
        const Lines log = Net().Log();
        const Lines connects = Matching(log, "InternetConnectW(");
        EXPECT_EQ(connects, c.connect.empty() ? Lines{} : Lines{c.connect});
        if (c.lastError == 0) {
            ASSERT_GT(handle, 0);
            EXPECT_EQ(ReadAll(handle, document.size()), document);
            EXPECT_EQ(StreamClose(handle), 0);
        } else {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            EXPECT_EQ(lastError, c.lastError);
            EXPECT_TRUE(Matching(log, c.connect.empty() ? "Ftp" : "FtpOpenFileW(c1, \"/folder/page.jbg\"").empty());
        }
        EXPECT_EQ(Net().OpenHandles(), 0);
    }
}

}  // namespace
