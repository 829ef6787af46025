// What the loopback servers of tests/url/loopback/serve_loopback.sh logged
// for our host programs (the URL tests, jbgremote): the http server's
// requests (counting_http.py, one JSON line each) and the ftp server's
// finished transfers, read from the files the fixture names.
#ifndef HOSTING_SERVER_LOG_H
#define HOSTING_SERVER_LOG_H

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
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
    bool authorized = false;   // it carried credentials (Authorization)
    int64_t connection = -1;   // nginx's serial of the connection it came on; -1: not logged
    bool resumed = false;      // nginx: its TLS connection resumed an earlier session
};

// The body bytes of the requests, together.
inline int64_t BodyBytes(const std::vector<Request>& requests) {
    int64_t bytes = 0;
    for (const Request& r : requests) bytes += r.bytes;
    return bytes;
}

inline std::string JsonField(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    size_t at = line.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

// The requests in the log that the environment variable `log` names: the
// fixture's http server, or with KIV_OTHER_HTTP_LOG its second one.
inline std::vector<Request> HttpRequests(const wchar_t* log = L"KIV_HTTP_LOG") {
    std::vector<Request> requests;
    std::ifstream in(FromUnixPath(Environment(log)).c_str());
    for (std::string line; std::getline(in, line);) {
        Request r;
        r.path = JsonField(line, "path");
        r.status = std::stoi(JsonField(line, "status"));
        r.bytes = std::stoll(JsonField(line, "bytes"));
        r.conditional = line.find("If-None-Match") != std::string::npos ||
                        line.find("If-Modified-Since") != std::string::npos;
        r.authorized = line.find("\"Authorization\"") != std::string::npos;
        const std::string connection = JsonField(line, "connection");
        if (!connection.empty()) r.connection = std::stoll(connection);
        r.resumed = JsonField(line, "reused") == "r";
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

// The commands that ftp clients sent ("PASV"), each without its argument,
// as the ftp server logged them: pyftpdlib ("... <- PASV") or vsftpd with
// log_ftp_protocol ("... FTP command: Client "...", "PASV"").
inline std::vector<std::string> FtpCommands() {
    std::vector<std::string> commands;
    std::ifstream in(FromUnixPath(Environment(L"KIV_FTP_LOG")).c_str());
    for (std::string line; std::getline(in, line);) {
        std::string command;
        if (size_t at = line.find("] <- "); at != std::string::npos) {
            command = line.substr(at + 5);
        } else if (line.find("FTP command: ") != std::string::npos && line.size() > 1) {
            size_t open = line.rfind('"', line.size() - 2);
            if (open == std::string::npos) continue;
            command = line.substr(open + 1, line.size() - open - 2);
        } else {
            continue;
        }
        commands.push_back(command.substr(0, command.find(' ')));
    }
    return commands;
}

// vsftpd's finished downloads of one file (its path below the served
// folder), with their bytes, from its transfer log in the standard xferlog
// form: the date (five words), the seconds, the client, the bytes, the
// file, the type, the action, the direction ("o": to the client), ...
inline std::vector<int64_t> XferlogTransfers(const std::string& path) {
    std::vector<int64_t> transfers;
    std::ifstream in(FromUnixPath(Environment(L"KIV_XFERLOG")).c_str());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> word((std::istream_iterator<std::string>(words)),
                                      std::istream_iterator<std::string>());
        if (word.size() < 18 || word[8] != path || word[11] != "o") continue;
        transfers.push_back(std::stoll(word[7]));
    }
    return transfers;
}

}  // namespace loopback

#endif
