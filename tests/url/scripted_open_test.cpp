// Opening names through the built-in stream functions with the scripted
// Internet library: which names are tried as URLs, what is asked of the
// library and in which order, how the cache is filled, which http answers
// are documents, and what stays loaded until the stream is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../../hosting/result_codes.h"
#include "../../include/zorazuz.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/stream_object.h"
#include "scripted_url.h"

using namespace urltest;

namespace {

TEST_F(ScriptedUrl, CacheIsFilledThroughASecondSessionAndClosedOnEveryWayOut) {
    const std::vector<uint8_t> content = Pattern(70000);
    const std::vector<std::string> start = {
        CombineLine(L"", HTTP_URL, HTTP_URL),
        OfflineSessionLine("s1"),
    };
    const std::vector<std::string> fill = {
        OpenUrlLine("s1", HTTP_URL, "0"),
        OnlineSessionLine("s2"),
        OpenUrlLine("s2", HTTP_URL, "r1"),
        StatusLine("r1", 200),
        ReadLine("r1", 32000, "1, 32000"),
        ReadLine("r1", 32000, "1, 32000"),
        ReadLine("r1", 32000, "1, 6000"),
        ReadLine("r1", 32000, "1, 0"),
        CloseLine("r1"),
        CloseLine("s2"),
    };
    struct Case {
        const char* id;
        bool cached;
        bool served;
        std::vector<std::pair<const char*, int32_t>> refusals;
        std::vector<std::string> log;  // the open, up to its result
        std::string url;               // the stream's resource, or empty when the open fails
        int32_t cachedAfter;           // size in the cache afterwards, -1 when not there
    };
    const std::vector<Case> cases = {
        {"in the cache: no network", true, true, {},
         Join(start, {OpenUrlLine("s1", HTTP_URL, "r1"), StatusLine("r1", 200)}), "r1", 70000},
        {"not in the cache: read once in full, then opened offline", false, true, {},
         Join(start, fill, {OpenUrlLine("s1", HTTP_URL, "r2"), StatusLine("r2", 200)}), "r2", 70000},
        {"nowhere: the second session is still closed", false, false, {},
         Join(start, {OpenUrlLine("s1", HTTP_URL, "0"), OnlineSessionLine("s2"), OpenUrlLine("s2", HTTP_URL, "0"),
                      CloseLine("s2"), CloseLine("s1")}),
         "", -1},
        {"second session refused", false, true, {{"InternetOpenW", 2}},
         Join(start, {OpenUrlLine("s1", HTTP_URL, "0"), OnlineSessionLine("refused"), CloseLine("s1")}), "", -1},
        {"resource refused in the second session", false, true, {{"InternetOpenUrlW", 2}},
         Join(start, {OpenUrlLine("s1", HTTP_URL, "0"), OnlineSessionLine("s2"), OpenUrlLine("s2", HTTP_URL, "refused"),
                      CloseLine("s2"), CloseLine("s1")}),
         "", -1},
        {"a read fails while filling: not cached, both handles closed", false, true, {{"InternetReadFile", 2}},
         Join(start, {OpenUrlLine("s1", HTTP_URL, "0"), OnlineSessionLine("s2"), OpenUrlLine("s2", HTTP_URL, "r1"),
                      StatusLine("r1", 200), ReadLine("r1", 32000, "1, 32000"), ReadLine("r1", 32000, "refused"),
                      CloseLine("r1"), CloseLine("s2"), OpenUrlLine("s1", HTTP_URL, "0"), CloseLine("s1")}),
         "", -1},
        {"filled, but the offline open after it refused", false, true, {{"InternetOpenUrlW", 3}},
         Join(start, fill, {OpenUrlLine("s1", HTTP_URL, "refused"), CloseLine("s1")}), "", 70000},
        {"offline session refused", true, true, {{"InternetOpenW", 1}},
         {CombineLine(L"", HTTP_URL, HTTP_URL), OfflineSessionLine("refused")}, "", 70000},
        {"combination refused", true, true, {{"InternetCombineUrlW", 1}},
         {"InternetCombineUrlW(\"\", \"" + Narrow(HTTP_URL) + "\", 1023, 0x0) -> refused"}, "", 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        if (c.served) Net().Serve(HTTP_URL, content);
        if (c.cached) Net().Cache(HTTP_URL, content);
        for (const auto& [function, nth] : c.refusals) Net().Refuse(function, nth);

        int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
        if (c.url.empty()) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            EXPECT_EQ(Net().Log(), c.log);
        } else {
            ASSERT_GT(handle, 0);
            EXPECT_EQ(Net().Log(), c.log);
            std::vector<uint8_t> got(content.size() + 10);
            EXPECT_EQ(StreamRead(handle, got.data(), static_cast<int32_t>(got.size())),
                      static_cast<int32_t>(content.size()));
            got.resize(content.size());
            EXPECT_EQ(got, content);
            size_t beforeClose = Net().Log().size();
            EXPECT_EQ(StreamClose(handle), 0);
            EXPECT_EQ(Since(Net().Log(), beforeClose), Lines({CloseLine(c.url), CloseLine("s1")}));
        }
        EXPECT_EQ(Net().OpenHandles(), 0);
        EXPECT_EQ(Net().CachedSize(HTTP_URL), c.cachedAfter);
    }
}

// Only a success is the document, whether it comes from the cache or
// through the fill. Any other answer is a URL that did not open: the name
// goes on as a local file (none exists here), the open fails with
// ERR_OPEN_FAILED, and the status is the thread's last error. The fill
// reads no such answer, so the server's page about it never reaches the
// cache, and every handle is closed on the way out.
TEST_F(ScriptedUrl, AnswerThatIsNotASuccessOpensNothing) {
    const std::vector<uint8_t> content = Pattern(1000);
    struct Case {
        uint32_t status;
        bool document;
    };
    const std::vector<Case> cases = {
        {200, true},  {203, true},  {204, true},  {206, true},  {299, true},  {0, false},   {100, false},
        {199, false}, {300, false}, {301, false}, {304, false}, {400, false}, {401, false}, {403, false},
        {404, false}, {405, false}, {407, false}, {410, false}, {500, false}, {503, false},
    };
    for (const Case& c : cases) {
        for (bool cached : {true, false}) {
            SCOPED_TRACE("status " + std::to_string(c.status) + (cached ? ", from the cache" : ", through the fill"));
            Net().Reset();
            Net().Serve(HTTP_URL, content);
            if (cached) Net().Cache(HTTP_URL, content);
            Net().Status(HTTP_URL, c.status);
            const bool document = c.document;

            Lines log = {CombineLine(L"", HTTP_URL, HTTP_URL), OfflineSessionLine("s1")};
            std::string resource = "r1";
            if (cached) {
                log = Join(log, {OpenUrlLine("s1", HTTP_URL, "r1"), StatusLine("r1", c.status)});
            } else {
                log = Join(log, {OpenUrlLine("s1", HTTP_URL, "0"), OnlineSessionLine("s2"),
                                 OpenUrlLine("s2", HTTP_URL, "r1"), StatusLine("r1", c.status)});
                if (document) log = Join(log, {ReadLine("r1", 32000, "1, 1000"), ReadLine("r1", 32000, "1, 0")});
                log = Join(log, {CloseLine("r1"), CloseLine("s2")});
                resource = "";
                if (document) {
                    log = Join(log, {OpenUrlLine("s1", HTTP_URL, "r2"), StatusLine("r2", c.status)});
                    resource = "r2";
                }
            }
            if (!document) {
                if (!resource.empty()) log.push_back(CloseLine(resource));
                log.push_back(CloseLine("s1"));
            }

            SetLastError(ERROR_SUCCESS);
            int32_t handle = StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0);
            const DWORD lastError = GetLastError();
            EXPECT_EQ(Net().Log(), log);
            if (document) {
                ASSERT_GT(handle, 0);
                std::vector<uint8_t> got(content.size());
                EXPECT_EQ(StreamRead(handle, got.data(), 1000), 1000);
                EXPECT_EQ(got, content);
                EXPECT_EQ(StreamClose(handle), 0);
            } else {
                EXPECT_EQ(handle, ERR_OPEN_FAILED);
                EXPECT_EQ(lastError, URL_STATUS_LAST_ERROR_BASE + c.status);
            }
            EXPECT_EQ(Net().OpenHandles(), 0);
            EXPECT_EQ(Net().CachedSize(HTTP_URL), document || cached ? 1000 : -1);
        }
    }
}

// A refusing answer is a URL that did not open, so the local file of the
// name opens in its place, as it does when no server answers; the server's
// page is never read. Where the library cannot read the answer, the
// resource is the document, as an ftp resource, which has no answer to
// read, always is.
TEST_F(ScriptedUrl, OnlyAnAnswerThatIsReadRefusesAndTheLocalFileIsTried) {
    const std::wstring folder = ProgramFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const std::wstring LOCAL = L"answered.jbg";
    const std::vector<uint8_t> local = Pattern(64, 7);
    ASSERT_TRUE(WriteLocalFile(folder + LOCAL, local));
    const wchar_t* BASE = L"http://docs.test/folder/";
    const std::wstring COMBINED = BASE + LOCAL;
    const std::vector<uint8_t> content = Pattern(1000);
    struct Case {
        const char* id;
        std::wstring name;
        const wchar_t* base;
        std::wstring url;  // the combined URL
        bool cached;
        bool served;
        uint32_t status;
        int32_t refusedQuery;          // status query that fails, 0 none
        int32_t result;                // 0: the stream opens
        std::vector<uint8_t> reads;    // what it then reads
        int32_t queries;               // status queries asked of the library
        int32_t cachedAfter;
    };
    const std::vector<Case> cases = {
        {"404 against a base location: the local file of that name", LOCAL, BASE, COMBINED, true, true, 404, 0, 0,
         local, 1, 1000},
        {"403 against a base location: the local file of that name", LOCAL, BASE, COMBINED, true, true, 403, 0, 0,
         local, 1, 1000},
        {"no server against a base location: the local file of that name", LOCAL, BASE, COMBINED, false, false,
         404, 0, 0, local, 0, -1},
        {"the answer cannot be read: the resource is the document", HTTP_URL, nullptr, HTTP_URL, true, true, 404, 1,
         0, content, 1, 1000},
        {"the fill cannot read the answer, the open after it can", HTTP_URL, nullptr, HTTP_URL, false, true, 404, 1,
         ERR_OPEN_FAILED, {}, 2, 1000},
        {"https is asked as http is", L"https://docs.test/page.jbg", nullptr, L"https://docs.test/page.jbg", true,
         true, 410, 0, ERR_OPEN_FAILED, {}, 1, 1000},
        {"ftp has no answer to read", FTP_URL, nullptr, FTP_URL, true, true, 404, 0, 0, content, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        if (c.served) Net().Serve(c.url, content);
        if (c.cached) Net().Cache(c.url, content);
        Net().Status(c.url, c.status);
        if (c.refusedQuery != 0) Net().Refuse("HttpQueryInfoW", c.refusedQuery);

        int32_t handle = StreamOpenW(c.name.c_str(), 0, 0, c.base, 0);
        const Lines log = Net().Log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) { return line.rfind("HttpQueryInfoW(", 0) == 0; }),
                  c.queries);
        if (c.result != 0) {
            EXPECT_EQ(handle, c.result);
        } else {
            ASSERT_GT(handle, 0);
            std::vector<uint8_t> got(c.reads.size());
            EXPECT_EQ(StreamRead(handle, got.data(), static_cast<int32_t>(got.size())),
                      static_cast<int32_t>(got.size()));
            EXPECT_EQ(got, c.reads);
            EXPECT_EQ(StreamClose(handle), 0);
        }
        EXPECT_EQ(Net().OpenHandles(), 0);
        EXPECT_EQ(Net().CachedSize(c.url), c.cachedAfter);
    }
    EXPECT_TRUE(DeleteFileW((folder + LOCAL).c_str()));
}

TEST_F(ScriptedUrl, NamesAndBaseLocationsTriedAsUrls) {
    const std::wstring FOLDER = L"http://docs.test/folder/";
    struct Case {
        const char* id;
        std::wstring name;
        const wchar_t* base;
        std::wstring combined;  // what the library makes of them, and the resource served there
        bool tried;             // whether the library is asked at all
        bool opens;             // whether a URL stream opens (the local file never exists)
        int32_t forwardOnly;
    };
    const std::vector<Case> cases = {
        {"http name, no base location", HTTP_URL, nullptr, HTTP_URL, true, true, 0},
        {"http name, empty base location", HTTP_URL, L"", HTTP_URL, true, true, 0},
        {"relative name against an http folder", L"page.jbg", FOLDER.c_str(), FOLDER + L"page.jbg", true, true, 0},
        {"HTTPS in capitals", L"HTTPS://DOCS.TEST/PAGE.JBG", nullptr, L"HTTPS://DOCS.TEST/PAGE.JBG", true, true, 0},
        {"https", L"https://docs.test/page.jbg", nullptr, L"https://docs.test/page.jbg", true, true, 0},
        {"ftp in mixed case is forward-only", L"Ftp://docs.test/page.jbg", nullptr, L"Ftp://docs.test/page.jbg",
         true, true, 1},
        {"relative name against an ftp folder", L"page.jbg", L"ftp://docs.test/folder/",
         L"ftp://docs.test/folder/page.jbg", true, true, 1},
        {"scheme letters without the colon", L"http//docs.test/page.jbg", nullptr, L"", false, false, 0},
        {"a name that merely begins with ftp", L"ftpdocs\\page.jbg", nullptr, L"", false, false, 0},
        {"local name, no base location", L"C:\\docs\\page.jbg", nullptr, L"", false, false, 0},
        {"local name against a folder", L"page.jbg", L"C:\\docs\\", L"C:\\docs\\page.jbg", true, false, 0},
        {"file name against an http folder", L"file://C:/docs/page.jbg", FOLDER.c_str(), L"file://C:/docs/page.jbg",
         true, false, 0},
    };
    const std::vector<uint8_t> content = Pattern(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Net().Reset();
        Net().Cache(c.combined, content);

        int32_t handle = StreamOpenW(c.name.c_str(), 0, 0, c.base, 0);
        std::vector<std::string> expected;
        if (c.tried) expected.push_back(CombineLine(c.base ? c.base : L"", c.name, c.combined));
        if (c.opens) expected.insert(expected.end(), {OfflineSessionLine("s1"), OpenUrlLine("s1", c.combined, "r1")});
        if (c.opens && c.forwardOnly == 0) expected.push_back(StatusLine("r1", 200));
        EXPECT_EQ(Net().Log(), expected);
        if (!c.opens) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            continue;
        }
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        EXPECT_EQ(std::wstring(object->name), c.combined);
        EXPECT_EQ(object->forwardOnly, c.forwardOnly);
        EXPECT_EQ(object->inetLibrary, Net().Module());
        uint8_t got[300];
        EXPECT_EQ(StreamRead(handle, got, 300), 300);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 300), content);
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

// The library is loaded for every URL stream and unloaded only when that
// stream is released; a name that opens as a local file after trying a URL
// holds nothing of it. The test holds its own copy only while it sets up
// each case.
TEST(ScriptedUrlLoading, LibraryStaysLoadedUntilTheStreamIsClosed) {
    const std::wstring folder = ProgramFolder();
    const std::wstring baseFolder = folder + L"base_folder\\";
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    CreateDirectoryW(baseFolder.c_str(), nullptr);
    const std::vector<uint8_t> own = Pattern(64, 1);
    ASSERT_TRUE(WriteLocalFile(folder + L"own_name.bin", own));
    ASSERT_TRUE(WriteLocalFile(baseFolder + L"own_name.bin", Pattern(64, 2)));

    struct Case {
        const char* id;
        std::wstring name;
        std::wstring base;
        std::vector<uint8_t> content;  // what the stream reads
        bool url;                      // a URL stream, else the local file
    };
    const std::vector<Case> cases = {
        {"http stream", HTTP_URL, L"", Pattern(100, 3), true},
        {"ftp stream", FTP_URL, L"", Pattern(100, 4), true},
        {"local name against a folder: the file of its own name", L"own_name.bin", baseFolder, own, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto net = std::make_unique<ScriptedWinInet>(folder + L"wininet.dll");
        ASSERT_TRUE(net->Ready());
        net->Reset();
        if (c.url) net->Cache(c.name, c.content);

        int32_t handle = StreamOpenW(c.name.c_str(), 0, 0, c.base.c_str(), 0);
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        EXPECT_EQ(object->inetLibrary, c.url ? net->Module() : nullptr);
        EXPECT_EQ(object->url != nullptr, c.url);
        std::vector<uint8_t> got(c.content.size());
        EXPECT_EQ(StreamRead(handle, got.data(), static_cast<int32_t>(got.size())),
                  static_cast<int32_t>(got.size()));
        EXPECT_EQ(got, c.content);

        net->Release();
        EXPECT_EQ(GetModuleHandleW(L"wininet.dll") != nullptr, c.url);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(GetModuleHandleW(L"wininet.dll"), nullptr);
    }

    SCOPED_TRACE("failed open");
    auto net = std::make_unique<ScriptedWinInet>(folder + L"wininet.dll");
    ASSERT_TRUE(net->Ready());
    net->Reset();
    EXPECT_EQ(StreamOpenW(HTTP_URL.c_str(), 0, 0, nullptr, 0), ERR_OPEN_FAILED);
    EXPECT_EQ(net->OpenHandles(), 0);
    net->Release();
    EXPECT_EQ(GetModuleHandleW(L"wininet.dll"), nullptr);
}

// Builds of the library that lack one function each: the attempt ends at the
// step that needs it and the name goes on as a (missing) local file, or the
// stream opens and only the operation that needs the function fails or is
// done another way.
TEST(ScriptedUrlMissing, MissingFunctionEndsTheStepThatNeedsIt) {
    const std::vector<uint8_t> content = Pattern(5000);
    // A failed open ends with the release of the offline session, where the
    // library lets it be closed.
    const std::vector<std::string> untilOffline = {CombineLine(L"", HTTP_URL, HTTP_URL), OfflineSessionLine("s1")};
    struct Case {
        const char* id;
        const wchar_t* missing;
        std::wstring url;
        bool cached;
        std::vector<std::string> log;  // the open, up to its result
        bool opens;
        int32_t read;                   // result of reading 100 bytes
        int32_t seekToEnd;              // result of a seek to the end
        int32_t handlesLeft;            // handles the library still holds after the close
        uint32_t status = 200;          // the server's answer
    };
    const std::vector<Case> cases = {
        {"combination", L"InternetCombineUrlW", HTTP_URL, true, {}, false, 0, 0, 0},
        {"sessions", L"InternetOpenW", HTTP_URL, true, {CombineLine(L"", HTTP_URL, HTTP_URL)}, false, 0, 0, 0},
        {"resources", L"InternetOpenUrlW", HTTP_URL, true, Join(untilOffline, {CloseLine("s1")}), false, 0, 0, 0},
        {"reading, to fill the cache", L"InternetReadFile", HTTP_URL, false,
         Join(untilOffline, {OpenUrlLine("s1", HTTP_URL, "0"), CloseLine("s1")}), false, 0, 0, 0},
        {"closing, to fill the cache: the offline session cannot be closed either", L"InternetCloseHandle",
         HTTP_URL, false, Join(untilOffline, {OpenUrlLine("s1", HTTP_URL, "0")}), false, 0, 0, 1},
        {"reading a cached resource", L"InternetReadFile", HTTP_URL, true,
         Join(untilOffline, {OpenUrlLine("s1", HTTP_URL, "r1"), StatusLine("r1", 200)}), true, -1, 5000, 0},
        {"positioning an http resource, which reads instead", L"InternetSetFilePointer", HTTP_URL, true,
         Join(untilOffline, {OpenUrlLine("s1", HTTP_URL, "r1"), StatusLine("r1", 200)}), true, 100, 5000, 0},
        {"querying the answer: one that cannot be read is taken as the document", L"HttpQueryInfoW", HTTP_URL,
         true, Join(untilOffline, {OpenUrlLine("s1", HTTP_URL, "r1")}), true, 100, 5000, 0, 404},
        {"positioning an ftp resource, which reads instead", L"InternetSetFilePointer", FTP_URL, true,
         {CombineLine(L"", FTP_URL, FTP_URL), OfflineSessionLine("s1"), OpenUrlLine("s1", FTP_URL, "r1")}, true,
         100, 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScriptedWinInet net(ProgramFolder() + L"without_" + c.missing + L"\\wininet.dll");
        ASSERT_TRUE(net.Ready());
        ASSERT_EQ(GetModuleHandleW(L"wininet.dll"), net.Module());
        net.Reset();
        net.Serve(c.url, content);
        if (c.cached) net.Cache(c.url, content);
        net.Status(c.url, c.status);

        int32_t handle = StreamOpenW(c.url.c_str(), 0, 0, nullptr, 0);
        EXPECT_EQ(net.Log(), c.log);
        if (!c.opens) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            EXPECT_EQ(net.OpenHandles(), c.handlesLeft);
            continue;
        }
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamOfHandle(handle)->inetLibrary, net.Module());
        uint8_t got[100];
        EXPECT_EQ(StreamRead(handle, got, 100), c.read);
        EXPECT_EQ(StreamSeek(handle, 0, 2), c.seekToEnd);
        EXPECT_EQ(StreamClose(handle), 0);
        EXPECT_EQ(net.OpenHandles(), c.handlesLeft);
    }
}

}  // namespace
