// Servers that misbehave as real servers and networks do, met through
// Wine's own Internet library: bodies that end early, receives that fail,
// answers that were not asked for, redirects without end, documents that
// change, cache files that change or go underneath the stream. What the
// driver hands out is the document's bytes or a code, and the servers' own
// logs show what crossed the network. The servers come from
// serve_loopback.sh (counting_http.py names the ways of answering).
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "loopback_fixture.h"

namespace {

using namespace loopback;

class Faults : public Loopback {
protected:
    // Reads the document whole through the page and closes everything.
    void ReadPageWhole(const std::wstring& url, const std::vector<uint8_t>& document) {
        if (instance_ == nullptr) {
            ASSERT_EQ(D().New(&instance_), 0);
        }
        ASSERT_EQ(OpenDocument(url), 0);
        JBIGPage* page = OpenPage(document);
        ASSERT_NE(page, nullptr);
        std::vector<uint8_t> got(document.size());
        EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())),
                  static_cast<int32_t>(got.size()));
        EXPECT_TRUE(got == document) << "the page's bytes differ from the served document";
        CloseAll(page);
    }
};

// The files below a folder and its subfolders.
int CountFiles(const std::wstring& folder) {
    int count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            count += CountFiles(folder + L"\\" + name);
        } else {
            ++count;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// The file most recently written whose name matches the pattern in any
// folder of the cache; empty when none does.
std::wstring NewestFileNamed(const std::wstring& cache, const wchar_t* pattern) {
    std::wstring newest;
    FILETIME newestTime = {};
    WIN32_FIND_DATAW folder;
    HANDLE folders = FindFirstFileW((cache + L"\\*").c_str(), &folder);
    if (folders == INVALID_HANDLE_VALUE) return newest;
    do {
        if ((folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || folder.cFileName[0] == L'.') continue;
        const std::wstring inside = cache + L"\\" + folder.cFileName + L"\\";
        WIN32_FIND_DATAW found;
        HANDLE files = FindFirstFileW((inside + pattern).c_str(), &found);
        if (files == INVALID_HANDLE_VALUE) continue;
        do {
            if (CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
                newestTime = found.ftLastWriteTime;
                newest = inside + found.cFileName;
            }
        } while (FindNextFileW(files, &found));
        FindClose(files);
    } while (FindNextFileW(folders, &folder));
    FindClose(folders);
    return newest;
}

// A body that did not arrive whole (the server closed early, reset the
// connection, or ended a chunked body before its last chunk) is never
// kept: the next open asks the server afresh, with no condition, and meets
// the same cut. Wine's library ends a chunked body cut before its last
// chunk as if it were whole (a read of 0 bytes), and keeps it in its cache
// with the answer's headers, which give no length to check it against. A cache entry whose file no longer holds the length its
// answer announced is not served either: the document is read through.
TEST_F(Faults, IncompleteBodyIsNeverServedFromTheCache) {
    constexpr size_t SIZE = 4u << 20;
    const std::vector<uint8_t> document = WriteDocument(L"cut.jbg", SIZE);
    struct Case {
        const char* id;
        const wchar_t* path;  // below the http root
        bool length;          // the answer gives its length, so the page read knows that it came short
    };
    const Case cases[] = {
        {"closed after half the body", L"cut/cut.jbg", true},
        {"reset after half the body", L"reset/cut.jbg", true},
        {"chunked, closed before the last chunk", L"chunkcut/cut.jbg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::wstring url = httpRoot_ + c.path;
        for (int open = 1; open <= 2; ++open) {
            SCOPED_TRACE(open == 1 ? "first open" : "second open");
            if (instance_ == nullptr) {
                ASSERT_EQ(D().New(&instance_), 0);
            }
            const size_t before = HttpRequests().size();
            ASSERT_EQ(OpenDocument(url), 0);
            JBIGPage* page = OpenPage(document);
            ASSERT_NE(page, nullptr);
            std::vector<uint8_t> got(SIZE);
            const int32_t read = D().PageRead(page, got.data(), static_cast<uint32_t>(SIZE));
            EXPECT_NE(read, static_cast<int32_t>(SIZE));
            if (c.length) {
                EXPECT_LT(read, 0);
            }
            CloseAll(page);
            EXPECT_EQ(CacheFileOf(url), L"") << "the cache keeps the body that came short";
            // The server cuts the first block's answer, or, where it
            // answers a range with the whole, the document: half came.
            const std::vector<Request> requests = Since(HttpRequests(), before);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_FALSE(requests[0].conditional);
            EXPECT_EQ(requests[0].status, c.length ? 206 : 200);
            EXPECT_EQ(requests[0].bytes, static_cast<int64_t>(c.length ? URL_FIRST_BLOCK / 2 : SIZE / 2));
        }
    }

    SCOPED_TRACE("the cache entry's file cut to half underneath");
    const std::wstring url = httpRoot_ + L"cut.jbg?entry-cut";
    ReadPageWhole(url, document);
    const std::wstring cached = CacheFileOf(url);
    ASSERT_NE(cached, L"");
    HANDLE file = CreateFileW(cached.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_NE(SetFilePointer(file, static_cast<LONG>(SIZE / 2), nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    const size_t before = HttpRequests().size();
    ReadPageWhole(url, document);
    // Read through, unconditionally: the first block and the rest.
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), 2u);
    for (const Request& r : requests) {
        EXPECT_FALSE(r.conditional);
        EXPECT_EQ(r.status, 206);
    }
    EXPECT_EQ(BodyBytes(requests), static_cast<int64_t>(SIZE));
    (void)DeleteUrlCacheEntryW(url.c_str());
}

// Once a receive failed (the connection reset, or no byte came within the
// wait bound), every read past what arrived fails, never giving the end
// before the size; what did arrive is served again after a rewind. The
// stall waits out the bound once.
TEST_F(Faults, AfterAFailedReceiveReadsFailUpToTheSize) {
    constexpr size_t SIZE = 200000;
    const std::vector<uint8_t> document = WriteDocument(L"failed.jbg", SIZE);
    struct Case {
        const char* id;
        const wchar_t* path;
        size_t sent;  // body bytes the server sends before the failure
    };
    const Case cases[] = {
        {"reset after half the body", L"reset/failed.jbg", SIZE / 2},
        {"stalled after 10000 bytes", L"stallbody/failed.jbg", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const DWORD start = GetTickCount();
        const IOFuncs io = Streams();
        const int32_t handle = OpenStream(io, httpRoot_ + c.path);
        ASSERT_GT(handle, 0);
        const Reading first = ReadOn(io, handle, SIZE);
        EXPECT_TRUE(StartOf(first.bytes, document)) << "bytes other than the document's";
        EXPECT_LE(first.bytes.size(), c.sent);
        EXPECT_LT(first.last, 0) << "the read past what arrived gave the end, at " << first.bytes.size();
        uint8_t byte = 0;
        EXPECT_LT(io.Read(handle, &byte, 1), 0) << "a later read gave the end";
        EXPECT_EQ(io.Seek(handle, 0, SEEK_FROM_START), 0);
        const Reading again = ReadOn(io, handle, SIZE);
        EXPECT_TRUE(again.bytes == first.bytes) << "after the rewind: " << again.bytes.size() << " bytes, first "
                                                << first.bytes.size();
        EXPECT_LT(again.last, 0) << "after the rewind, the read past what arrived gave the end";
        EXPECT_EQ(io.Close(handle), 0);
        std::printf("%s: %zu bytes arrived, the stream ended after %lu ms\n", c.id, first.bytes.size(),
                    static_cast<unsigned long>(GetTickCount() - start));
    }
}

// The library's cached copy goes between the stream's look at the cache
// and its conditional request (the server removes it before it answers
// 304): the document is read through, whole.
TEST_F(Faults, CacheFileGoneBeforeThe304IsReadThrough) {
    const std::vector<uint8_t> document = WriteDocument(L"vanish.jbg", 100000);
    const std::wstring url = httpRoot_ + L"vanish/vanish.jbg";
    ReadPageWhole(url, document);
    const std::string cached = UnixPathOf(CacheFileOf(url));
    ASSERT_NE(cached, "");
    std::ofstream(ServedPath(L"vanish.order").c_str()) << cached << "\n";
    const size_t before = HttpRequests().size();
    ReadPageWhole(url, document);
    EXPECT_EQ(GetFileAttributesW(ServedPath(L"vanish.order").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the server did not remove the cached copy";
    // The 304, then the first block and the rest, unconditionally.
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].status, 304);
    for (size_t n = 1; n < requests.size(); ++n) {
        EXPECT_EQ(requests[n].status, 206);
        EXPECT_FALSE(requests[n].conditional);
    }
    EXPECT_EQ(BodyBytes(requests), static_cast<int64_t>(document.size()));
    (void)DeleteUrlCacheEntryW(url.c_str());
}

// Opens that the server answers 304 leave the library's cache folder as
// they found it.
TEST_F(Faults, ConditionalOpensLeaveNoFileInTheCache) {
    constexpr int OPENS = 500;
    const std::vector<uint8_t> document = WriteDocument(L"conditional.jbg", 30000);
    const std::wstring url = httpRoot_ + L"conditional.jbg";
    ReadPageWhole(url, document);
    const std::wstring cached = CacheFileOf(url);
    ASSERT_NE(cached, L"");
    // The entry's file sits in one of the cache's subfolders; the library
    // may put a new file in any of them.
    const std::wstring cache = FolderOf(FolderOf(cached));
    ASSERT_EQ(D().New(&instance_), 0);
    const IOFuncs io = Streams();
    const int files = CountFiles(cache);
    const size_t before = HttpRequests().size();
    const DWORD start = GetTickCount();
    for (int open = 0; open < OPENS; ++open) {
        const int32_t handle = OpenStream(io, url);
        ASSERT_GT(handle, 0) << "open " << open;
        EXPECT_EQ(io.Close(handle), 0);
    }
    std::printf("%d conditional opens in %lu ms, %d files in the cache before, %d after\n", OPENS,
                static_cast<unsigned long>(GetTickCount() - start), files, CountFiles(cache));
    EXPECT_EQ(CountFiles(cache), files);
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), static_cast<size_t>(OPENS));
    for (const Request& r : requests) {
        EXPECT_EQ(r.status, 304);
        EXPECT_EQ(r.bytes, 0);
    }
    (void)DeleteUrlCacheEntryW(url.c_str());
}

// A plain GET answered 206 with the document from offset 1000 (Content-Range
// bytes 1000-199999/200000) does not bring the document from its start:
// the open fails, the status as the last error, and nothing is kept.
TEST_F(Faults, UnaskedPartialAnswerIsRefused) {
    constexpr size_t SIZE = 200000;
    const std::vector<uint8_t> document = WriteDocument(L"partial.jbg", SIZE);
    const std::wstring url = httpRoot_ + L"partial/partial.jbg";
    const IOFuncs io = Streams();
    const size_t before = HttpRequests().size();
    const int32_t handle = OpenStream(io, url);
    const DWORD error = GetLastError();
    if (handle > 0) {
        const Reading reading = ReadOn(io, handle, SIZE);
        EXPECT_TRUE(StartOf(reading.bytes, document))
            << "the stream serves other bytes than the document's from offset 0";
        EXPECT_EQ(io.Seek(handle, 0, SEEK_FROM_END), static_cast<int32_t>(SIZE));
        EXPECT_EQ(io.Close(handle), 0);
    }
    EXPECT_EQ(handle, ERR_OPEN_FAILED);
    EXPECT_EQ(error, URL_STATUS_LAST_ERROR_BASE + 206);
    EXPECT_EQ(CacheFileOf(url), L"");
    EXPECT_EQ(Since(HttpRequests(), before).size(), 1u);
}

// A server that redirects for ever is followed URL_MOST_REDIRECTS times: the
// open fails with the last status as the last error, and the server sees
// the first request and one for each redirect followed (the server itself
// gives up with 404 after 100 hops, so that a client without a bound ends
// too).
TEST_F(Faults, RedirectLoopEndsAfterABoundedCount) {
    const IOFuncs io = Streams();
    const size_t before = HttpRequests().size();
    const int32_t handle = OpenStream(io, httpRoot_ + L"loop/small.jbg");
    const DWORD error = GetLastError();
    if (handle > 0) {
        EXPECT_EQ(io.Close(handle), 0);
    }
    EXPECT_EQ(handle, ERR_OPEN_FAILED);
    EXPECT_EQ(error, URL_STATUS_LAST_ERROR_BASE + 302);
    const size_t requests = Since(HttpRequests(), before).size();
    std::printf("redirect loop: %zu requests\n", requests);
    EXPECT_EQ(requests, URL_MOST_REDIRECTS + 1);
}

// A document the server gives without ETag or Last-Modified cannot be asked
// about: each open reads its first block, then the whole document once
// more from its start, taken only if it begins with that block (no rest
// can be asked for of that version alone), and a rewind serves what the
// stream read, even after the document changed on the server; no stream
// gives bytes of two versions.
TEST_F(Faults, DocumentWithoutValidatorIsReadOncePerOpen) {
    const std::wstring url = httpRoot_ + L"novalidator/plain.jbg";
    struct Case {
        const char* id;
        size_t size;      // of the version written before the open; 0: the document stays
        uint8_t version;
    };
    const Case cases[] = {
        {"first open", 150000, 0},
        {"second open, unchanged", 0, 0},
        {"third open, changed", 170000, 1},
    };
    ASSERT_EQ(D().New(&instance_), 0);
    const IOFuncs io = Streams();
    std::vector<uint8_t> document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.size != 0) document = WriteDocument(L"plain.jbg", c.size, c.version);
        const size_t before = HttpRequests().size();
        const int32_t handle = OpenStream(io, url);
        ASSERT_GT(handle, 0);
        EXPECT_TRUE(ReadOn(io, handle, SIZE_MAX).bytes == document);
        EXPECT_EQ(io.Seek(handle, 0, SEEK_FROM_START), 0);
        EXPECT_TRUE(ReadOn(io, handle, SIZE_MAX).bytes == document) << "read again after the rewind";
        EXPECT_EQ(io.Close(handle), 0);
        const std::vector<Request> requests = Since(HttpRequests(), before);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].status, 206);
        EXPECT_EQ(requests[0].bytes, static_cast<int64_t>(URL_FIRST_BLOCK));
        EXPECT_EQ(requests[1].status, 200);
        EXPECT_EQ(requests[1].bytes, static_cast<int64_t>(document.size()));
    }

    SCOPED_TRACE("changed while the stream reads it");
    const size_t before = HttpRequests().size();
    const int32_t handle = OpenStream(io, url);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(ReadOn(io, handle, 100, 100).bytes == std::vector<uint8_t>(document.begin(), document.begin() + 100));
    (void)WriteDocument(L"plain.jbg", 190000, 2);
    EXPECT_EQ(io.Seek(handle, 0, SEEK_FROM_START), 0);
    const Reading again = ReadOn(io, handle, SIZE_MAX);
    EXPECT_TRUE(StartOf(again.bytes, document)) << "bytes of another version";
    EXPECT_TRUE(again.bytes == document || again.last < 0) << again.bytes.size() << " bytes, then the end";
    EXPECT_EQ(io.Close(handle), 0);
    EXPECT_LE(Since(HttpRequests(), before).size(), 2u);
}

// The library's file of an ftp body that the stream read past its own kept
// start is changed underneath (overwritten with zeros of the same size):
// a rewind gives the document's bytes or a code, never other bytes.
TEST_F(Faults, LibraryFileChangedUnderneathIsNotServed) {
    constexpr size_t SIZE = 300000;
    const std::vector<uint8_t> document = WriteDocument(L"underneath.jbg", SIZE);
    // The cache's folders, from an entry of an http document.
    const std::wstring anyUrl = httpRoot_ + L"small.jbg?underneath";
    ReadPageWhole(anyUrl, ReadWholeFile(served_ + L"small.jbg"));
    const std::wstring cache = FolderOf(FolderOf(CacheFileOf(anyUrl)));
    (void)DeleteUrlCacheEntryW(anyUrl.c_str());
    const std::wstring url = ftpRoot_ + L"underneath.jbg";
    const IOFuncs io = Streams();
    const int32_t handle = OpenStream(io, url);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(ReadOn(io, handle, SIZE).bytes == document);
    const std::wstring cached = NewestFileNamed(cache, L"underneath*");
    ASSERT_NE(cached, L"");
    HANDLE file = CreateFileW(cached.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> zeros(SIZE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, zeros.data(), static_cast<DWORD>(SIZE), &written, nullptr));
    CloseHandle(file);
    for (int rewind = 1; rewind <= 2; ++rewind) {
        SCOPED_TRACE("rewind " + std::to_string(rewind));
        EXPECT_EQ(io.Seek(handle, 0, SEEK_FROM_START), 0);
        const Reading again = ReadOn(io, handle, SIZE);
        EXPECT_TRUE(StartOf(again.bytes, document)) << "bytes that are not the document's";
        EXPECT_TRUE(again.bytes.size() == SIZE || again.last < 0) << again.bytes.size() << " bytes, then the end";
    }
    EXPECT_EQ(io.Close(handle), 0);
}

// The library speaks passive ftp, which passes a client's NAT or firewall:
// the server's log of commands shows PASV or EPSV and never PORT or EPRT.
TEST_F(Faults, FtpAsksInPassiveMode) {
    const std::vector<uint8_t> file = ReadWholeFile(served_ + L"small.jbg");
    const size_t commands = FtpCommands().size();
    const size_t transfers = FtpTransfers("/small.jbg").size();
    ReadPageWhole(ftpRoot_ + L"small.jbg", file);
    ASSERT_EQ(FtpTransfersSince("/small.jbg", transfers).size(), 1u);
    const std::vector<std::string> sent = Since(FtpCommands(), commands);
    auto count = [&](const char* command) { return std::count(sent.begin(), sent.end(), command); };
    EXPECT_GE(count("PASV") + count("EPSV"), 1) << "no passive transfer";
    EXPECT_EQ(count("PORT") + count("EPRT"), 0) << "an active transfer";
}

// A URL's credentials go to the server they were written for and no
// further: that server asks for them (401), takes them and redirects (302)
// to another host (localhost, another port), which gets none.
TEST_F(Faults, CredentialsGoOnlyToTheHostTheyWereWrittenFor) {
    const std::vector<uint8_t> file = ReadWholeFile(served_ + L"small.jbg");
    const std::wstring other = Environment(L"KIV_OTHER_HTTP_ROOT");
    ASSERT_EQ(other.rfind(L"http://localhost:", 0), 0u);
    const std::wstring otherPort = other.substr(17, other.size() - 18);
    const std::wstring scheme = L"http://";
    const std::wstring url = scheme + L"alice:s3cret@" + httpRoot_.substr(scheme.size()) +
                             L"authredirect/small.jbg?to=" + otherPort;
    const size_t before = HttpRequests().size();
    const size_t otherBefore = HttpRequests(L"KIV_OTHER_HTTP_LOG").size();
    ReadPageWhole(url, file);
    const std::vector<Request> asked = Since(HttpRequests(), before);
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().authorized);
    EXPECT_EQ(asked.back().status, 302);
    const std::vector<Request> redirected = Since(HttpRequests(L"KIV_OTHER_HTTP_LOG"), otherBefore);
    ASSERT_FALSE(redirected.empty());
    for (const Request& r : redirected) {
        EXPECT_FALSE(r.authorized) << "the other host got the credentials, at " << r.path;
    }
    EXPECT_EQ(redirected.back().status, 200);
}

}  // namespace
