// The scripted Internet library (see scripted_wininet.h for what it does).
// Its own declarations stand in for the system header, which declares these
// functions as imports.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "scripted_wininet.h"

// Serves an Internet session out of memory: InternetOpenW makes a session, InternetOpenUrlW copies
// a stored resource's bytes into a new handle, and reads, seeks and closes then work on that
// handle. Each API function first builds its log text, then asks Refused, then checks its
// arguments, and logs one line with the outcome. The Script functions fill and inspect the same
// globals, which have no lock, so calls must come from one thread at a time. ScriptReset drops the
// handles too, so it belongs between scenarios, not between an open and its close.
typedef void* HINTERNET;

namespace {

constexpr DWORD FLAG_OFFLINE = 0x1000000;
constexpr DWORD INET_INTERNAL_ERROR = 12004;           // ERROR_INTERNET_INTERNAL_ERROR
constexpr DWORD INET_NAME_NOT_RESOLVED = 12007;  // ERROR_INTERNET_NAME_NOT_RESOLVED
constexpr DWORD INET_INVALID_OPERATION = 12016;  // ERROR_INTERNET_INVALID_OPERATION
constexpr DWORD INET_WRONG_HANDLE_TYPE = 12018;       // ERROR_INTERNET_INCORRECT_HANDLE_TYPE
// A non-zero base keeps every handle value distinct from null, which stands for failure.
constexpr uintptr_t HANDLE_BASE = 0x1000;         // handle values: HANDLE_BASE + 16 * index

// The two copies are independent: a URL can be served with one content and cached with another.
// The flags, not the sizes, say whether a copy exists, so an empty resource is valid.
struct Resource {
    bool onNetwork = false;
    std::vector<uint8_t> network;
    bool inCache = false;
    std::vector<uint8_t> cached;
};

// One entry serves for both sessions and resources; isSession tells them apart, so a function can
// reject a handle of the wrong kind.
struct Handle {
    bool isSession = false;
    std::string label;           // s1, r1, ...
    bool open = true;
    bool offline = false;        // session: serves the cache only
    bool online = false;         // resource: opened through the network
    std::wstring url;            // resource
    // A snapshot taken at opening: serving the URL again or emptying the cache does not change
    // what an open handle reads.
    std::vector<uint8_t> bytes;  // resource: what it serves
    size_t position = 0;         // resource: next byte
};

std::map<std::wstring, Resource> resources;
// Entries are marked closed but not removed, because a handle's value is derived from its index. A
// closed value therefore stays invalid until ScriptReset.
std::vector<Handle> handles;
std::vector<std::string> logLines;
std::map<std::string, int32_t> callCounts;
std::map<std::string, std::vector<int32_t>> refusals;
uint32_t pieceLimit = 0;
int sessionsMade = 0;
int resourcesMade = 0;

std::string Text(const wchar_t* text) {
    if (text == nullptr) return "null";
    std::string out = "\"";
    for (; *text != L'\0'; ++text) {
        if (*text < 0x80) {
            out += static_cast<char>(*text);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(*text));
            out += escaped;
        }
    }
    return out + "\"";
}

// The 64-bit parameter holds both signed distances and the full DWORD range, so -5 and 4294967295
// both print as they are.
std::string Number(int64_t value) { return std::to_string(value); }

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

std::string Label(char kind, int number) {
    std::string label(1, kind);
    label += std::to_string(number);
    return label;
}

void Log(const std::string& line) { logLines.push_back(line); }

// Counts the call and says whether the script refuses it.
bool Refused(const char* function) {
    // Counted even when nothing is refused, so nth runs from the last reset and not from the
    // ScriptRefuse call. Calls with bad arguments count too, since the callers ask here before
    // checking them.
    int32_t count = ++callCounts[function];
    auto it = refusals.find(function);
    if (it == refusals.end()) return false;
    const std::vector<int32_t>& nths = it->second;
    // With 2 and 4 registered, only the second and fourth calls fail; a 0 anywhere in the list
    // makes every call fail.
    if (std::find(nths.begin(), nths.end(), 0) == nths.end() &&
        std::find(nths.begin(), nths.end(), count) == nths.end()) {
        return false;
    }
    SetLastError(INET_INTERNAL_ERROR);
    return true;
}

// Index 0 gives 0x1000 and index 2 gives 0x1020. Find reverses this, so the two must change
// together.
HINTERNET ValueOf(size_t index) { return reinterpret_cast<HINTERNET>(HANDLE_BASE + 16 * index); }

// The pointer goes into the vector and holds only until the next Make, whose push_back may move
// the entries.
Handle* Find(HINTERNET value) {
    uintptr_t raw = reinterpret_cast<uintptr_t>(value);
    // Rejects null, values below the base and values between two handles, such as 0x1008.
    if (raw < HANDLE_BASE || (raw - HANDLE_BASE) % 16 != 0) return nullptr;
    size_t index = (raw - HANDLE_BASE) / 16;
    if (index >= handles.size() || !handles[index].open) return nullptr;
    return &handles[index];
}

// A closed or unknown handle is logged as "bad", so its use after closing shows up in the log.
std::string LabelOf(HINTERNET value) {
    if (value == nullptr) return "null";
    Handle* handle = Find(value);
    return handle != nullptr ? handle->label : "bad";
}

HINTERNET Make(Handle handle) {
    handles.push_back(std::move(handle));
    return ValueOf(handles.size() - 1);
}

bool HasScheme(const std::wstring& text) {
    size_t colon = text.find(L':');
    // At least two letters are required before the colon, so a drive path such as C:\docs counts
    // as a folder and not as a URL.
    if (colon == std::wstring::npos || colon < 2) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); });
}

std::wstring Combine(const std::wstring& base, const std::wstring& name) {
    if (base.empty() || HasScheme(name)) return name;
    if (!HasScheme(base)) return base + name;
    if (!name.empty() && name[0] == L'/') {
        size_t authority = base.find(L"//");
        size_t path = authority == std::wstring::npos ? std::wstring::npos : base.find(L'/', authority + 2);
        return (path == std::wstring::npos ? base : base.substr(0, path)) + name;
    }
    return base.substr(0, base.rfind(L'/') + 1) + name;
}

bool IsFtp(const std::wstring& url) {
    // Setting bit 0x20 folds the letters to lower case, so FTP: matches as well. The colon must
    // come fourth, so ftps: does not match.
    return url.size() >= 4 && (url[0] | 0x20) == L'f' && (url[1] | 0x20) == L't' && (url[2] | 0x20) == L'p' &&
           url[3] == L':';
}

}  // namespace

extern "C" {

BOOL WINAPI InternetCombineUrlW(const wchar_t* base, const wchar_t* name, wchar_t* buffer, DWORD* length,
                                DWORD flags) {
    // Built before *length is overwritten, so the log shows the length that the caller offered.
    std::string call = "InternetCombineUrlW(" + Text(base) + ", " + Text(name) + ", " +
                       (length ? Number(*length) : "null") + ", " + Hex(flags) + ")";
    if (Refused("InternetCombineUrlW")) {
        Log(call + " -> refused");
        return FALSE;
    }
    if (base == nullptr || name == nullptr || buffer == nullptr || length == nullptr) {
        Log(call + " -> 0");
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring combined = Combine(base, name);
    if (combined.size() + 1 > *length) {
        *length = static_cast<DWORD>(combined.size() + 1);
        Log(call + " -> 0");
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(combined.begin(), combined.end(), buffer);
    buffer[combined.size()] = L'\0';
    *length = static_cast<DWORD>(combined.size());
    Log(call + " -> 1 " + Text(combined.c_str()));
    return TRUE;
}

HINTERNET WINAPI InternetOpenW(const wchar_t* agent, DWORD accessType, const wchar_t* proxy,
                               const wchar_t* bypass, DWORD flags) {
    std::string call = "InternetOpenW(" + Text(agent) + ", " + Number(accessType) + ", " + Text(proxy) + ", " +
                       Text(bypass) + ", " + Hex(flags) + ")";
    if (Refused("InternetOpenW")) {
        Log(call + " -> refused");
        return nullptr;
    }
    Handle session;
    session.isSession = true;
    session.label = Label('s', ++sessionsMade);
    // Fixed for the life of the session; each resource opened through it comes from the cache or
    // the network accordingly.
    session.offline = (flags & FLAG_OFFLINE) != 0;
    Log(call + " -> " + session.label);
    return Make(std::move(session));
}

HINTERNET WINAPI InternetOpenUrlW(HINTERNET sessionValue, const wchar_t* url, const wchar_t* headers,
                                  DWORD headersLength, DWORD flags, DWORD_PTR context) {
    std::string call = "InternetOpenUrlW(" + LabelOf(sessionValue) + ", " + Text(url) + ", " + Text(headers) +
                       ", " + Number(headersLength) + ", " + Hex(flags) + ", " + Number(context) + ")";
    if (Refused("InternetOpenUrlW")) {
        Log(call + " -> refused");
        return nullptr;
    }
    Handle* session = Find(sessionValue);
    if (session == nullptr || !session->isSession || url == nullptr) {
        Log(call + " -> 0");
        SetLastError(INET_WRONG_HANDLE_TYPE);
        return nullptr;
    }
    // There is no fallback between the two sources: an offline session fails for a resource that
    // is only on the network, and an online one for a resource that is only cached.
    bool offline = session->offline;
    auto it = resources.find(url);
    bool available = it != resources.end() && (offline ? it->second.inCache : it->second.onNetwork);
    if (!available) {
        Log(call + " -> 0");
        SetLastError(INET_NAME_NOT_RESOLVED);
        return nullptr;
    }
    Handle resource;
    // Numbered only on success, so failed opens leave no gaps in r1, r2 and so on.
    resource.label = Label('r', ++resourcesMade);
    resource.online = !offline;
    resource.url = url;
    resource.bytes = offline ? it->second.cached : it->second.network;
    Log(call + " -> " + resource.label);
    return Make(std::move(resource));
}

BOOL WINAPI InternetReadFile(HINTERNET value, void* buffer, DWORD count, DWORD* read) {
    std::string call = "InternetReadFile(" + LabelOf(value) + ", " + Number(count) + ")";
    // Cleared before anything can fail, so the caller sees 0 bytes after a refused or failed read.
    if (read != nullptr) *read = 0;
    if (Refused("InternetReadFile")) {
        Log(call + " -> refused");
        return FALSE;
    }
    Handle* resource = Find(value);
    if (resource == nullptr || resource->isSession || read == nullptr) {
        Log(call + " -> 0");
        SetLastError(INET_WRONG_HANDLE_TYPE);
        return FALSE;
    }
    // A seek may have left the position past the end; the min keeps the unsigned subtraction from
    // wrapping.
    size_t remaining = resource->bytes.size() - std::min(resource->position, resource->bytes.size());
    size_t delivered = std::min<size_t>(count, remaining);
    // With 10 bytes and a piece size of 4, reads of 8 deliver 4, 4, 2 and then 0.
    if (pieceLimit != 0) delivered = std::min<size_t>(delivered, pieceLimit);
    if (delivered != 0) {
        std::copy_n(resource->bytes.begin() + static_cast<std::ptrdiff_t>(resource->position), delivered,
                    static_cast<uint8_t*>(buffer));
    }
    resource->position += delivered;
    *read = static_cast<DWORD>(delivered);
    // A download read to its end is what the cache keeps.
    if (delivered == 0 && count != 0 && resource->online && resource->position >= resource->bytes.size()) {
        // Reached only by the read that delivers 0, not by the one that delivers the last byte. A
        // read of count 0 proves nothing about the end and is left out.
        Resource& entry = resources[resource->url];
        entry.inCache = true;
        entry.cached = resource->bytes;
    }
    Log(call + " -> 1, " + Number(delivered));
    return TRUE;
}

DWORD WINAPI InternetSetFilePointer(HINTERNET value, LONG distance, LONG* high, DWORD method,
                                    DWORD_PTR context) {
    std::string call = "InternetSetFilePointer(" + LabelOf(value) + ", " + Number(distance) + ", " +
                       (high ? "ptr" : "null") + ", " + Number(method) + ", " + Number(context) + ")";
    if (Refused("InternetSetFilePointer")) {
        Log(call + " -> refused");
        return INVALID_SET_FILE_POINTER;
    }
    Handle* resource = Find(value);
    if (resource == nullptr || resource->isSession) {
        Log(call + " -> -1");
        SetLastError(INET_WRONG_HANDLE_TYPE);
        return INVALID_SET_FILE_POINTER;
    }
    // FILE_BEGIN keeps the origin at 0. From FILE_END, a distance of -4 in a 10-byte resource
    // gives position 6.
    int64_t origin = 0;
    if (method == FILE_CURRENT) origin = static_cast<int64_t>(resource->position);
    if (method == FILE_END) origin = static_cast<int64_t>(resource->bytes.size());
    int64_t target = origin + distance;
    // The 64-bit target lets a move before the start show as negative. A target past the end is
    // accepted, and later reads there deliver 0 bytes.
    if (IsFtp(resource->url) || method > FILE_END || target < 0) {
        Log(call + " -> -1");
        SetLastError(INET_INVALID_OPERATION);
        return INVALID_SET_FILE_POINTER;
    }
    resource->position = static_cast<size_t>(target);
    Log(call + " -> " + Number(target));
    return static_cast<DWORD>(target);
}

BOOL WINAPI InternetCloseHandle(HINTERNET value) {
    std::string call = "InternetCloseHandle(" + LabelOf(value) + ")";
    if (Refused("InternetCloseHandle")) {
        Log(call + " -> refused");
        return FALSE;
    }
    Handle* handle = Find(value);
    if (handle == nullptr) {
        Log(call + " -> 0");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The log text was built above while the handle was still open; otherwise its label would read
    // "bad". Closing a session does not close the resources opened through it.
    handle->open = false;
    Log(call + " -> 1");
    return TRUE;
}

// Handle values and labels start over, so a handle kept from before the reset could match a new
// one.
void ScriptReset() {
    resources.clear();
    handles.clear();
    logLines.clear();
    callCounts.clear();
    refusals.clear();
    pieceLimit = 0;
    sessionsMade = 0;
    resourcesMade = 0;
}

// Replaces earlier network bytes for the URL and leaves any cached copy as it is.
void ScriptServe(const wchar_t* url, const void* data, uint32_t size) {
    Resource& entry = resources[url];
    entry.onNetwork = true;
    entry.network.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

void ScriptCache(const wchar_t* url, const void* data, uint32_t size) {
    Resource& entry = resources[url];
    entry.inCache = true;
    entry.cached.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// Returns 0 for a cached empty resource, which -1 keeps apart from one that is not cached.
int32_t ScriptCachedSize(const wchar_t* url) {
    auto it = resources.find(url);
    if (it == resources.end() || !it->second.inCache) return -1;
    return static_cast<int32_t>(it->second.cached.size());
}

// Keeps the entries themselves, since they may also hold network content.
void ScriptEmptyCache() {
    for (auto& [url, entry] : resources) {
        entry.inCache = false;
        entry.cached.clear();
    }
}

// Refusals add up for a function until ScriptReset; a later call does not replace an earlier one.
void ScriptRefuse(const char* function, int32_t nth) { refusals[function].push_back(nth); }

void ScriptPiece(uint32_t bytes) { pieceLimit = bytes; }

// Counts sessions and resources alike, so a test can find a handle that was left open.
int32_t ScriptOpenHandles() {
    return static_cast<int32_t>(std::count_if(handles.begin(), handles.end(), [](const Handle& h) { return h.open; }));
}

// The returned length leaves out the NUL and does not depend on size, so a caller can measure with
// a null buffer and then pass that length plus one.
int32_t ScriptLog(char* buffer, int32_t size) {
    std::string text;
    for (const std::string& line : logLines) text += line + "\n";
    if (buffer != nullptr && size > 0) {
        size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), copied, buffer);
        buffer[copied] = '\0';
    }
    return static_cast<int32_t>(text.size());
}

}  // extern "C"
