// The entry table that a host fills by KivIFSetup or KivIFSetupEx, made
// from the public header's list of entries.
#include "../driver/entry_points.h"

// Entries that share a routine with another entry. The public header names
// each entry for the host; these two are the same routine as the entry
// named here, and the export table makes the same pairs.
#define ZorAZUZPageTags ZorAZUZDocTags    // an instance and a page keep their tag set in the same place
#define ZorAZUZSetIOFnsW ZorAZUZSetIOFns  // a stream function table carries its own version

namespace {

#define ENTRY_ROUTINE(index, constant, name, member, arguments, ordinal) reinterpret_cast<void*>(&name),
void* const kEntryTable[ZORAZUZ_ENTRY_COUNT] = {ZORAZUZ_ENTRIES(ENTRY_ROUTINE)};
#undef ENTRY_ROUTINE

// The table is filled by position, so each row must stand at its index.
#define ENTRY_INDEX(index, constant, name, member, arguments, ordinal) index,
constexpr int kEntryIndices[ZORAZUZ_ENTRY_COUNT] = {ZORAZUZ_ENTRIES(ENTRY_INDEX)};
#undef ENTRY_INDEX

constexpr bool RowsInTableOrder() {
    for (int i = 0; i < ZORAZUZ_ENTRY_COUNT; ++i) {
        if (kEntryIndices[i] != i) return false;
    }
    return true;
}
static_assert(RowsInTableOrder(), "ZORAZUZ_ENTRIES lists the entries in table order");

}  // namespace

extern "C" int32_t KIVAPI KivIFSetup(int32_t* revision, void** table) {
    if (revision == nullptr || table == nullptr) return ERR_INVALID_PARAMETER;
    for (int32_t i = 0; i < ZORAZUZ_BASE_ENTRY_COUNT; ++i) table[i] = kEntryTable[i];
    *revision = ZORAZUZ_INTERFACE_REVISION;
    return 0;
}

extern "C" int32_t KIVAPI KivIFSetupEx(int32_t* revision, void** table, int32_t entryCount) {
    int32_t result = KivIFSetup(revision, table);
    if (result != 0) return result;
    for (int32_t i = ZORAZUZ_BASE_ENTRY_COUNT; i < ZORAZUZ_ENTRY_COUNT && i < entryCount; ++i) {
        table[i] = kEntryTable[i];
    }
    return 0;
}
