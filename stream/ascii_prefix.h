// The prefix test for names whose prefixes are ASCII: URL schemes and
// "file://". Pure: no system calls.
#ifndef STREAM_ASCII_PREFIX_H
#define STREAM_ASCII_PREFIX_H

// Whether text begins with prefix, which is written in lower case; the
// ASCII capitals of text count as their small letters. Only ASCII letters
// fold: a wider folding would let other characters (a dotted capital I,
// say) pass for the prefix's letters. text may be shorter than prefix: its
// NUL matches no letter.
inline bool BeginsWithAscii(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        wchar_t c = *text;
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != *prefix) return false;
    }
    return true;
}

#endif
