#include "masked_url.h"

namespace {

const wchar_t kMask[] = L"***";

bool IsAsciiLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSchemeCharacter(wchar_t c) {
    return IsAsciiLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

}  // namespace

std::wstring MaskedUrl(const std::wstring& name) {
    if (name.empty() || !IsAsciiLetter(name[0])) return name;
    size_t schemeEnd = 1;
    while (schemeEnd < name.size() && IsSchemeCharacter(name[schemeEnd])) ++schemeEnd;
    if (name.compare(schemeEnd, 3, L"://") != 0) return name;

    // The authority ends where the path begins, at a slash or a backslash
    // (which web browsers read as a slash there). A '?' or '#' does not end
    // it here: a password may hold either, and a query straight after the
    // host is rare, so the mask errs on the side of hiding.
    const size_t start = schemeEnd + 3;
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = name.size();
    // The last '@': a password may hold one unencoded.
    size_t at = std::wstring::npos;
    for (size_t i = start; i < end; ++i) {
        if (name[i] == L'@') at = i;
    }
    if (at == std::wstring::npos) return name;
    size_t colon = name.find(L':', start);
    if (colon == std::wstring::npos || colon > at) return name;
    return name.substr(0, colon + 1) + kMask + name.substr(at);
}
