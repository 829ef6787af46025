// KIVMEM: conversions into locked movable global memory, and fixed blocks.
#include "kivmem.h"

#include <windows.h>

#include <boost/shared_ptr.hpp>

namespace {

// The texts reach hosts' and providers' stream functions as names. Their
// blocks are movable and shareable, the kind of block the host interface
// hands out, for a function that looks up or keeps the block behind a name.
constexpr UINT CONVERTED_FLAGS = GMEM_MOVEABLE | GMEM_DDESHARE;

void* LockedBlock(SIZE_T bytes) {
    HGLOBAL block = GlobalAlloc(CONVERTED_FLAGS, bytes);
    if (block == nullptr) return nullptr;
    void* address = GlobalLock(block);
    if (address == nullptr) GlobalFree(block);
    return address;
}

void ReleaseConverted(void* text) {
    (void)FreeConverted(text);
}

}  // namespace

// A conversion that the system does not make gives no text, as a block that
// cannot be had does: a block whose contents it did not set would reach the
// caller as a name.
char* ToNarrow(const wchar_t* text) {
    int units = lstrlenW(text) + 1;  // the terminator is converted too
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return nullptr;
    auto* block = static_cast<char*>(LockedBlock(bytes));
    if (block == nullptr) return nullptr;
    if (WideCharToMultiByte(CP_ACP, 0, text, units, block, bytes, nullptr, nullptr) != bytes) {
        (void)FreeConverted(block);
        return nullptr;
    }
    return block;
}

wchar_t* ToWide(const char* text) {
    int bytes = lstrlenA(text) + 1;
    int units = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    if (units <= 0) return nullptr;
    auto* block = static_cast<wchar_t*>(LockedBlock(static_cast<SIZE_T>(units) * 2));
    if (block == nullptr) return nullptr;
    if (MultiByteToWideChar(CP_ACP, 0, text, bytes, block, units) != units) {
        (void)FreeConverted(block);
        return nullptr;
    }
    return block;
}

int32_t FreeConverted(const void* text) {
    HGLOBAL block = GlobalHandle(text);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

std::optional<std::string> NarrowString(const std::wstring& text) {
    char* converted = ToNarrow(text.c_str());
    if (converted == nullptr) return std::nullopt;
    // The owner releases the block exactly once, also if building the
    // string throws.
    boost::shared_ptr<char> owner(converted, &ReleaseConverted);
    return std::string(owner.get());
}

std::optional<std::wstring> WideString(const std::string& text) {
    wchar_t* converted = ToWide(text.c_str());
    if (converted == nullptr) return std::nullopt;
    boost::shared_ptr<wchar_t> owner(converted, &ReleaseConverted);
    return std::wstring(owner.get());
}

void* MemAlloc(uint32_t size, uint32_t flags) {
    return GlobalAlloc((flags & 1) ? GMEM_ZEROINIT : GMEM_FIXED, size);
}

int32_t MemFree(void* block) {
    GlobalFree(block);
    return 0;
}
