// Test-only stream provider libraries, each built as kivramn.dll into a
// folder of its own. One source serves them all; what a build's table looks
// like (version, empty slots, exports, fixed failures) is chosen when it is
// compiled. Every build records each call of its table and lets the test set
// the result and the last error of any slot.
//
// The driver loads the library, so a test reaches these functions through
// the loaded module (tests/provider/provider_fixture.h).
#ifndef TESTS_DOUBLES_PROVIDERS_PROVIDER_DOUBLE_H
#define TESTS_DOUBLES_PROVIDERS_PROVIDER_DOUBLE_H

#include <windows.h>

#include <cstdint>

#include "../../../include/kivapi.h"

enum ProviderSlot : int32_t {
    PD_CREATE = 0, PD_DELETE, PD_OPEN, PD_CLOSE, PD_WRITE, PD_READ, PD_SEEK, PD_SLOTS
};

constexpr int32_t PD_NAME_UNITS = 64;

// The file in the current folder to which every load of a double appends a
// line "attach".
#define PD_ATTACH_LOG L"provider_attach.log"

// One call that reached the table.
struct ProviderCall {
    int32_t slot;                   // ProviderSlot
    int32_t narrow;                 // Create, Open, Delete: 1 when the name came as narrow text
    wchar_t name[PD_NAME_UNITS];    // the name, narrow text widened byte for byte; cut to fit
    int32_t baseNull;               // Open: 1 when the base location was null
    wchar_t base[PD_NAME_UNITS];    // Open: the base location, in the name's form, widened
    uint32_t baseWord;              // Create: the base location as it arrived, as a word
    int32_t formatId;               // Create, Open
    int32_t fileType;               // Create, Open
    int32_t flags;                  // Create, Open: flags; Delete: param
    int32_t handle;                 // Close, Write, Read, Seek
    int32_t count;                  // Write, Read: count; Seek: distance
    int32_t method;                 // Seek
    uint8_t firstByte;              // Write: the first byte written, when count > 0
    int32_t result;                 // what the call returned
};

// What a table's calls do unless a test sets otherwise: Create and Open
// return 100 plus the number of streams made so far (the first is 101),
// Delete, Close and Write 0, Read fills count - 1 bytes with 'p' and returns
// that, Seek returns distance + 11. A build's fixed failure (an Open that
// returns 0, a failing Create) replaces the default of its slot.
constexpr int32_t PD_FIRST_HANDLE = 101;
constexpr int32_t PD_SEEK_OFFSET = 11;

extern "C" {
typedef int32_t(KIVAPI* ProviderDoubleLogFn)(ProviderCall* calls, int32_t capacity);
typedef void(KIVAPI* ProviderDoubleResetFn)(void);
typedef void(KIVAPI* ProviderDoubleSetResultFn)(int32_t slot, int32_t result);
typedef void(KIVAPI* ProviderDoubleSetLastErrorFn)(int32_t slot, uint32_t error);
typedef uint32_t(KIVAPI* ProviderDoubleAttachErrorModeFn)(void);
typedef const void*(KIVAPI* ProviderDoubleTableFn)(void);
}

#endif
