#include "import_hook.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The import table slot of one import of this program, or null.
void** FindSlot(const char* library, const char* function, uint16_t ordinal) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + descriptor->Name), library) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            bool byOrdinal = IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal);
            bool match = false;
            if (function == nullptr) {
                match = byOrdinal && IMAGE_ORDINAL(names->u1.Ordinal) == ordinal;
            } else if (!byOrdinal) {
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                match = lstrcmpA(reinterpret_cast<char*>(byName->Name), function) == 0;
            }
            if (match) return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

}  // namespace

bool ImportHook::Imported(const char* library, const char* function) {
    return FindSlot(library, function, 0) != nullptr;
}

ImportHook::ImportHook(const char* library, const char* function, void* replacement) {
    void** slot = FindSlot(library, function, 0);
    EXPECT_NE(slot, nullptr) << "no import of " << function << " from " << library;
    if (slot != nullptr) Install(slot, replacement);
}

ImportHook::ImportHook(const char* library, uint16_t ordinal, void* replacement) {
    void** slot = FindSlot(library, nullptr, ordinal);
    EXPECT_NE(slot, nullptr) << "no import of ordinal " << ordinal << " from " << library;
    if (slot != nullptr) Install(slot, replacement);
}

void ImportHook::Install(void** slot, void* replacement) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    slot_ = slot;
    original_ = *slot;
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

ImportHook::~ImportHook() {
    if (slot_ == nullptr) return;
    DWORD protection = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
    *slot_ = original_;
    VirtualProtect(slot_, sizeof *slot_, protection, &protection);
}
