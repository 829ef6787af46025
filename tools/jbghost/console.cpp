/*
 * Writes text to the two standard streams and converts between UTF-8 and UTF-16. Write asks
 * IsConsole on each call whether the text has to be converted for a console or can go out as
 * bytes.
 */
#include "console.h"

#include <windows.h>

#include "masked_url.h"

namespace {

HANDLE Handle(Channel channel) {
    return GetStdHandle(channel == Channel::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool IsConsole(Channel channel) {
    DWORD mode = 0;
    return GetConsoleMode(Handle(channel), &mode) != 0;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The first call only measures and the second fills a string of that size. The length is
    // passed explicitly, so no terminating null is counted: a single U+00E9 gives size 2. Empty
    // text has returned already, because the conversion rejects a length of 0.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string ShownName(const std::wstring& name) {
    return Utf8(MaskedUrl(name));
}

void Write(Channel channel, std::string_view text) {
    HANDLE handle = Handle(channel);
    // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when it
    // fails; the text is then dropped.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    if (IsConsole(channel)) {
        std::wstring wide = Wide(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // WriteFile may take less than asked of a pipe; go on until all is out.
    const char* data = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        // Stops on an error or when nothing was taken, since the loop would otherwise never end.
        if (!WriteFile(handle, data, left, &written, nullptr) || written == 0) return;
        data += written;
        left -= written;
    }
}
