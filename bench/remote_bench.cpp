// jbgremote: what a remote document costs over loopback http and ftp
// servers, from the servers' own logs, beside the least; and the time of a
// 50 MiB whole read through the driver beside the same bytes fetched by a
// plain InternetReadFile loop. Run under tests/url/loopback/serve_loopback.sh
// (scripts/bench.sh does); `jbgremote real` gives the rows of Debian's
// nginx and vsftpd instead (real_servers_bench.cpp). Exit status 1 when a
// row misses the least or a read gives wrong bytes; timings never decide it.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../hosting/server_log.h"
#include "../include/zorazuz.h"
#include "real_servers_bench.h"
#include "remote_host.h"

using namespace loopback;

namespace {

constexpr size_t kLargeSize = 50u << 20;
constexpr int kRounds = 15;                // odd: the median is one round's figure

class RemoteBench {
public:
    DriverLibrary driver;
    std::wstring httpRoot = Environment(L"KIV_HTTP_ROOT");
    std::wstring ftpRoot = Environment(L"KIV_FTP_ROOT");
    std::wstring served = FromUnixPath(Environment(L"KIV_SERVED")) + L"\\";
    bool failed = false;
    int serial = 0;

    int64_t Use(const std::wstring& url, ::Use use, const std::vector<uint8_t>* expected) {
        return UseDocument(driver, url, use, expected);
    }

    // One row: the requests and body bytes the server logged for the case,
    // beside the least. A server that answers ranges gives a describe the
    // first block alone, and a whole read the block and then the rest.
    void HttpRow(const char* id, const std::wstring& url, ::Use use, const std::vector<uint8_t>& file, bool second,
                 bool ranged) {
        const size_t before = HttpRequests().size();
        int64_t got = Use(url, use, &file);
        const std::vector<Request> requests = Since(HttpRequests(), before);
        const int64_t bytes = BodyBytes(requests);
        const int64_t size = static_cast<int64_t>(file.size());
        const double ratio = static_cast<double>(bytes) / static_cast<double>(size);
        size_t mostRequests = 1;
        bool bytesMet = false;
        char leastText[32];
        if (second) {
            bytesMet = bytes == 0;
            std::snprintf(leastText, sizeof leastText, "1, 0 body bytes");
        } else if (use == ::Use::READ_WHOLE) {
            mostRequests = ranged && size > static_cast<int64_t>(URL_FIRST_BLOCK) ? 2 : 1;
            bytesMet = bytes == size;
            std::snprintf(leastText, sizeof leastText, "%zu, 1.00", mostRequests);
        } else {
            const int64_t most = ranged ? std::min<int64_t>(size, URL_FIRST_BLOCK) : size;
            bytesMet = bytes <= most;
            std::snprintf(leastText, sizeof leastText, "1, at most %.2f",
                          static_cast<double>(most) / static_cast<double>(size));
        }
        const bool least = got >= 0 && !requests.empty() && requests.size() <= mostRequests && bytesMet;
        std::printf("%-46s %6zu %12.2f   %-18s %s\n", id, requests.size(), ratio, leastText,
                    least ? "least" : "MISSED");
        if (!least) failed = true;
    }

    // `second`: the document was read whole just before and is unchanged,
    // so that the cache serves it with no transfer at all.
    void FtpRow(const char* id, const std::wstring& url, ::Use use, const std::vector<uint8_t>& file, bool second) {
        const size_t before = FtpTransfers("/large.jbg").size();
        int64_t got = Use(url, use, &file);
        std::vector<int64_t> transfers;
        if (second) {
            // No transfer is what the least asks, so the wait for one that may come is the bound's.
            Sleep(1000);
            transfers = Since(FtpTransfers("/large.jbg"), before);
        } else {
            transfers = FtpTransfersSince("/large.jbg", before);
        }
        int64_t bytes = 0;
        for (int64_t t : transfers) bytes += t;
        const double ratio = static_cast<double>(bytes) / static_cast<double>(file.size());
        bool least = got >= 0 && (second ? transfers.empty()
                                         : transfers.size() == 1 && (use == ::Use::READ_WHOLE
                                                                         ? bytes == static_cast<int64_t>(file.size())
                                                                         : ratio <= 1.0));
        std::printf("%-46s %6zu %12.2f   %-18s %s\n", id, transfers.size(), ratio,
                    second ? "0, 0.00" : use == ::Use::READ_WHOLE ? "1, 1.00" : "1, at most 1.00",
                    least ? "least" : "MISSED");
        if (!least) failed = true;
    }

    std::wstring Fresh(const std::wstring& url) { return url + L"?bench=" + std::to_wstring(++serial); }

    void LargeRow() {
        const std::wstring path = served + L"bench_large.jbg";
        const std::vector<uint8_t> large = WriteDocument(path, ReadWholeFile(served + L"large.jbg"), kLargeSize);
        std::vector<double> driverTimes;
        std::vector<double> plainTimes;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            const std::wstring driverUrl = Fresh(httpRoot + L"bench_large.jbg");
            const std::wstring plainUrl = Fresh(httpRoot + L"bench_large.jbg");
            // The sides take turns at going first, so that neither always
            // meets the file system just after the other's cache entries went.
            int64_t got = -1;
            double driverTime = 0;
            auto driverSide = [&] {
                double start = Now();
                got = Use(driverUrl, ::Use::READ_WHOLE, &large);
                driverTime = Now() - start;
            };
            if (round % 2 == 0) driverSide();
            const double plainTime = PlainLoop(plainUrl, large, 0);
            if (round % 2 == 1) driverSide();
            // Each round leaves two 50 MiB entries in the prefix's cache,
            // which the library would later evict at some other program's
            // expense.
            (void)DeleteUrlCacheEntryW(driverUrl.c_str());
            (void)DeleteUrlCacheEntryW(plainUrl.c_str());
            if (got < 0 || plainTime < 0) {
                failed = true;
                std::printf("50 MiB whole read: a read failed or gave wrong bytes\n");
                break;
            }
            driverTimes.push_back(driverTime);
            plainTimes.push_back(plainTime);
            ratios.push_back(plainTime / driverTime);
        }
        DeleteFileW(path.c_str());
        if (ratios.empty()) return;
        const double mib = static_cast<double>(kLargeSize) / (1 << 20);
        const double ratio = Median(ratios);
        std::printf("\n%-46s %10s %14s %7s  %s\n", "Whole read, 50 MiB over http", "driver MiB/s", "plain loop MiB/s",
                    "ratio", "goal");
        std::printf("%-46s %10.0f %14.0f   %5.3f  >= 0.95 %s\n", "PageRead vs InternetReadFile loop",
                    mib / Median(driverTimes), mib / Median(plainTimes), ratio, ratio >= 0.95 ? "met" : "not met");
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"real") return RealServersBench();
    RemoteBench bench;
    if (!bench.driver.Loaded() || bench.httpRoot.empty()) {
        std::printf("jbgremote: %s\n", bench.httpRoot.empty() ? "run under serve_loopback.sh" : "no driver");
        return 1;
    }
    const std::vector<uint8_t> file = ReadWholeFile(bench.served + L"large.jbg");
    std::printf("Remote document, %zu bytes                     requests  body/size   least\n", file.size());
    const std::wstring cached = bench.Fresh(bench.httpRoot + L"large.jbg");
    bench.HttpRow("http: open, page tags, close", bench.Fresh(bench.httpRoot + L"large.jbg"), Use::DESCRIBE, file,
                  false, true);
    bench.HttpRow("http: open, whole page data, close", cached, Use::READ_WHOLE, file, false, true);
    bench.HttpRow("http: the same, opened again, unchanged", cached, Use::READ_WHOLE, file, true, true);
    const std::wstring noLength = bench.Fresh(bench.httpRoot + L"nolength/large.jbg");
    bench.HttpRow("http, no length: open, page tags, close", bench.Fresh(bench.httpRoot + L"nolength/large.jbg"),
                  Use::DESCRIBE, file, false, false);
    bench.HttpRow("http, no length: open, whole page data, close", noLength, Use::READ_WHOLE, file, false, false);
    // Never known whole, so never served from the cache: read once again.
    bench.HttpRow("http, no length: opened again, read again", noLength, Use::READ_WHOLE, file, false, false);
    // Not served from an entry that an earlier run left, nor leaving one.
    const std::wstring ftpLarge = bench.ftpRoot + L"large.jbg";
    (void)DeleteUrlCacheEntryW(ftpLarge.c_str());
    bench.FtpRow("ftp: open, page tags, close", ftpLarge, Use::DESCRIBE, file, false);
    bench.FtpRow("ftp: open, whole page data, close", ftpLarge, Use::READ_WHOLE, file, false);
    bench.FtpRow("ftp: the same, opened again, unchanged", ftpLarge, Use::READ_WHOLE, file, true);
    (void)DeleteUrlCacheEntryW(ftpLarge.c_str());
    bench.LargeRow();
    return bench.failed ? 1 : 0;
}
