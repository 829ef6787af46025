// kivlocn.dll: finding and reading the catalogue of the user's language, and
// the exported text operations.
#include "../../include/kivlocn.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "message_catalogue.h"

namespace {

// The folder of this library, with its trailing backslash, or nothing.
std::wstring LibraryFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LocTextFind), &self)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A full buffer may hold a cut name: try again with more room.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// "de", "fr": the ISO 639 code of the user's UI language, or nothing.
std::wstring LanguageCode() {
    wchar_t code[16] = {};
    LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, code, ARRAYSIZE(code)) == 0) return {};
    // ISO 639 codes are ASCII letters. Lowered here rather than by the
    // window manager's CharLowerW: the library needs nothing of user32.
    for (wchar_t& c : code) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return code;
}

// The whole file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char piece[4096];
    DWORD got = 0;
    while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
    CloseHandle(file);
    return bytes;
}

// UTF-8 to the ANSI code page, through UTF-16; unmappable characters become
// the code page's default character.
std::string ToAnsi(const std::string& utf8) {
    if (utf8.empty()) return {};
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(units, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string ansi(bytes, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

MessageCatalogue LoadCatalogue() {
    std::wstring folder = LibraryFolder();
    std::wstring code = LanguageCode();
    if (folder.empty() || code.empty()) return {};
    std::vector<CatalogueEntry> entries = ParseCatalogueFile(ReadWholeFile(folder + L"kivlocn." + code + L".lng"));
    for (CatalogueEntry& entry : entries) {
        entry.key = ToAnsi(entry.key);
        entry.translation = ToAnsi(entry.translation);
    }
    return MessageCatalogue(std::move(entries));
}

// Read on first use; a catalogue that cannot be had for lack of memory
// leaves every text standing for itself rather than failing the caller.
const MessageCatalogue& Catalogue() {
    static const MessageCatalogue catalogue = [] {
        try {
            return LoadCatalogue();
        } catch (const std::bad_alloc&) {
            return MessageCatalogue();
        }
    }();
    return catalogue;
}

// The localised form of a text: its translation, or the text itself.
const char* Localised(const char* text) {
    if (text == nullptr) return "";
    const std::string* translation = Catalogue().Find(text);
    return translation != nullptr ? translation->c_str() : text;
}

}  // namespace

extern "C" const char* KIVAPI LocTextFind(const char* key, uint32_t* size) {
    const std::string* translation = key != nullptr ? Catalogue().Find(key) : nullptr;
    if (size != nullptr) {
        size_t length = translation != nullptr ? translation->size() : key != nullptr ? std::strlen(key) : 0;
        *size = static_cast<uint32_t>(length + 1);
    }
    return translation != nullptr ? translation->c_str() : nullptr;
}

extern "C" char* KIVAPI LocTextCopy(char* destination, const char* text, uint32_t size) {
    if (destination == nullptr || text == nullptr) return nullptr;
    std::memcpy(destination, text, size);
    return destination;
}

extern "C" char* KIVAPI LocTextGet(char* destination, const char* text, uint32_t size) {
    if (destination == nullptr || size == 0) return nullptr;
    const char* form = Localised(text);
    size_t length = std::min<size_t>(std::strlen(form), size - 1);
    std::memcpy(destination, form, length);
    destination[length] = '\0';
    return destination;
}

extern "C" uint32_t KIVAPI LocTextLength(const char* text) {
    return static_cast<uint32_t>(std::strlen(Localised(text)));
}
