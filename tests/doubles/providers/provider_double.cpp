// A stream provider library for tests: it records every call of its table
// and answers as the test sets. The build's definitions shape it:
//   PD_VERSION        version of the table (default 4; not 4: narrow names)
//   PD_EXPORT_WIDE    export RIOGetIOFuncsW (default 1)
//   PD_EXPORT_NARROW  export RIOGetIOFuncs (default 0); with both exports it
//                     hands out a second table, version 3, of its own
//   PD_NO_<SLOT>      leave that slot of the table empty (CREATE, DELETE,
//                     OPEN, CLOSE, WRITE, READ, SEEK)
//   PD_OPEN_RESULT    what Open returns unless the test sets otherwise
//   PD_CREATE_RESULT  what Create returns unless the test sets otherwise
#include "provider_double.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef PD_VERSION
#define PD_VERSION 4
#endif
#ifndef PD_EXPORT_WIDE
#define PD_EXPORT_WIDE 1
#endif
#ifndef PD_EXPORT_NARROW
#define PD_EXPORT_NARROW 0
#endif

#define PD_EXPORT extern "C" __declspec(dllexport)

namespace {

struct IOTable {
    uint16_t version;
    uint16_t unused;
    void* slots[PD_SLOTS];
    uint32_t reserved[5];
};
static_assert(sizeof(IOTable) == 52, "the stream table is 52 bytes");

std::vector<ProviderCall> calls;
bool resultSet[PD_SLOTS] = {};
int32_t results[PD_SLOTS] = {};
bool errorSet[PD_SLOTS] = {};
uint32_t errors[PD_SLOTS] = {};
int32_t streamsMade = 0;
uint32_t attachErrorMode = 0;

template <bool Narrow>
void CopyText(wchar_t (&target)[PD_NAME_UNITS], const void* text) {
    int32_t units = 0;
    if (Narrow) {
        const unsigned char* narrow = static_cast<const unsigned char*>(text);
        for (; units < PD_NAME_UNITS - 1 && narrow[units] != 0; ++units) target[units] = narrow[units];
    } else {
        const wchar_t* wide = static_cast<const wchar_t*>(text);
        for (; units < PD_NAME_UNITS - 1 && wide[units] != 0; ++units) target[units] = wide[units];
    }
    target[units] = 0;
}

ProviderCall NewCall(int32_t slot) {
    ProviderCall call;
    std::memset(&call, 0, sizeof(call));
    call.slot = slot;
    return call;
}

// Logs the call and returns its result, the test's if it set one; sets the
// last error last, so that nothing the double does afterwards changes it.
int32_t Finish(ProviderCall call, int32_t defaultResult) {
    call.result = resultSet[call.slot] ? results[call.slot] : defaultResult;
    calls.push_back(call);
    if (errorSet[call.slot]) SetLastError(errors[call.slot]);
    return call.result;
}

int32_t NewStreamHandle() {
    return PD_FIRST_HANDLE + streamsMade++;
}

template <bool Narrow>
int32_t KIVAPI Create(const void* name, int32_t formatId, int32_t fileType, const void* baseLocation,
                      int32_t flags) {
    ProviderCall call = NewCall(PD_CREATE);
    call.narrow = Narrow;
    CopyText<Narrow>(call.name, name);
    call.baseWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(baseLocation));
    call.formatId = formatId;
    call.fileType = fileType;
    call.flags = flags;
#ifdef PD_CREATE_RESULT
    return Finish(call, PD_CREATE_RESULT);
#else
    return Finish(call, NewStreamHandle());
#endif
}

template <bool Narrow>
int32_t KIVAPI Open(const void* name, int32_t formatId, int32_t fileType, const void* baseLocation,
                    int32_t flags) {
    ProviderCall call = NewCall(PD_OPEN);
    call.narrow = Narrow;
    CopyText<Narrow>(call.name, name);
    call.baseNull = baseLocation == nullptr;
    if (baseLocation != nullptr) CopyText<Narrow>(call.base, baseLocation);
    call.formatId = formatId;
    call.fileType = fileType;
    call.flags = flags;
#ifdef PD_OPEN_RESULT
    return Finish(call, PD_OPEN_RESULT);
#else
    return Finish(call, NewStreamHandle());
#endif
}

template <bool Narrow>
int32_t KIVAPI Delete(const void* name, int32_t param) {
    ProviderCall call = NewCall(PD_DELETE);
    call.narrow = Narrow;
    CopyText<Narrow>(call.name, name);
    call.flags = param;
    return Finish(call, 0);
}

int32_t KIVAPI Close(int32_t handle) {
    ProviderCall call = NewCall(PD_CLOSE);
    call.handle = handle;
    return Finish(call, 0);
}

int32_t KIVAPI Write(int32_t handle, const void* buffer, int32_t count) {
    ProviderCall call = NewCall(PD_WRITE);
    call.handle = handle;
    call.count = count;
    if (count > 0) call.firstByte = *static_cast<const uint8_t*>(buffer);
    return Finish(call, 0);
}

int32_t KIVAPI Read(int32_t handle, void* buffer, int32_t count) {
    ProviderCall call = NewCall(PD_READ);
    call.handle = handle;
    call.count = count;
    int32_t result = Finish(call, count > 0 ? count - 1 : 0);
    if (result > 0) std::memset(buffer, 'p', static_cast<size_t>(std::min(result, count)));
    return result;
}

int32_t KIVAPI Seek(int32_t handle, int32_t distance, int32_t method) {
    ProviderCall call = NewCall(PD_SEEK);
    call.handle = handle;
    call.count = distance;
    call.method = method;
    return Finish(call, distance + PD_SEEK_OFFSET);
}

template <bool Narrow>
IOTable MakeTable(uint16_t version) {
    IOTable table;
    std::memset(&table, 0, sizeof(table));
    table.version = version;
    table.slots[PD_CREATE] = reinterpret_cast<void*>(&Create<Narrow>);
    table.slots[PD_DELETE] = reinterpret_cast<void*>(&Delete<Narrow>);
    table.slots[PD_OPEN] = reinterpret_cast<void*>(&Open<Narrow>);
    table.slots[PD_CLOSE] = reinterpret_cast<void*>(&Close);
    table.slots[PD_WRITE] = reinterpret_cast<void*>(&Write);
    table.slots[PD_READ] = reinterpret_cast<void*>(&Read);
    table.slots[PD_SEEK] = reinterpret_cast<void*>(&Seek);
#ifdef PD_NO_CREATE
    table.slots[PD_CREATE] = nullptr;
#endif
#ifdef PD_NO_DELETE
    table.slots[PD_DELETE] = nullptr;
#endif
#ifdef PD_NO_OPEN
    table.slots[PD_OPEN] = nullptr;
#endif
#ifdef PD_NO_CLOSE
    table.slots[PD_CLOSE] = nullptr;
#endif
#ifdef PD_NO_WRITE
    table.slots[PD_WRITE] = nullptr;
#endif
#ifdef PD_NO_READ
    table.slots[PD_READ] = nullptr;
#endif
#ifdef PD_NO_SEEK
    table.slots[PD_SEEK] = nullptr;
#endif
    return table;
}

const IOTable mainTable = MakeTable<PD_VERSION != 4>(PD_VERSION);
[[maybe_unused]] const IOTable secondTable = MakeTable<true>(3);

}  // namespace

#if PD_EXPORT_WIDE
PD_EXPORT const void* KIVAPI RIOGetIOFuncsW(void) {
    return &mainTable;
}
#endif

#if PD_EXPORT_NARROW
PD_EXPORT const void* KIVAPI RIOGetIOFuncs(void) {
    return PD_EXPORT_WIDE ? &secondTable : &mainTable;
}
#endif

PD_EXPORT int32_t KIVAPI ProviderDoubleLog(ProviderCall* target, int32_t capacity) {
    int32_t total = static_cast<int32_t>(calls.size());
    for (int32_t i = 0; i < std::min(total, capacity); ++i) target[i] = calls[static_cast<size_t>(i)];
    return total;
}

PD_EXPORT void KIVAPI ProviderDoubleReset(void) {
    calls.clear();
    std::fill(std::begin(resultSet), std::end(resultSet), false);
    std::fill(std::begin(errorSet), std::end(errorSet), false);
}

PD_EXPORT void KIVAPI ProviderDoubleSetResult(int32_t slot, int32_t result) {
    resultSet[slot] = true;
    results[slot] = result;
}

PD_EXPORT void KIVAPI ProviderDoubleSetLastError(int32_t slot, uint32_t error) {
    errorSet[slot] = true;
    errors[slot] = error;
}

PD_EXPORT uint32_t KIVAPI ProviderDoubleAttachErrorMode(void) {
    return attachErrorMode;
}

// Each load appends a line to PD_ATTACH_LOG in the current folder, so that a
// test sees how often the library was loaded, also after it was unloaded.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // The mode the loader ran under: the driver sets the loading thread's
    // mode around its load.
    attachErrorMode = GetThreadErrorMode();
    HANDLE log = CreateFileW(PD_ATTACH_LOG, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        (void)WriteFile(log, "attach\n", 7, &written, nullptr);
        CloseHandle(log);
    }
    return TRUE;
}
