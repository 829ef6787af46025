// The driver, loaded as a host loads it, reading documents from real http
// and ftp servers on 127.0.0.1 through Wine's own Internet library. The
// servers and the folder they serve come from serve_loopback.sh.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../../driver/entry_points.h"
#include "../../../hosting/result_codes.h"
#include "loopback_fixture.h"

namespace {

using namespace loopback;

// Wine's library hands out a transfer in the pieces that have arrived, and
// it cannot position an http resource, which the stream then positions by
// reading, as it does an ftp one: the size is learnt by reading to the end.
// Over both, the document reads whole, in one buffer or in many.
TEST_F(Loopback, DocumentReadsWholeAndByteForByte) {
    struct Page {
        const char* id;
        const wchar_t* file;
        uint32_t buffer;  // bytes asked of each page read; 0: the whole file at once
    };
    const std::vector<Page> pages = {
        {"small page, one read", L"small.jbg", 0},
        {"large page, one read", L"large.jbg", 0},
        {"large page, reads of 32768", L"large.jbg", 32768},
        {"large page, reads of 1000", L"large.jbg", 1000},
        {"page with resolution layers, reads of 7", L"docs\\relative.jbg", 7},
    };
    struct Case {
        std::string id;
        std::wstring url;
        const Page* page;
    };
    std::vector<Case> cases;
    for (const auto& [scheme, root] : {std::pair{"ftp", ftpRoot_}, std::pair{"http", httpRoot_}}) {
        for (const Page& page : pages) {
            std::wstring url = root + page.file;
            for (wchar_t& ch : url) {
                if (ch == L'\\') ch = L'/';
            }
            cases.push_back({std::string(scheme) + ", " + page.id, url, &page});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (instance_ == nullptr) {
            ASSERT_EQ(D().New(&instance_), 0);
        }
        const std::vector<uint8_t> file = ReadWholeFile(served_ + c.page->file);
        ASSERT_GT(file.size(), 20u);

        ASSERT_EQ(OpenDocument(c.url), 0);
        EXPECT_EQ(instance_->fileSize, static_cast<int32_t>(file.size()));
        EXPECT_EQ(D().DocPageCount(instance_), 1);
        JBIGPage* page = OpenPage(file);
        ASSERT_NE(page, nullptr);
        uint32_t buffer = c.page->buffer != 0 ? c.page->buffer : static_cast<uint32_t>(file.size());
        std::vector<uint8_t> got;
        std::vector<uint8_t> piece(buffer);
        for (;;) {
            int32_t read = D().PageRead(page, piece.data(), buffer);
            if (read < 0) break;
            got.insert(got.end(), piece.begin(), piece.begin() + read);
        }
        EXPECT_EQ(D().Error(instance_), ERR_END_OF_DATA);
        EXPECT_EQ(got.size(), file.size());
        EXPECT_TRUE(got == file) << "the bytes read differ from the served file";
        CloseAll(page);
    }
}

TEST_F(Loopback, MissingFtpResourceFailsToOpen) {
    EXPECT_EQ(OpenDocument(ftpRoot_ + L"absent.jbg"), ERR_OPEN_FAILED);
    EXPECT_EQ(D().Error(instance_), ERR_OPEN_FAILED);
}

// The server's answer to a name it does not hold is a page about that,
// which is not the document: the name is no URL that opened, no local file
// of that name exists, and the open fails as for a missing file, the
// server's status in the thread's last error.
TEST_F(Loopback, MissingHttpResourceIsNoDocument) {
    const size_t before = HttpRequests().size();
    EXPECT_EQ(OpenDocument(httpRoot_ + L"nothere.jbg"), ERR_OPEN_FAILED);
    EXPECT_EQ(GetLastError(), URL_STATUS_LAST_ERROR_BASE + 404);
    EXPECT_EQ(D().Error(instance_), ERR_OPEN_FAILED);
    EXPECT_LT(instance_->stream, 0);
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/nothere.jbg");
    EXPECT_EQ(requests[0].status, 404);
}

TEST_F(Loopback, RelativeNameReachesTheServerUnderTheCombinedUrl) {
    const std::vector<uint8_t> file = ReadWholeFile(served_ + L"docs\\relative.jbg");
    ASSERT_GT(file.size(), 20u);
    const std::wstring base = httpRoot_ + L"docs/";
    const size_t before = HttpRequests().size();
    ASSERT_EQ(OpenDocument(L"relative.jbg", base.c_str()), 0);
    JBIGPage* page = OpenPage(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(D().PageClose(page), 0);
    EXPECT_EQ(D().DocClose(instance_), 0);
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/docs/relative.jbg");
}

// What each way of using a remote document costs, from the servers' own
// logs: its first block, and for a whole read the rest, each byte once;
// for a second open of a document that the first read whole into the
// cache, its body not at all (one larger than the block that was only
// described is not in the cache). A body of no announced length
// is never known whole, so it is never served from the cache: each open
// reads it once. Every case has a URL of its own
// (a query the server ignores), so that the cache starts without it.
TEST_F(Loopback, EachByteCrossesTheNetworkOnce) {
    enum class Use { DESCRIBE, READ_WHOLE };
    struct Case {
        const char* id;
        const wchar_t* path;  // below the http root
        const char* file;     // the served file
        Use use;
        bool validated;       // a second open asks only whether it changed
        bool ranged;          // the server answers ranges
    };
    const std::vector<Case> cases = {
        {"open, page tags, close", L"large.jbg", "large.jbg", Use::DESCRIBE, false, true},
        {"open, whole page data, close", L"large.jbg", "large.jbg", Use::READ_WHOLE, true, true},
        {"no length: open, page tags, close", L"nolength/large.jbg", "large.jbg", Use::DESCRIBE, false, false},
        {"no length: open, whole page data, close", L"nolength/large.jbg", "large.jbg", Use::READ_WHOLE, false,
         false},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<uint8_t> file = ReadWholeFile(served_ + std::wstring(c.file, c.file + strlen(c.file)));
        const std::wstring url = httpRoot_ + c.path + L"?case=" + std::to_wstring(++serial);
        for (int open = 1; open <= (c.use == Use::READ_WHOLE ? 2 : 1); ++open) {
            SCOPED_TRACE(open == 1 ? "first open" : "second open, unchanged");
            if (instance_ == nullptr) {
                ASSERT_EQ(D().New(&instance_), 0);
            }
            const size_t before = HttpRequests().size();
            ASSERT_EQ(OpenDocument(url), 0);
            JBIGPage* page = OpenPage(file);
            ASSERT_NE(page, nullptr);
            if (c.use == Use::READ_WHOLE) {
                std::vector<uint8_t> got(file.size() + 1);
                EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())),
                          static_cast<int32_t>(file.size()));
                got.resize(file.size());
                EXPECT_TRUE(got == file);
            }
            CloseAll(page);

            // The first block, and for a whole read the rest: a describe
            // costs the block at most. A server without lengths answers
            // once with the whole document.
            const std::vector<Request> requests = Since(HttpRequests(), before);
            if (open == 1 || !c.validated) {
                const bool whole = c.use == Use::READ_WHOLE;
                ASSERT_EQ(requests.size(), c.ranged && whole ? 2u : 1u);
                for (const Request& r : requests) {
                    EXPECT_FALSE(r.conditional);
                    EXPECT_EQ(r.status, c.ranged ? 206 : 200);
                }
                const int64_t bytes = BodyBytes(requests);
                if (whole) {
                    EXPECT_EQ(bytes, static_cast<int64_t>(file.size()));
                } else {
                    EXPECT_LE(bytes, c.ranged ? static_cast<int64_t>(URL_FIRST_BLOCK) : static_cast<int64_t>(file.size()));
                }
            } else {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_TRUE(requests[0].conditional);
                EXPECT_EQ(requests[0].status, 304);
                EXPECT_EQ(requests[0].bytes, 0);
            }
        }
    }
}

// A page read again from its start, after part of it or all of it came,
// is served from what was kept: over http the stream keeps every byte it
// read; over ftp, past the start that the stream keeps itself, the body is
// read on to its end, once, and the rest comes from the library's own file
// of it.
TEST_F(Loopback, ReadingAgainFromTheStartTransfersNothingMore) {
    const std::vector<uint8_t> file = ReadWholeFile(served_ + L"large.jbg");
    ASSERT_GT(file.size(), 200000u);
    struct Case {
        const char* id;
        std::wstring url;
        uint32_t first;  // bytes read before the page starts over
    };
    const std::vector<Case> cases = {
        {"http, part read", httpRoot_ + L"large.jbg?again=1", 150000},
        {"http, all read", httpRoot_ + L"large.jbg?again=2", static_cast<uint32_t>(file.size())},
        {"http, no length, part read", httpRoot_ + L"nolength/large.jbg?again=3", 150000},
        {"ftp, part read", ftpRoot_ + L"large.jbg", 150000},
        {"ftp, all read", ftpRoot_ + L"large.jbg", static_cast<uint32_t>(file.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const bool ftp = c.url.rfind(L"ftp:", 0) == 0;
        // Not served from an entry that an earlier read left.
        if (ftp) (void)DeleteUrlCacheEntryW(c.url.c_str());
        const size_t before = ftp ? FtpTransfers("/large.jbg").size() : HttpRequests().size();
        ASSERT_EQ(D().New(&instance_), 0);
        ASSERT_EQ(OpenDocument(c.url), 0);
        JBIGPage* page = OpenPage(file);
        ASSERT_NE(page, nullptr);
        std::vector<uint8_t> got(file.size() + 1);
        EXPECT_EQ(D().PageRead(page, got.data(), c.first), static_cast<int32_t>(c.first));
        EXPECT_EQ(D().PageReset(page), 0);
        EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())),
                  static_cast<int32_t>(file.size()));
        got.resize(file.size());
        EXPECT_TRUE(got == file) << "the bytes read again differ from the served file";
        CloseAll(page);
        if (ftp) {
            const std::vector<int64_t> transfers = FtpTransfersSince("/large.jbg", before);
            ASSERT_EQ(transfers.size(), 1u);
            EXPECT_EQ(transfers[0], static_cast<int64_t>(file.size()));
        } else {
            const std::vector<Request> requests = Since(HttpRequests(), before);
            const bool ranged = c.url.find(L"nolength/") == std::wstring::npos;
            ASSERT_EQ(requests.size(), ranged ? 2u : 1u);
            EXPECT_EQ(BodyBytes(requests), static_cast<int64_t>(file.size()));
        }
    }
}

// Over ftp, as the server logs its transfers: a describe is one transfer
// cut short, far below the document; a whole read one transfer of it all,
// which the cache keeps with the size and time the server gave; an open
// that hears the same size and time again transfers nothing; a changed
// document is read whole in its new version.
TEST_F(Loopback, FtpTransfersAsTheServerLogsThem) {
    const std::wstring name = L"ftp_transfers.jbg";
    const std::string path = "/ftp_transfers.jbg";
    const std::wstring url = ftpRoot_ + name;
    // Opens the document, reads it whole or only its header, and closes it.
    auto use = [&](const std::vector<uint8_t>& expected, bool whole) {
        EXPECT_EQ(D().New(&instance_), 0);
        EXPECT_EQ(OpenDocument(url), 0);
        EXPECT_EQ(instance_->fileSize, static_cast<int32_t>(expected.size()));
        JBIGPage* page = OpenPage(expected);
        EXPECT_NE(page, nullptr);
        if (whole && page != nullptr) {
            std::vector<uint8_t> got(expected.size());
            EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())),
                      static_cast<int32_t>(got.size()));
            EXPECT_TRUE(got == expected);
        }
        CloseAll(page);
    };
    // The transfers of one use, as the server logs them.
    auto transfersOf = [&](const std::vector<uint8_t>& expected, bool whole) {
        const size_t before = FtpTransfers(path).size();
        use(expected, whole);
        return FtpTransfersSince(path, before);
    };
    (void)DeleteUrlCacheEntryW(url.c_str());
    const std::vector<uint8_t> first = WriteDocument(name, 32u << 20);
    {
        SCOPED_TRACE("described");
        const std::vector<int64_t> transfers = transfersOf(first, false);
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_LT(transfers[0], static_cast<int64_t>(first.size() / 2));
        EXPECT_EQ(CacheFileOf(url), L"") << "a part became the entry";
    }
    {
        SCOPED_TRACE("read whole");
        const std::vector<int64_t> transfers = transfersOf(first, true);
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0], static_cast<int64_t>(first.size()));
        EXPECT_NE(CacheFileOf(url), L"");
    }
    {
        SCOPED_TRACE("opened again, unchanged");
        const size_t before = FtpTransfers(path).size();
        use(first, true);
        // Nothing is to come; the wait only gives a wrong transfer time to show.
        Sleep(500);
        EXPECT_TRUE(Since(FtpTransfers(path), before).empty());
    }
    {
        // Another size, so that the change shows with no wait for the
        // file's time to move.
        SCOPED_TRACE("changed: the new version, whole");
        const std::vector<uint8_t> changed = WriteDocument(name, 200000, 1);
        const std::vector<int64_t> transfers = transfersOf(changed, true);
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0], static_cast<int64_t>(changed.size()));
    }
    (void)DeleteUrlCacheEntryW(url.c_str());
    DeleteFileW(ServedPath(name).c_str());
}

// A document that changed on the server since the cache took it is read
// whole in its new version, never mixed with the old one; a large document
// is described from its answer's length, without reading it through.
TEST_F(Loopback, ChangedAndLargeDocuments) {
    const std::vector<uint8_t> header = ReadWholeFile(served_ + L"large.jbg");
    ASSERT_GT(header.size(), 20u);
    const std::wstring name = L"written_here.jbg";
    auto write = [&](size_t size, uint8_t fill) {
        std::vector<uint8_t> bytes(size, fill);
        std::copy_n(header.begin(), 20, bytes.begin());
        std::ofstream((served_ + name).c_str(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    const std::wstring url = httpRoot_ + name;
    auto readWhole = [&](const std::vector<uint8_t>& expected) {
        ASSERT_EQ(D().New(&instance_), 0);
        const size_t before = HttpRequests().size();
        ASSERT_EQ(OpenDocument(url), 0);
        JBIGPage* page = OpenPage(expected);
        ASSERT_NE(page, nullptr);
        std::vector<uint8_t> got(expected.size());
        EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())),
                  static_cast<int32_t>(got.size()));
        EXPECT_TRUE(got == expected);
        CloseAll(page);
        // The first block and the rest; the second version's block is
        // the answer to the conditional request.
        const std::vector<Request> requests = Since(HttpRequests(), before);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(BodyBytes(requests), static_cast<int64_t>(expected.size()));
    };
    {
        SCOPED_TRACE("first version");
        readWhole(write(100000, 0x11));
    }
    {
        // Another size, so that the validator changes with no wait for the
        // file's time to move.
        SCOPED_TRACE("changed: the new version, whole");
        readWhole(write(120000, 0x22));
    }

    SCOPED_TRACE("50 MiB, described and closed");
    const std::vector<uint8_t> large = write(50u << 20, 0x33);
    const std::wstring largeUrl = url + L"?large";
    ASSERT_EQ(D().New(&instance_), 0);
    const size_t before = HttpRequests().size();
    ASSERT_EQ(OpenDocument(largeUrl), 0);
    EXPECT_EQ(instance_->fileSize, static_cast<int32_t>(large.size()));
    EXPECT_EQ(D().DocClose(instance_), 0);
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_LE(requests[0].bytes, static_cast<int64_t>(URL_FIRST_BLOCK));
    DeleteFileW((served_ + name).c_str());
    // Out of the prefix's cache, should the close have read it whole: the
    // library would later evict it at some other program's expense.
    (void)DeleteUrlCacheEntryW(largeUrl.c_str());
}

// A server that takes the request and never answers, or stops in the
// middle of the body, ends the open or the read with its code once the
// wait bound has passed; the stream is released all the same.
TEST_F(Loopback, StalledServerEndsTheWait) {
    const std::vector<uint8_t> file = ReadWholeFile(served_ + L"large.jbg");
    {
        SCOPED_TRACE("no answer");
        DWORD start = GetTickCount();
        EXPECT_EQ(OpenDocument(httpRoot_ + L"stall/large.jbg"), ERR_OPEN_FAILED);
        std::printf("no answer: the open ended after %lu ms\n", static_cast<unsigned long>(GetTickCount() - start));
    }
    {
        // The host has its header and tags and closes: the close waits for
        // none of the block that the server holds back.
        SCOPED_TRACE("described, then closed");
        ASSERT_EQ(OpenDocument(httpRoot_ + L"stallbody/large.jbg?described"), 0);
        JBIGPage* page = OpenPage(file);
        ASSERT_NE(page, nullptr);
        const DWORD closing = GetTickCount();
        CloseAll(page);
        const DWORD closed = GetTickCount() - closing;
        std::printf("described, then closed: the close took %lu ms\n", static_cast<unsigned long>(closed));
        EXPECT_LT(closed, URL_WAIT_MS / 2);
        ASSERT_EQ(D().New(&instance_), 0);
    }
    SCOPED_TRACE("the body stops halfway");
    DWORD start = GetTickCount();
    ASSERT_EQ(OpenDocument(httpRoot_ + L"stallbody/large.jbg"), 0);
    JBIGPage* page = OpenPage(file);
    ASSERT_NE(page, nullptr);
    std::vector<uint8_t> got(file.size());
    // Whether some bytes came before the stall is the library's affair: a
    // read gives what came, and the page read then says it came short.
    const int32_t read = D().PageRead(page, got.data(), static_cast<uint32_t>(got.size()));
    EXPECT_TRUE(read == -1 || read == ERR_SHORT_READ) << read;
    std::printf("body stopped: the open and the read ended after %lu ms\n",
                static_cast<unsigned long>(GetTickCount() - start));
    EXPECT_EQ(D().PageClose(page), 0);
    EXPECT_EQ(D().DocClose(instance_), 0);
}

}  // namespace
