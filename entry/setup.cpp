// The entry table that a host fills by KivIFSetup or KivIFSetupEx.
#include "../driver/entry_points.h"

namespace {

// Entries 0 to 22: the base table.
void* const kBaseTable[ZORAZUZ_BASE_ENTRY_COUNT] = {
    reinterpret_cast<void*>(&ZorAZUZNew),
    reinterpret_cast<void*>(&ZorAZUZNew2),
    reinterpret_cast<void*>(&ZorAZUZFree),
    reinterpret_cast<void*>(&ZorAZUZError),
    reinterpret_cast<void*>(&ZorAZUZDocOpen),
    reinterpret_cast<void*>(&ZorAZUZDocClose),
    reinterpret_cast<void*>(&ZorAZUZDocTags),
    reinterpret_cast<void*>(&ZorAZUZDocPageCount),
    reinterpret_cast<void*>(&ZorAZUZDocPageCheck),
    reinterpret_cast<void*>(&ZorAZUZDocPageMove),
    reinterpret_cast<void*>(&ZorAZUZDocPageDelete),
    reinterpret_cast<void*>(&ZorAZUZPageOpen),
    reinterpret_cast<void*>(&ZorAZUZPageReset),
    reinterpret_cast<void*>(&ZorAZUZPageClose),
    reinterpret_cast<void*>(&ZorAZUZDocTags),  // ZorAZUZPageTags: the same routine
    reinterpret_cast<void*>(&ZorAZUZPageRead),
    reinterpret_cast<void*>(&ZorAZUZPageWrite),
    reinterpret_cast<void*>(&ZorAZUZPageGetData),
    reinterpret_cast<void*>(&ZorAZUZGetName),
    reinterpret_cast<void*>(&ZorAZUZSetIOFns),
    reinterpret_cast<void*>(&ZorAZUZGetIOFns),
    reinterpret_cast<void*>(&ZorAZUZGetFormatCount),
    reinterpret_cast<void*>(&ZorAZUZGetFormatName),
};

// Entries 23 to 25: the extended table.
void* const kExtendedTable[ZORAZUZ_ENTRY_COUNT - ZORAZUZ_BASE_ENTRY_COUNT] = {
    reinterpret_cast<void*>(&ZorAZUZGetIOFnsW),
    reinterpret_cast<void*>(&ZorAZUZGetFormatNameW),
    reinterpret_cast<void*>(&ZorAZUZSetIOFns),  // ZorAZUZSetIOFnsW: the same routine
};

}  // namespace

extern "C" int32_t KIVAPI KivIFSetup(int32_t* revision, void** table) {
    for (int32_t i = 0; i < ZORAZUZ_BASE_ENTRY_COUNT; ++i) table[i] = kBaseTable[i];
    *revision = ZORAZUZ_INTERFACE_REVISION;
    return 0;
}

extern "C" int32_t KIVAPI KivIFSetupEx(int32_t* revision, void** table, int32_t entryCount) {
    int32_t result = KivIFSetup(revision, table);
    if (result != 0) return result;
    for (int32_t i = ZORAZUZ_BASE_ENTRY_COUNT; i < ZORAZUZ_ENTRY_COUNT && i < entryCount; ++i) {
        table[i] = kExtendedTable[i - ZORAZUZ_BASE_ENTRY_COUNT];
    }
    return 0;
}
