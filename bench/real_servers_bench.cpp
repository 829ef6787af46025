#include "real_servers_bench.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../hosting/server_log.h"
#include "../include/zorazuz.h"
#include "remote_host.h"

using namespace loopback;

namespace {

constexpr size_t kSmallSize = 5 * 1024;
constexpr size_t kHugeSize = 50u << 20;
// What a describe may cost above the header: one block of the document.
constexpr int64_t kBlock = URL_FIRST_BLOCK;
constexpr int kSlowRounds = 7;   // odd: the median is one round's figure
constexpr int kHugeRounds = 5;
constexpr int kDocuments = 8;    // different documents from one server
// What may cross after a client stopped reading: what the buffers between
// it and the server hold, which a plain client that reads the first block
// and waits this long before it closes lets fill; the buffers' sizes vary
// a little with their use, which an early close may exceed by this much.
constexpr uint32_t kInFlightWaitMs = 200;
constexpr double kInFlightSlack = 1.5;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The path and query of a URL, as nginx logs them.
std::string PathOf(const std::wstring& url) {
    const size_t from = url.find(L"//");
    const size_t slash = from == std::wstring::npos ? std::wstring::npos : url.find(L'/', from + 2);
    return slash == std::wstring::npos ? "/" : Narrow(url.substr(slash));
}

// nginx's requests since `before` of one URL.
std::vector<Request> RequestsOf(size_t before, const std::wstring& url) {
    const std::string path = PathOf(url);
    std::vector<Request> found;
    for (const Request& r : Since(HttpRequests(), before)) {
        if (r.path == path) found.push_back(r);
    }
    return found;
}

// nginx logs a request when its answer ends, which after a client's early
// close may come a moment later: the requests of the URL once `count` are
// there, or after a bounded wait.
std::vector<Request> AwaitRequestsOf(size_t before, const std::wstring& url, size_t count) {
    std::vector<Request> found;
    for (int wait = 0; wait < 50; ++wait) {
        found = RequestsOf(before, url);
        if (found.size() >= count) break;
        Sleep(100);
    }
    return found;
}

// vsftpd's transfers of a file since `before`, waiting a little for the
// one a client has just closed.
std::vector<int64_t> TransfersSince(const std::string& path, size_t before, size_t count = 1) {
    std::vector<int64_t> transfers;
    for (int wait = 0; wait < 50; ++wait) {
        transfers = Since(XferlogTransfers(path), before);
        if (transfers.size() >= count) break;
        Sleep(100);
    }
    return transfers;
}

int64_t Sum(const std::vector<int64_t>& values) {
    int64_t sum = 0;
    for (int64_t v : values) sum += v;
    return sum;
}

class RealBench {
public:
    DriverLibrary driver;
    std::wstring httpRoot = Environment(L"KIV_HTTP_ROOT");
    std::wstring httpsRoot = Environment(L"KIV_HTTPS_ROOT");
    std::wstring ftpRoot = Environment(L"KIV_FTP_ROOT");
    std::wstring slowHttpRoot = Environment(L"KIV_SLOW_HTTP_ROOT");
    std::wstring slowHttpsRoot = Environment(L"KIV_SLOW_HTTPS_ROOT");
    std::wstring served = FromUnixPath(Environment(L"KIV_SERVED")) + L"\\";
    std::vector<uint8_t> small;  // bench_5k.jbg
    std::vector<uint8_t> large;  // large.jbg, the loopback tests' page
    std::vector<uint8_t> huge;   // bench_huge.jbg
    bool failed = false;
    int serial = 0;

    bool Ready() const {
        return driver.Loaded() && !httpRoot.empty() && !httpsRoot.empty() && !ftpRoot.empty() &&
               !slowHttpRoot.empty() && !slowHttpsRoot.empty();
    }

    std::wstring Fresh(const std::wstring& url) { return url + L"?real=" + std::to_wstring(++serial); }

    // A row of counts: what was measured, the least in words, and whether it
    // holds; one that misses makes the run fail.
    void CountRow(const std::string& id, const std::string& figure, const std::string& least, bool met) {
        std::printf("%-56s %-22s %-26s %s\n", id.c_str(), figure.c_str(), least.c_str(), met ? "least" : "MISSED");
        if (!met) failed = true;
    }

    static std::string Counted(size_t requests, int64_t bytes, size_t size) {
        char text[64];
        std::snprintf(text, sizeof text, "%zu, %.2f", requests, static_cast<double>(bytes) / static_cast<double>(size));
        return text;
    }

    // ---- nginx: requests and body bytes ----

    void HttpRows(const char* scheme, const std::wstring& root) {
        const std::string label = std::string("nginx ") + scheme + ": ";
        const double largeBlock = 1.0 + static_cast<double>(kBlock) / static_cast<double>(large.size());
        char largeLeast[64];
        std::snprintf(largeLeast, sizeof largeLeast, "at most 1.00 + %.2f", largeBlock - 1.0);

        // A describe alone.
        std::wstring url = Fresh(root + L"large.jbg");
        size_t before = HttpRequests().size();
        int64_t got = UseDocument(driver, url, Use::DESCRIBE, nullptr);
        std::vector<Request> requests = RequestsOf(before, url);
        int64_t bytes = BodyBytes(requests);
        CountRow(label + "open, page tags, close, 260 KiB", Counted(requests.size(), bytes, large.size()),
                 "1, at most 1.00", got >= 0 && requests.size() == 1 && bytes <= static_cast<int64_t>(large.size()));

        // A whole read alone: the body once, the first block and the rest at most.
        url = Fresh(root + L"large.jbg");
        before = HttpRequests().size();
        got = UseDocument(driver, url, Use::READ_WHOLE, &large);
        requests = RequestsOf(before, url);
        bytes = BodyBytes(requests);
        CountRow(label + "open, whole page data, close, 260 KiB", Counted(requests.size(), bytes, large.size()),
                 "at most 2, 1.00",
                 got >= 0 && requests.size() <= 2 && bytes == static_cast<int64_t>(large.size()));

        // What a host does to show a document and then read it: a describe,
        // then an open that reads it whole; then the same again, unchanged.
        struct Document {
            const char* name;
            const wchar_t* file;
            const std::vector<uint8_t>* bytes;
            double least;
            std::string leastText;
        };
        const Document documents[] = {
            {"5 KiB", L"bench_5k.jbg", &small, 1.0, "1.00"},
            {"260 KiB", L"large.jbg", &large, largeBlock, largeLeast},
        };
        for (const Document& d : documents) {
            url = Fresh(root + d.file);
            before = HttpRequests().size();
            int64_t described = UseDocument(driver, url, Use::DESCRIBE, nullptr);
            got = UseDocument(driver, url, Use::READ_WHOLE, d.bytes);
            requests = RequestsOf(before, url);
            bytes = BodyBytes(requests);
            const double ratio = static_cast<double>(bytes) / static_cast<double>(d.bytes->size());
            CountRow(label + "describe, then open and read, " + d.name, Counted(requests.size(), bytes, d.bytes->size()),
                     "body/size " + d.leastText, described >= 0 && got >= 0 && ratio <= d.least + 1e-9);
            before = HttpRequests().size();
            got = UseDocument(driver, url, Use::READ_WHOLE, d.bytes);
            requests = RequestsOf(before, url);
            bytes = BodyBytes(requests);
            CountRow(label + "the same, opened again, unchanged, " + d.name,
                     Counted(requests.size(), bytes, d.bytes->size()), "1, 0 body bytes",
                     got >= 0 && requests.size() == 1 && bytes == 0);
        }
    }

    // ---- vsftpd: transfers and data bytes ----

    // A plain client's describe: the file opened, its header read, closed.
    static bool PlainFtpHeader(const std::wstring& root, const wchar_t* file) {
        HttpServer server = ServerOf(root);
        HINTERNET session = InternetOpenW(L"KivFile", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (session == nullptr) return false;
        const std::wstring host(server.host.begin(), server.host.end());
        HINTERNET connection = InternetConnectW(session, host.c_str(), server.port, nullptr, nullptr,
                                                INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
        bool ok = false;
        if (connection != nullptr) {
            HINTERNET resource = FtpOpenFileW(connection, file, GENERIC_READ,
                                              FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_NO_CACHE_WRITE, 0);
            if (resource != nullptr) {
                char header[20];
                DWORD got = 0;
                ok = InternetReadFile(resource, header, sizeof header, &got) && got != 0;
                InternetCloseHandle(resource);
            }
            InternetCloseHandle(connection);
        }
        InternetCloseHandle(session);
        return ok;
    }

    void FtpRows() {
        const std::string largePath = "/large.jbg";
        // Not served from an entry that an earlier run left, nor leaving one.
        const std::wstring largeUrl = ftpRoot + L"large.jbg";
        (void)DeleteUrlCacheEntryW(largeUrl.c_str());
        size_t before = XferlogTransfers(largePath).size();
        int64_t got = UseDocument(driver, largeUrl, Use::READ_WHOLE, &large);
        std::vector<int64_t> transfers = TransfersSince(largePath, before);
        CountRow("vsftpd: open, whole page data, close, 260 KiB", Counted(transfers.size(), Sum(transfers), large.size()),
                 "1, 1.00",
                 got >= 0 && transfers.size() == 1 && transfers[0] == static_cast<int64_t>(large.size()));
        // No transfer is what the least asks of an unchanged document, so
        // the wait for one that may come is the bound's.
        before = XferlogTransfers(largePath).size();
        got = UseDocument(driver, largeUrl, Use::READ_WHOLE, &large);
        transfers = Since(XferlogTransfers(largePath), before);
        if (transfers.empty()) {
            Sleep(1000);
            transfers = Since(XferlogTransfers(largePath), before);
        }
        CountRow("vsftpd: the same, opened again, unchanged, 260 KiB",
                 Counted(transfers.size(), Sum(transfers), large.size()), "0, 0.00 (SIZE, MDTM answered)",
                 got >= 0 && transfers.empty());
        (void)DeleteUrlCacheEntryW(largeUrl.c_str());

        // A describe of 50 MiB: after the header, at most what a plain
        // client's early close lets cross.
        const std::string hugePath = "/bench_huge.jbg";
        before = XferlogTransfers(hugePath).size();
        const bool plain = PlainFtpHeader(ftpRoot, L"/bench_huge.jbg");
        transfers = TransfersSince(hugePath, before);
        const int64_t floor = plain && transfers.size() == 1 ? transfers[0] : -1;
        before = XferlogTransfers(hugePath).size();
        UseTimes times;
        got = UseDocument(driver, ftpRoot + L"bench_huge.jbg", Use::DESCRIBE, nullptr, &times);
        transfers = TransfersSince(hugePath, before);
        (void)DeleteUrlCacheEntryW((ftpRoot + L"bench_huge.jbg").c_str());
        char least[64];
        std::snprintf(least, sizeof least, "1, at most %.2f", kInFlightSlack * static_cast<double>(floor) / kHugeSize);
        CountRow("vsftpd: open, page tags, close, 50 MiB", Counted(transfers.size(), Sum(transfers), kHugeSize), least,
                 got >= 0 && floor > 0 && transfers.size() == 1 &&
                     static_cast<double>(transfers[0]) <= kInFlightSlack * static_cast<double>(floor));
        // Beside the counts, whether the close came at once.
        std::printf("%-56s close %.1f ms (open %.1f)\n", "vsftpd: the same, its times", times.close * 1e3,
                    times.open * 1e3);
    }

    // ---- Connections and TLS handshakes for several documents ----

    struct Connections {
        size_t connections = 0;
        size_t handshakes = 0;  // of those, https ones whose session was not resumed
    };

    static Connections Count(const std::vector<Request>& requests, bool tls) {
        std::set<int64_t> all;
        std::set<int64_t> full;
        for (const Request& r : requests) {
            all.insert(r.connection);
            if (tls && !r.resumed) full.insert(r.connection);
        }
        return {all.size(), full.size()};
    }

    void ConnectionRow(const char* scheme, const std::wstring& root) {
        const bool tls = root.rfind(L"https:", 0) == 0;
        // The driver: each document opened, read whole and closed.
        size_t before = HttpRequests().size();
        std::vector<std::wstring> urls;
        bool read = true;
        for (int n = 0; n < kDocuments; ++n) {
            urls.push_back(Fresh(root + L"bench_5k.jbg"));
            read = UseDocument(driver, urls.back(), Use::READ_WHOLE, &small) >= 0 && read;
        }
        std::vector<Request> requests;
        for (const std::wstring& url : urls) {
            for (const Request& r : RequestsOf(before, url)) requests.push_back(r);
        }
        const Connections driverSide = Count(requests, tls);
        // A plain client: one session, every document read whole in it.
        before = HttpRequests().size();
        urls.clear();
        HINTERNET session = InternetOpenW(L"KivFile", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        for (int n = 0; n < kDocuments && session != nullptr; ++n) {
            urls.push_back(Fresh(root + L"bench_5k.jbg"));
            HINTERNET resource = InternetOpenUrlW(session, urls.back().c_str(), nullptr, 0, 0, 0);
            if (resource == nullptr) continue;
            std::vector<uint8_t> buffer(kTransfer);
            DWORD got = 0;
            while (InternetReadFile(resource, buffer.data(), kTransfer, &got) && got != 0) {
            }
            InternetCloseHandle(resource);
        }
        if (session != nullptr) InternetCloseHandle(session);
        requests.clear();
        for (const std::wstring& url : urls) {
            for (const Request& r : RequestsOf(before, url)) requests.push_back(r);
        }
        const Connections plainSide = Count(requests, tls);
        char id[96];
        std::snprintf(id, sizeof id, "nginx %s: %d documents, connections%s", scheme, kDocuments,
                      tls ? ", full handshakes" : "");
        char figure[64];
        char least[64];
        if (tls) {
            std::snprintf(figure, sizeof figure, "%zu, %zu", driverSide.connections, driverSide.handshakes);
            std::snprintf(least, sizeof least, "plain session: %zu, %zu", plainSide.connections, plainSide.handshakes);
        } else {
            std::snprintf(figure, sizeof figure, "%zu", driverSide.connections);
            std::snprintf(least, sizeof least, "plain session: %zu", plainSide.connections);
        }
        CountRow(id, figure, least,
                 read && driverSide.connections <= plainSide.connections &&
                     driverSide.handshakes <= plainSide.handshakes);
    }

    // ---- Early close of a large document ----

    // Opens the 50 MiB document, which reads its header, and closes it: the
    // close's time beside the open's, and the body bytes that crossed
    // beside what crosses for a plain socket client that reads the first
    // block, lets the buffers fill and closes. `plainRoot` is the http root the plain client asks
    // (the same server, or the same link, in the clear).
    void EarlyCloseRow(const std::string& id, const std::wstring& root, const std::wstring& plainRoot) {
        const std::wstring plainUrl = Fresh(plainRoot + L"bench_huge.jbg");
        size_t before = HttpRequests().size();
        const bool plain = SocketFetch(ServerOf(plainRoot), PathOf(plainUrl), kBlock, kInFlightWaitMs) >= 0;
        const std::vector<Request> plainRequests = AwaitRequestsOf(before, plainUrl, 1);
        const int64_t floor = plain && plainRequests.size() == 1 ? plainRequests[0].bytes : -1;

        const std::wstring url = Fresh(root + L"bench_huge.jbg");
        before = HttpRequests().size();
        UseTimes times;
        const int64_t got = UseDocument(driver, url, Use::DESCRIBE, nullptr, &times);
        const std::vector<Request> requests = AwaitRequestsOf(before, url, 1);
        (void)DeleteUrlCacheEntryW(url.c_str());
        const int64_t bytes = BodyBytes(requests);
        char figure[96];
        std::snprintf(figure, sizeof figure, "close %.0f ms (open %.0f), %.1f MiB", times.close * 1e3, times.open * 1e3,
                      static_cast<double>(bytes) / (1 << 20));
        char least[96];
        std::snprintf(least, sizeof least, "close <= open, %.1f MiB", kInFlightSlack * static_cast<double>(floor) / (1 << 20));
        const bool bytesMet = got >= 0 && floor > 0 && static_cast<double>(bytes) <= kInFlightSlack * static_cast<double>(floor);
        const bool timeMet = times.close <= times.open;
        // The bytes decide the run; the time says beside them whether the
        // close came at once.
        std::printf("%-56s %-36s %-26s bytes %s, close %s\n", id.c_str(), figure, least,
                    bytesMet ? "least" : "MISSED", timeMet ? "least" : "MISSED");
        if (!bytesMet) failed = true;
    }

    // ---- Times beside a floor ----

    void TimeRow(const std::string& id, double driverSeconds, double floorSeconds, double ratio, double goal,
                 const char* floorName) {
        std::printf("%-56s %8.0f ms %8.0f ms %-12s %6.3f  <= %.2f %s\n", id.c_str(), driverSeconds * 1e3,
                    floorSeconds * 1e3, floorName, ratio, goal, ratio <= goal ? "met" : "not met");
    }

    // The driver's describe or whole read beside a floor, in alternating
    // order, each round with URLs of its own so that no cache serves them.
    // The median ratio of the rounds, or -1 when a side failed.
    struct Timed {
        double driver = -1;
        double floor = -1;
        double ratio = -1;
    };
    template <typename Floor>
    Timed Alternate(const std::wstring& root, const wchar_t* file, Use use, const std::vector<uint8_t>& expected,
                    Floor floorSide) {
        std::vector<double> driverTimes, floorTimes, ratios;
        for (int round = 0; round < kSlowRounds; ++round) {
            const std::wstring url = Fresh(root + file);
            double driverTime = -1;
            auto driverSide = [&] {
                const double start = Now();
                if (UseDocument(driver, url, use, use == Use::READ_WHOLE ? &expected : nullptr) >= 0) {
                    driverTime = Now() - start;
                }
            };
            if (round % 2 == 0) driverSide();
            const double floorTime = floorSide(Fresh(root + file));
            if (round % 2 == 1) driverSide();
            if (driverTime < 0 || floorTime < 0) return {};
            driverTimes.push_back(driverTime);
            floorTimes.push_back(floorTime);
            ratios.push_back(driverTime / floorTime);
        }
        return {Median(driverTimes), Median(floorTimes), Median(ratios)};
    }

    void SlowLinkRows() {
        const HttpServer slow = ServerOf(slowHttpRoot);
        auto socketFloor = [&](const std::wstring& url) { return SocketFetch(slow, PathOf(url)); };
        struct Case {
            const char* id;
            bool tls;
            const wchar_t* file;
            Use use;
            const std::vector<uint8_t>* bytes;
            double goal;
        };
        const Case cases[] = {
            {"http over 100 ms: open, page tags, close, 5 KiB", false, L"bench_5k.jbg", Use::DESCRIBE, &small, 1.10},
            {"http over 100 ms: open, whole page data, 260 KiB", false, L"large.jbg", Use::READ_WHOLE, &large, 1.05},
            {"https over 100 ms: open, page tags, close, 5 KiB", true, L"bench_5k.jbg", Use::DESCRIBE, &small, 1.00},
            {"https over 100 ms: open, whole page data, 260 KiB", true, L"large.jbg", Use::READ_WHOLE, &large, 1.00},
        };
        std::printf("\n%-56s %11s %11s %-12s %6s  %s\n", "Over a link of 100 ms round trip (median of 7)", "driver",
                    "floor", "", "ratio", "goal");
        for (const Case& c : cases) {
            Timed timed;
            if (c.tls) {
                const std::vector<uint8_t>& expected = *c.bytes;
                timed = Alternate(slowHttpsRoot, c.file, c.use, expected,
                                  [&](const std::wstring& url) { return PlainLoop(url, expected, 0); });
            } else {
                timed = Alternate(slowHttpRoot, c.file, c.use, *c.bytes, socketFloor);
            }
            if (timed.ratio < 0) {
                std::printf("%-56s a read failed or gave wrong bytes\n", c.id);
                failed = true;
                continue;
            }
            TimeRow(c.id, timed.driver, timed.floor, timed.ratio, c.goal, c.tls ? "plain loop" : "socket");
        }
    }

    // ---- The 50 MiB ftp whole read beside a plain loop ----

    void FtpWholeReadRow() {
        const std::wstring url = ftpRoot + L"bench_huge.jbg";
        std::vector<double> driverTimes, plainTimes, ratios;
        for (int round = 0; round < kHugeRounds; ++round) {
            double driverTime = -1;
            auto driverSide = [&] {
                const double start = Now();
                if (UseDocument(driver, url, Use::READ_WHOLE, &huge) >= 0) driverTime = Now() - start;
                (void)DeleteUrlCacheEntryW(url.c_str());
            };
            if (round % 2 == 0) driverSide();
            const double plainTime = PlainLoop(url, huge, INTERNET_FLAG_PASSIVE | INTERNET_FLAG_NO_CACHE_WRITE);
            if (round % 2 == 1) driverSide();
            if (driverTime < 0 || plainTime < 0) {
                std::printf("vsftpd, 50 MiB whole read: a read failed or gave wrong bytes\n");
                failed = true;
                return;
            }
            driverTimes.push_back(driverTime);
            plainTimes.push_back(plainTime);
            ratios.push_back(plainTime / driverTime);
        }
        const double mib = static_cast<double>(kHugeSize) / (1 << 20);
        const double ratio = Median(ratios);
        std::printf("\n%-56s %10s %14s %7s  %s\n", "Whole read, 50 MiB from vsftpd (median of 5)", "driver MiB/s",
                    "plain loop MiB/s", "ratio", "goal");
        std::printf("%-56s %10.0f %14.0f   %5.3f  >= 0.95 %s\n", "PageRead vs InternetReadFile loop",
                    mib / Median(driverTimes), mib / Median(plainTimes), ratio, ratio >= 0.95 ? "met" : "not met");
    }

    void Run() {
        std::printf("Real servers (nginx, vsftpd), from their logs            %-22s %-26s\n", "requests, body/size",
                    "least");
        HttpRows("http", httpRoot);
        HttpRows("https", httpsRoot);
        FtpRows();
        ConnectionRow("http", httpRoot);
        ConnectionRow("https", httpsRoot);
        std::printf("\n%-56s %-36s %-26s\n", "Early close: open 50 MiB, page tags, close",
                    "the driver", "least (a plain client)");
        EarlyCloseRow("nginx http, loopback", httpRoot, httpRoot);
        EarlyCloseRow("nginx https, loopback", httpsRoot, httpRoot);
        EarlyCloseRow("nginx http, over 100 ms", slowHttpRoot, slowHttpRoot);
        FtpWholeReadRow();
        SlowLinkRows();
    }
};

}  // namespace

int RealServersBench() {
    RealBench bench;
    if (!bench.Ready()) {
        std::printf("jbgremote real: %s\n",
                    bench.driver.Loaded() ? "run under serve_real.sh and slow_link.py" : "no driver");
        return 1;
    }
    bench.small = WriteDocument(bench.served + L"bench_5k.jbg", ReadWholeFile(bench.served + L"large.jbg"), kSmallSize);
    bench.large = ReadWholeFile(bench.served + L"large.jbg");
    bench.huge = WriteDocument(bench.served + L"bench_huge.jbg", bench.large, kHugeSize);
    if (bench.small.empty() || bench.huge.empty()) {
        std::printf("jbgremote real: the documents cannot be written\n");
        return 1;
    }
    bench.Run();
    DeleteFileW((bench.served + L"bench_5k.jbg").c_str());
    DeleteFileW((bench.served + L"bench_huge.jbg").c_str());
    return bench.failed ? 1 : 0;
}
