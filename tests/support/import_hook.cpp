/*
 * Finds an import's slot in the program's own import table, swaps in a replacement address and
 * puts the earlier one back on destruction. Both constructors go through FindSlot and Install,
 * which keeps the slot and what it held.
 */
#include "import_hook.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "../../hosting/import_slot.h"

namespace {

// The import table slot of one import of this program, or null.
void** FindSlot(const char* library, const char* function, uint16_t ordinal) {
    return ImportSlot(GetModuleHandleW(nullptr), library, function, ordinal);
}

}  // namespace

bool ImportHook::Imported(const char* library, const char* function) {
    // An ordinal of 0 goes with a lookup by name; the ordinal constructor passes a null name
    // instead.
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
    slot_ = slot;
    original_ = ReplaceImport(slot, replacement);
}

ImportHook::~ImportHook() {
    // The slot is still null when the constructor found no import, and then there is nothing to
    // restore.
    if (slot_ != nullptr) (void)ReplaceImport(slot_, original_);
}
