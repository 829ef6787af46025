#include "local_files.h"

#include <windows.h>

#include "console.h"

std::string SystemErrorText(uint32_t error) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? Utf8(std::wstring_view(text, length)) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : message;
}

bool ReadLocalFile(const std::wstring& name, std::vector<uint8_t>* bytes, std::string* error) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = SystemErrorText(GetLastError());
        return false;
    }
    bool ok = true;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        *error = SystemErrorText(GetLastError());
        ok = false;
    } else if (size.QuadPart > 0x7FFFFFFF) {
        // The driver's positions and sizes are signed 32-bit numbers.
        *error = "the file is larger than a document can be (2 GiB)";
        ok = false;
    } else {
        bytes->assign(static_cast<size_t>(size.QuadPart), 0);
        size_t done = 0;
        while (ok && done < bytes->size()) {
            DWORD got = 0;
            if (!ReadFile(file, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got,
                          nullptr)) {
                *error = SystemErrorText(GetLastError());
                ok = false;
            } else if (got == 0) {
                bytes->resize(done);  // the file shrank while it was read
                break;
            }
            done += got;
        }
    }
    CloseHandle(file);
    return ok;
}

std::wstring FullPath(const std::wstring& name) {
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    full.resize(size);
    return full;
}
