/*
 * Wraps the Windows file calls behind small helpers: a reader that goes through a file in pieces
 * or by offset, and functions that look into names and paths. LocalFileReader must be opened
 * before it is read, and it keeps the error number of a failed read or seek until ReadFailureText
 * turns it into words. The path helpers hand back the name they were given, or what they can make
 * of it, when the system cannot resolve it.
 */
#include "local_files.h"

#include "../../hosting/result_codes.h"
#include "console.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::string SystemErrorText(uint32_t error) {
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast of a pointer's address and the LocalFree below. When no message is found the pointer
    // stays null, which LocalFree accepts.
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? Utf8(std::wstring_view(text, length)) : "";
    LocalFree(text);
    // System messages end in a full stop and a line end; both go, so that the text can stand
    // inside a longer line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : message;
}

LocalFileReader::~LocalFileReader() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool LocalFileReader::Open(const std::wstring& name, std::string* error) {
    // Sharing for reading only: while this handle is open, no one else can open the file to write
    // or delete it, so the size learned below keeps matching the data.
    file_ = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        *error = SystemErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) {
        *error = SystemErrorText(GetLastError());
        return false;
    }
    size_ = size.QuadPart;
    return true;
}

// Returns the bytes read, which may be fewer than `capacity`, and 0 at the end of the file. The
// count is returned signed, so `capacity` must not exceed INT32_MAX.
int32_t LocalFileReader::Read(uint8_t* buffer, uint32_t capacity) {
    DWORD got = 0;
    if (!ReadFile(file_, buffer, capacity, &got, nullptr)) {
        readError_ = GetLastError();
        return ERR_READ_FAILED;
    }
    return static_cast<int32_t>(got);
}

bool LocalFileReader::SeekTo(int64_t offset) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    if (SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN)) return true;
    readError_ = GetLastError();
    return false;
}

bool LocalTiffInput::ReadAt(uint64_t offset, uint8_t* buffer, uint32_t size) {
    if (offset + size > Size() || !file_.SeekTo(static_cast<int64_t>(offset))) return false;
    uint32_t got = 0;
    // A read may give less than was asked, so it goes on until the whole range is there. An early
    // end counts as failure, and the buffer may then be partly filled.
    while (got < size) {
        int32_t piece = file_.Read(buffer + got, size - got);
        if (piece <= 0) return false;
        got += static_cast<uint32_t>(piece);
    }
    return true;
}

std::string LocalFileReader::ReadFailureText() const { return SystemErrorText(readError_); }

LocalFacts LookAt(const std::wstring& name) {
    LocalFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        facts.error = GetLastError();
        return facts;
    }
    facts.exists = true;
    facts.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!facts.folder) {
        // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
        facts.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
    return facts;
}

bool SameFileIdentity(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::wstring* names[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // No access asked: only the file's identity is read. Folders open
        // only with backup semantics.
        HANDLE file = CreateFileW(names[i]->c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // A name that cannot be opened has no identity to compare, so a destination that does not
        // exist yet is never the same file.
        if (file == INVALID_HANDLE_VALUE) return false;
        bool read = GetFileInformationByHandle(file, &info[i]) != 0;
        CloseHandle(file);
        if (!read) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

std::wstring FinalPath(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return name;
    std::wstring path(MAX_PATH, L'\0');
    DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), flags);
    // When the buffer is too small the call returns the size needed, terminator included; when it
    // fits, the length without the terminator. A result below the buffer's size therefore means
    // success, or failure if it is 0.
    if (size >= path.size()) {
        path.resize(size);
        size = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), flags);
    }
    CloseHandle(file);
    if (size == 0 || size >= path.size()) return name;
    path.resize(size);
    // "\\?\C:\..." for a path on a drive: the plain form names the same file.
    const std::wstring longPrefix = L"\\\\?\\";
    // After the four characters of the prefix, the drive letter is at index 4 and the colon at 5.
    // A network path, "\\?\UNC\...", has an N there and keeps its prefix, without which it would
    // not be valid.
    if (path.rfind(longPrefix, 0) == 0 && path.size() > 6 && path[5] == L':') path.erase(0, longPrefix.size());
    return path;
}

std::wstring FullPath(const std::wstring& name) {
    // Asked with no buffer, the call counts the terminator; the second call does not. For "C:\a"
    // they give 5 and 4, and the last resize drops the extra character.
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    full.resize(size);
    return full;
}

std::wstring FolderOf(const std::wstring& name) {
    std::wstring full = FullPath(name);
    size_t separator = full.find_last_of(L"\\/");
    // The separator stays, so "C:\a\b.jbg" gives "C:\a\" and a file name can be appended directly.
    return separator == std::wstring::npos ? std::wstring() : full.substr(0, separator + 1);
}
