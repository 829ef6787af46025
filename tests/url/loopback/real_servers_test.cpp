// The driver, loaded as a host loads it, against Debian's nginx (http, and
// https with a private CA that the prefix trusts) and vsftpd, started by
// serve_real.sh; requests and bytes come from the servers' own logs. https
// that is not to be trusted is refused with the library's own code as the
// last error, and nothing asked over TLS goes on in the clear.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "loopback_fixture.h"

namespace {

using namespace loopback;

class RealServers : public Loopback {
protected:
    void SetUp() override {
        Loopback::SetUp();
        httpsRoot_ = Environment(L"KIV_HTTPS_ROOT");
        ASSERT_FALSE(httpsRoot_.empty()) << "run under serve_real.sh";
    }

    // The requests nginx logged since `before` whose path is `path`.
    static std::vector<Request> RequestsFor(size_t before, const std::string& path) {
        std::vector<Request> found;
        for (const Request& r : Since(HttpRequests(), before)) {
            if (r.path == path) found.push_back(r);
        }
        return found;
    }

    std::wstring httpsRoot_;
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// What Wine's library itself says of a URL: 0 when it opens, else its
// last error.
DWORD LibraryVerdict(const std::wstring& url) {
    HINTERNET session = InternetOpenW(L"loopback test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) return GetLastError();
    HINTERNET resource =
        InternetOpenUrlW(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    const DWORD verdict = resource != nullptr ? 0 : GetLastError();
    if (resource != nullptr) InternetCloseHandle(resource);
    InternetCloseHandle(session);
    return verdict;
}

// Each document reads whole, byte for byte, over http and https from nginx
// (its first block, then its rest) and over passive ftp from vsftpd (one
// transfer), each byte once; over ftp, opened again unchanged, in none.
TEST_F(RealServers, DocumentsReadWholeOnce) {
    struct Case {
        const char* id;
        std::wstring root;
        const wchar_t* file;
    };
    const std::vector<Case> cases = {
        {"nginx, http, small page", httpRoot_, L"small.jbg"},
        {"nginx, http, large page", httpRoot_, L"large.jbg"},
        {"nginx, https, small page", httpsRoot_, L"small.jbg"},
        {"nginx, https, large page", httpsRoot_, L"large.jbg"},
        {"vsftpd, small page", ftpRoot_, L"small.jbg"},
        {"vsftpd, large page", ftpRoot_, L"large.jbg"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<uint8_t> file = ReadWholeFile(served_ + c.file);
        ASSERT_GT(file.size(), 20u);
        const bool ftp = c.root == ftpRoot_;
        // Over http, a URL of its own, so that the cache starts without it.
        const std::wstring query = ftp ? L"" : L"?real=" + std::to_wstring(++serial);
        const std::string path = "/" + Narrow(c.file);
        // Over ftp, not served from an entry that an earlier run left.
        if (ftp) (void)DeleteUrlCacheEntryW((c.root + c.file).c_str());
        const size_t before = ftp ? XferlogTransfers(path).size() : HttpRequests().size();
        const size_t commands = FtpCommands().size();
        if (instance_ == nullptr) {
            ASSERT_EQ(D().New(&instance_), 0);
        }
        const DWORD start = GetTickCount();
        ASSERT_EQ(OpenDocument(c.root + c.file + query), 0) << "last error " << GetLastError();
        JBIGPage* page = OpenPage(file);
        ASSERT_NE(page, nullptr);
        std::vector<uint8_t> got(file.size());
        EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())), static_cast<int32_t>(file.size()));
        EXPECT_TRUE(got == file) << "the bytes read differ from the served file";
        CloseAll(page);
        std::printf("%s: %zu bytes in %lu ms\n", c.id, file.size(), static_cast<unsigned long>(GetTickCount() - start));
        if (ftp) {
            std::vector<int64_t> transfers;
            for (int wait = 0; wait < 50 && transfers.empty(); ++wait) {
                transfers = Since(XferlogTransfers(path), before);
                if (transfers.empty()) Sleep(100);
            }
            ASSERT_EQ(transfers.size(), 1u);
            EXPECT_EQ(transfers[0], static_cast<int64_t>(file.size()));
            const std::vector<std::string> sent = Since(FtpCommands(), commands);
            EXPECT_NE(std::find_if(sent.begin(), sent.end(),
                                   [](const std::string& s) { return s == "PASV" || s == "EPSV"; }),
                      sent.end())
                << "no passive transfer";
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "PORT") + std::count(sent.begin(), sent.end(), "EPRT"), 0)
                << "an active transfer";
            const size_t again = XferlogTransfers(path).size();
            ASSERT_EQ(D().New(&instance_), 0);
            ASSERT_EQ(OpenDocument(c.root + c.file), 0);
            page = OpenPage(file);
            ASSERT_NE(page, nullptr);
            std::fill(got.begin(), got.end(), 0);
            EXPECT_EQ(D().PageRead(page, got.data(), static_cast<uint32_t>(got.size())),
                      static_cast<int32_t>(file.size()));
            EXPECT_TRUE(got == file) << "the bytes served again differ from the served file";
            CloseAll(page);
            // Nothing is to come; the wait only gives a wrong transfer time to show.
            Sleep(500);
            EXPECT_TRUE(Since(XferlogTransfers(path), again).empty()) << "an unchanged document was transferred again";
            (void)DeleteUrlCacheEntryW((c.root + c.file).c_str());
        } else {
            // The first block, then the rest of a larger document.
            const std::vector<Request> requests = RequestsFor(before, path + Narrow(query));
            const int64_t size = static_cast<int64_t>(file.size());
            ASSERT_EQ(requests.size(), size <= URL_FIRST_BLOCK ? 1u : 2u);
            EXPECT_EQ(requests[0].bytes, std::min<int64_t>(size, URL_FIRST_BLOCK));
            int64_t bytes = 0;
            for (const Request& r : requests) {
                EXPECT_EQ(r.status, 206);
                bytes += r.bytes;
            }
            EXPECT_EQ(bytes, size);
        }
    }
}

// An https server whose certificate comes from a CA that the prefix does
// not trust, or names another host, is refused: the open fails, the last
// error is the library's own code for the refusal (the one it gives when
// asked directly), the request never reaches the server, and nothing is
// cached.
TEST_F(RealServers, UntrustedHttpsIsRefusedWithTheLibrarysCode) {
    struct Case {
        const char* id;
        const wchar_t* root;  // the environment variable of the server
    };
    const Case cases[] = {
        {"a certificate from a CA that is not trusted", L"KIV_HTTPS_UNTRUSTED_ROOT"},
        {"a certificate for another host name", L"KIV_HTTPS_OTHER_NAME_ROOT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::wstring url = Environment(c.root) + L"small.jbg";
        const DWORD expected = LibraryVerdict(url);
        std::printf("%s: the library refuses with %lu\n", c.id, static_cast<unsigned long>(expected));
        EXPECT_GE(expected, static_cast<DWORD>(INTERNET_ERROR_BASE));
        EXPECT_LE(expected, static_cast<DWORD>(INTERNET_ERROR_LAST));
        const size_t before = HttpRequests().size();
        EXPECT_EQ(OpenDocument(url), ERR_OPEN_FAILED);
        EXPECT_EQ(GetLastError(), expected);
        EXPECT_EQ(D().Error(instance_), ERR_OPEN_FAILED);
        EXPECT_TRUE(Since(HttpRequests(), before).empty()) << "a request went past the refused certificate";
        EXPECT_EQ(CacheFileOf(url), L"");
    }
}

// A redirect from https to http is not followed: the open fails with the
// redirect's status as the last error, and the http server sees nothing.
TEST_F(RealServers, HttpsRedirectToHttpIsRefused) {
    const std::wstring url = httpsRoot_ + L"to-http/small.jbg";
    const size_t before = HttpRequests().size();
    EXPECT_EQ(OpenDocument(url), ERR_OPEN_FAILED);
    EXPECT_EQ(GetLastError(), URL_STATUS_LAST_ERROR_BASE + 302);
    const std::vector<Request> requests = Since(HttpRequests(), before);
    ASSERT_EQ(requests.size(), 1u) << "the redirect was followed";
    EXPECT_EQ(requests[0].path, "/to-http/small.jbg");
    EXPECT_EQ(requests[0].status, 302);
}

}  // namespace
