// What the loopback servers of tests/url/loopback/serve_loopback.sh logged
// for our host programs (the URL tests, jbgremote): the http server's
// requests (counting_http.py, one JSON line each) and the ftp server's
// finished transfers, read from the files the fixture names.
#ifndef HOSTING_SERVER_LOG_H
#define HOSTING_SERVER_LOG_H

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace loopback {

inline std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024];
    DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

// A path on the build machine, as Wine's drive Z: shows it.
inline std::wstring FromUnixPath(const std::wstring& path) {
    std::wstring windows = L"Z:" + path;
    for (wchar_t& c : windows) {
        if (c == L'/') c = L'\\';
    }
    return windows;
}

// One request as the http server logged it.
struct Request {
    std::string path;
    int status = 0;
    int64_t bytes = 0;         // body bytes the server's socket took
    bool conditional = false;  // it carried If-None-Match or If-Modified-Since
};

inline std::string JsonField(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    size_t at = line.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

inline std::vector<Request> HttpRequests() {
    std::vector<Request> requests;
    std::ifstream in(FromUnixPath(Environment(L"KIV_HTTP_LOG")).c_str());
    for (std::string line; std::getline(in, line);) {
        Request r;
        r.path = JsonField(line, "path");
        r.status = std::stoi(JsonField(line, "status"));
        r.bytes = std::stoll(JsonField(line, "bytes"));
        r.conditional = line.find("If-None-Match") != std::string::npos ||
                        line.find("If-Modified-Since") != std::string::npos;
        requests.push_back(r);
    }
    return requests;
}

template <typename T>
std::vector<T> Since(const std::vector<T>& all, size_t from) {
    return from >= all.size() ? std::vector<T>{}
                              : std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// The ftp server's finished transfers of one file below its folder, with
// their bytes; the server logs each by the file's full path.
inline std::vector<int64_t> FtpTransfers(const std::string& path) {
    std::vector<int64_t> transfers;
    std::ifstream in(FromUnixPath(Environment(L"KIV_FTP_LOG")).c_str());
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(path + " completed=");
        if (line.find(" RETR ") == std::string::npos || at == std::string::npos) continue;
        size_t bytes = line.find("bytes=", at);
        if (bytes != std::string::npos) transfers.push_back(std::stoll(line.substr(bytes + 6)));
    }
    return transfers;
}

// The transfers logged since `before`, waiting a little for the server to
// log one that the client has just closed.
inline std::vector<int64_t> FtpTransfersSince(const std::string& path, size_t before) {
    std::vector<int64_t> transfers;
    for (int wait = 0; wait < 50; ++wait) {
        transfers = Since(FtpTransfers(path), before);
        if (!transfers.empty()) break;
        Sleep(100);
    }
    return transfers;
}

}  // namespace loopback

#endif
