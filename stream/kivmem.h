// KIVMEM: memory and text conversion between UTF-16 and the ANSI code page.
#ifndef STREAM_KIVMEM_H
#define STREAM_KIVMEM_H

#include <cstdint>
#include <optional>
#include <string>

// Converted text in locked movable global memory, NUL-terminated, or null
// when the memory cannot be had or the system does not convert the text.
// Released with FreeConverted.
char* ToNarrow(const wchar_t* text);
wchar_t* ToWide(const char* text);
int32_t FreeConverted(const void* text);

// Owned strings of the other form, each cut at its first NUL; nothing when
// the conversion cannot be made (callers report ERR_OUT_OF_MEMORY).
// Building the strings themselves may still throw std::bad_alloc, which a
// caller keeps from crossing its entry point; the converted block is
// released in either case.
std::optional<std::string> NarrowString(const std::wstring& text);
std::optional<std::wstring> WideString(const std::string& text);

// Fixed global memory; flags bit 0 fills the block with zeros.
void* MemAlloc(uint32_t size, uint32_t flags);
int32_t MemFree(void* block);

#endif
