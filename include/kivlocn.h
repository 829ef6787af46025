// kivlocn.dll: the host toolkit's localisation library.
//
// File drivers show a few short English texts (messages, captions). Each
// text is a key: the library looks it up, byte for byte, in the catalogue of
// the user's language and hands out its translation; a key without a
// translation stands for itself. Texts are NUL-terminated and in the system
// ANSI code page, keys and translations alike. The library reads a text up
// to its first NUL and never beyond it.
//
// Exports, by ordinal: 64 LocTextFind, 67 LocTextCopy, 70 LocTextGet,
// 71 LocTextLength (also by name).
//
// Choice of catalogue. On the first call of any function the library takes
// the user's UI language (GetUserDefaultUILanguage), turns it into its
// two-letter ISO 639 code in lower case ("de", "fr") and reads the catalogue
// file kivlocn.<code>.lng from the folder that holds kivlocn.dll. That
// catalogue serves the process until the library is unloaded; a later change
// of language or file is not seen. Without such a file (English, or a
// language that has no catalogue) every text stands for itself.
//
// Catalogue file format. UTF-8 text, with or without a leading byte-order
// mark; lines end in LF or CR LF. Each entry is two lines, a key line and
// the translation line right after it:
//
//     # German texts of the JBIG file driver
//     < Can't load file driver
//     > Dateitreiber kann nicht geladen werden
//
// - "< " (the two characters '<' and space) begins a key line, "> " a
//   translation line; the rest of the line, spaces included, is the text.
// - In both, "\n" stands for a line feed, "\t" for a tab and "\\" for one
//   backslash; a backslash before any other character is kept as it is.
// - A line whose first character is '#', and an empty line, are comments.
// - A translation line that does not follow a key line, a key line that is
//   not followed by a translation line, and any other line are ignored, as
//   is every translation of a key after its first one.
// - Keys and translations are converted to the ANSI code page when the file
//   is read; a character that the code page lacks becomes its default
//   character ('?'), so such a key matches no driver text.
//
// Format safety. Callers use the translations of keys like "is version
// %d.%d" as printf formats with the key's arguments. A translation is taken
// only when its conversions are those of its key: the same number, in the
// same order, each with the same length modifier and conversion character
// ("%d" may become "%5d" or "%-d", never "%s", "%ld" or "%*d"); "%%" is no
// conversion. A translation that fails this test, or that holds "%n", a
// positional conversion ("%1$s") or an unfinished one, is ignored: its key
// stands for itself.
//
// Driver names. A file driver's display name is often a file-dialog filter
// list ("JBIG Files (*.JBG)", NUL, "*.jbg", NUL, NUL). As a text it is its
// first string only, and the shipped catalogues do not translate such names:
// a driver copies the localised name into a host buffer whose size it is not
// told, sized for the built-in name, and hands the untranslated list to the
// tag library in its format catalogue, so the name stays the same in both.
//
// Ownership and threads. Translations handed out belong to the library and
// stay readable until it is unloaded. The catalogue is read once, under a
// one-time initialisation; after that the functions read only constant data
// and may be called from any thread.
#ifndef KIVLOCN_H
#define KIVLOCN_H

#include <stdint.h>

#include "kivapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// The translation of `key`, or null when there is none (a null key has
// none). Stores in *size, when `size` is not null, the number of bytes that
// the caller copies, terminating NUL included: of the translation when one
// is returned, of the key when null is returned (1 for a null key).
const char* KIVAPI LocTextFind(const char* key, uint32_t* size);

// Copies exactly `size` bytes from `text` (as a rule what LocTextFind
// returned, with the size it stored) to `destination`; returns
// `destination`. With a null address nothing is copied and null returned.
char* KIVAPI LocTextCopy(char* destination, const char* text, uint32_t size);

// Writes the localised form of `text` (its translation, or the text itself)
// with its NUL into `destination`, which has room for `size` bytes; a form
// that does not fit is cut to size - 1 bytes and terminated. Returns
// `destination`, or null without writing anything when `destination` is
// null or `size` is 0. A null text counts as the empty text.
char* KIVAPI LocTextGet(char* destination, const char* text, uint32_t size);

// The length in bytes of the localised form of `text`, its NUL not counted;
// LocTextGet needs LocTextLength(text) + 1 bytes for it. A null text counts
// as the empty text.
uint32_t KIVAPI LocTextLength(const char* text);

#ifdef __cplusplus
}
#endif

#endif
