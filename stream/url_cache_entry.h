// A body that the stream keeps itself, in a file that the library's cache
// made for the URL, becomes the URL's cache entry once it holds the whole
// document: the next open, in this process or another, finds it there.
// A body that did not arrive whole never becomes one: its file is deleted.
#ifndef STREAM_URL_CACHE_ENTRY_H
#define STREAM_URL_CACHE_ENTRY_H

#include <cstdint>

#include "wininet.h"

// Has the library make, in its cache folder, a file for a body of that
// many bytes of the URL, named into path (MAX_PATH + 1 units); false when
// it makes none or the name does not fit.
bool MakeEntryFile(const InternetLibrary& library, const wchar_t* url, int64_t size, wchar_t* path);

// Makes the file, which the stream no longer holds open, the URL's cache
// entry with the answer's raw headers (status line first, each line ended
// by CR LF, an empty line last). The file is deleted when the library does
// not take it.
void KeepAsEntry(const InternetLibrary& library, const wchar_t* url, const wchar_t* path, const wchar_t* headers);

#endif
