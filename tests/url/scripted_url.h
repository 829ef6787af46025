// What the URL tests with the scripted Internet library share: the library
// loaded for each test, the log lines it writes, and the names it serves.
#ifndef TESTS_URL_SCRIPTED_URL_H
#define TESTS_URL_SCRIPTED_URL_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../doubles/wininet/scripted_wininet.h"
#include "url_test_support.h"

namespace urltest {

inline const std::wstring HTTP_URL = L"http://docs.test/folder/page.jbg";
inline const std::wstring FTP_URL = L"ftp://docs.test/folder/page.jbg";

using Lines = std::vector<std::string>;

inline Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
inline Lines Join(const Lines& a, const Lines& b) { return Join({a, b}); }
inline Lines Join(const Lines& a, const Lines& b, const Lines& c) { return Join({a, b, c}); }

inline Lines Since(const Lines& log, size_t from) {
    return from >= log.size() ? Lines{} : Lines(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
}

// Log lines as the scripted library writes them.
// The log's lines that begin with the prefix.
inline Lines Matching(const Lines& log, const std::string& prefix) {
    Lines found;
    for (const std::string& line : log) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// The bytes the library handed out, from its log.
inline uint64_t BytesRead(const Lines& log) {
    uint64_t bytes = 0;
    for (const std::string& line : Matching(log, "InternetReadFile(")) {
        const size_t at = line.find("-> 1, ");
        if (at != std::string::npos) bytes += std::stoull(line.substr(at + 6));
    }
    return bytes;
}

// Makes the file that long, sparse where it grew.
inline bool Extend(const std::wstring& path, int64_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at = {};
    at.QuadPart = size;
    const bool done = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return done;
}

inline std::string Quoted(const std::wstring& text) {
    std::string quoted(1, '"');
    quoted += Narrow(text);
    quoted += '"';
    return quoted;
}

inline std::string CombineLine(const std::wstring& base, const std::wstring& name, const std::wstring& combined) {
    return "InternetCombineUrlW(" + Quoted(base) + ", " + Quoted(name) + ", 1023, 0x0) -> 1 " + Quoted(combined);
}
inline std::string OfflineSessionLine(const std::string& result) {
    return "InternetOpenW(\"KivFile\", 0, null, null, 0x1000000) -> " + result;
}
inline std::string OnlineSessionLine(const std::string& result) {
    return "InternetOpenW(\"KivFile\", 0, null, null, 0x0) -> " + result;
}
inline std::string OpenUrlLine(const std::string& session, const std::wstring& url, const std::string& result) {
    return "InternetOpenUrlW(" + session + ", " + Quoted(url) + ", null, 0, 0x0, 0) -> " + result;
}
inline std::string ReadLine(const std::string& resource, uint32_t count, const std::string& result) {
    return "InternetReadFile(" + resource + ", " + std::to_string(count) + ") -> " + result;
}
inline std::string CloseLine(const std::string& handle) { return "InternetCloseHandle(" + handle + ") -> 1"; }
// The query of an http answer's status, as a number.
inline std::string StatusLine(const std::string& resource, const std::string& result) {
    return "HttpQueryInfoW(" + resource + ", 0x20000013, 4, null) -> " + result;
}
inline std::string StatusLine(const std::string& resource, uint32_t status) {
    return StatusLine(resource, "1, " + std::to_string(status));
}

// The full scripted library, beside the program, loaded and reset for each
// test; the built-in functions' LoadLibraryW(L"WININET") finds this copy.
class ScriptedUrl : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = std::make_unique<ScriptedWinInet>(ProgramFolder() + L"wininet.dll");
        ASSERT_TRUE(net_->Ready());
        net_->Reset();
    }
    const ScriptedWinInet& Net() const { return *net_; }

private:
    std::unique_ptr<ScriptedWinInet> net_;
};

}  // namespace urltest

#endif
