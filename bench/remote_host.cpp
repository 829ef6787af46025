/*
 * Times the fetching of a document three ways: through the driver's page calls, through a WinINet
 * read loop and over a bare loopback socket. The first two can check the bytes against an expected
 * copy, keep reading after a mismatch and report it as -1 at the end; the socket client only
 * counts what arrives. Their times are differences between two Now() readings. ServerOf splits a
 * root URL into the host and port that SocketFetch takes.
 */
#include "remote_host.h"

#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <fstream>
#include <iterator>

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> WriteDocument(const std::wstring& path, const std::vector<uint8_t>& model, size_t size) {
    // Returns before the stream is opened, so a model too short for a header leaves the file at
    // `path` untouched.
    if (model.size() < 20) return {};
    std::vector<uint8_t> document(model.begin(), model.begin() + 20);
    document.resize(size, 0x5A);
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
    return out ? document : std::vector<uint8_t>{};
}

double Now() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Sorting works on the by-value copy, so the caller keeps its order. Of 15 values this takes
    // index 7, the middle one; `values` must not be empty.
    return values[values.size() / 2];
}

int64_t UseDocument(const DriverLibrary& driver, const std::wstring& url, Use use,
                    const std::vector<uint8_t>* expected, UseTimes* times) {
    UseTimes spent;
    double start = Now();
    OpenPage open;
    // A failed open returns before `times` is written, so the caller's figures stay as they were.
    if (OpenDocumentPage(driver, url, PAGE_MODE_EXISTING, nullptr, &open) != 0) return -1;
    spent.open = Now() - start;
    int64_t total = 0;
    bool same = true;
    if (use == Use::READ_WHOLE) {
        start = Now();
        std::vector<uint8_t> buffer(kTransfer);
        for (;;) {
            int32_t got = driver.PageRead(open.page, buffer.data(), kTransfer);
            // An error ends the loop as the end of data does; with `expected` given, the size
            // check below turns a short read into -1.
            if (got <= 0) break;
            // The length test must come first: it keeps std::equal from running past the end of
            // `expected`.
            if (expected != nullptr &&
                (static_cast<size_t>(total + got) > expected->size() ||
                 !std::equal(buffer.begin(), buffer.begin() + got, expected->begin() + total))) {
                same = false;
            }
            total += got;
        }
        if (expected != nullptr && static_cast<size_t>(total) != expected->size()) same = false;
        spent.read = Now() - start;
    }
    start = Now();
    CloseDocumentPage(driver, &open);
    spent.close = Now() - start;
    if (times != nullptr) *times = spent;
    return same ? total : -1;
}

double PlainLoop(const std::wstring& url, const std::vector<uint8_t>& expected, uint32_t flags, uint32_t piece) {
    double start = Now();
    HINTERNET session = InternetOpenW(L"KivFile", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) return -1;
    HINTERNET resource = InternetOpenUrlW(session, url.c_str(), nullptr, 0, flags, 0);
    size_t total = 0;
    bool same = true;
    if (resource != nullptr) {
        std::vector<uint8_t> buffer(piece);
        for (;;) {
            DWORD got = 0;
            // A successful call with 0 bytes marks the end of the resource.
            if (!InternetReadFile(resource, buffer.data(), piece, &got) || got == 0) break;
            if (total + got > expected.size() ||
                !std::equal(buffer.begin(), buffer.begin() + got, expected.begin() + total)) {
                same = false;
            }
            total += got;
        }
        InternetCloseHandle(resource);
    }
    InternetCloseHandle(session);
    double seconds = Now() - start;
    return same && total == expected.size() ? seconds : -1;
}

HttpServer ServerOf(const std::wstring& root) {
    HttpServer server;
    const size_t from = root.find(L"//");
    if (from == std::wstring::npos) return server;
    const size_t colon = root.find(L':', from + 2);
    const size_t slash = root.find(L'/', from + 2);
    if (colon == std::wstring::npos || slash == std::wstring::npos || colon > slash) return server;
    for (size_t i = from + 2; i < colon; ++i) server.host += static_cast<char>(root[i]);
    server.port = static_cast<uint16_t>(std::stoi(root.substr(colon + 1, slash - colon - 1)));
    return server;
}

double SocketFetch(const HttpServer& server, const std::string& path, int64_t limit, uint32_t lingerMs) {
    // Winsock is started once, by the first call, and the outcome is kept for later calls.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return -1;
    const double start = Now();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port);
    // The connection goes to loopback whatever `server.host` says; that name only fills the Host
    // header.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + server.host + "\r\nConnection: close\r\n\r\n";
    int64_t total = 0;
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size());
    std::vector<char> buffer(kTransfer);
    while (ok && total < limit) {
        // Capping the request keeps `total` from passing `limit`: with a limit of 100000 and 65536
        // received, at most 34464 are asked for.
        const int got = recv(s, buffer.data(), static_cast<int>(std::min<int64_t>(kTransfer, limit - total)), 0);
        if (got < 0) ok = false;
        // Zero is the server closing the connection, which leaves `ok` true.
        if (got <= 0) break;
        total += got;
    }
    // The linger falls inside the measured time.
    if (ok && lingerMs != 0) Sleep(lingerMs);
    closesocket(s);
    return ok ? Now() - start : -1;
}
