/*
 * Puts a hook into the import slot of each listed system call the program uses, so that a test can
 * count, fail, shorten and follow them. A driver call lands in a hook, which asks the shared State
 * for a fault; it then either fails with that fault's last error or goes on through the saved
 * original address. Handles and blocks gained while armed enter held lists, and the release hooks
 * take them out. A test resets, injects its faults, arms, runs the driver code, then reads the
 * counts and lists. The hooks share one state pointer, so only one SystemCalls may live at a time.
 */
#include "system_calls.h"

#include <algorithm>
#include <iterator>

#include "import_hook.h"

namespace {

// The library and name find the import to replace. The two errors only feed FailureErrors; a hook
// that fails takes its error from the injected SysFault instead.
struct CallRow {
    SysCall call;
    const char* library;
    const char* name;
    DWORD error;       // the last error of a failure
    DWORD otherError;  // a second way to fail, or 0
};

// In the order of SysCall. Files fail with errors the mapping leaves to the
// operation's own code; memory fails as the system fails it.
const CallRow kCalls[] = {
    {SysCall::CreateFileW, "kernel32.dll", "CreateFileW", ERROR_SHARING_VIOLATION, 0},
    {SysCall::ReadFile, "kernel32.dll", "ReadFile", ERROR_READ_FAULT, 0},
    {SysCall::WriteFile, "kernel32.dll", "WriteFile", ERROR_WRITE_FAULT, ERROR_DISK_FULL},
    {SysCall::SetFilePointer, "kernel32.dll", "SetFilePointer", ERROR_SEEK, 0},
    {SysCall::CloseHandle, "kernel32.dll", "CloseHandle", ERROR_GEN_FAILURE, 0},
    {SysCall::DeleteFileW, "kernel32.dll", "DeleteFileW", ERROR_SHARING_VIOLATION, 0},
    {SysCall::LocalAlloc, "kernel32.dll", "LocalAlloc", ERROR_NOT_ENOUGH_MEMORY, 0},
    {SysCall::GlobalAlloc, "kernel32.dll", "GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY, 0},
    {SysCall::GlobalLock, "kernel32.dll", "GlobalLock", ERROR_DISCARDED, 0},
    {SysCall::MultiByteToWideChar, "kernel32.dll", "MultiByteToWideChar", ERROR_NO_UNICODE_TRANSLATION, 0},
    {SysCall::WideCharToMultiByte, "kernel32.dll", "WideCharToMultiByte", ERROR_NO_UNICODE_TRANSLATION, 0},
    {SysCall::LoadLibraryW, "kernel32.dll", "LoadLibraryW", ERROR_MOD_NOT_FOUND, 0},
    {SysCall::LoadLibraryExW, "kernel32.dll", "LoadLibraryExW", ERROR_MOD_NOT_FOUND, 0},
    {SysCall::GetProcAddress, "kernel32.dll", "GetProcAddress", ERROR_PROC_NOT_FOUND, 0},
    {SysCall::FreeLibrary, "kernel32.dll", "FreeLibrary", ERROR_GEN_FAILURE, 0},
    {SysCall::GetModuleHandleA, "kernel32.dll", "GetModuleHandleA", ERROR_MOD_NOT_FOUND, 0},
    {SysCall::GetModuleFileNameA, "kernel32.dll", "GetModuleFileNameA", ERROR_MOD_NOT_FOUND, 0},
    {SysCall::GetFileVersionInfoSizeA, "version.dll", "GetFileVersionInfoSizeA", ERROR_RESOURCE_TYPE_NOT_FOUND, 0},
    {SysCall::GetFileVersionInfoA, "version.dll", "GetFileVersionInfoA", ERROR_RESOURCE_TYPE_NOT_FOUND, 0},
    {SysCall::VerQueryValueA, "version.dll", "VerQueryValueA", ERROR_RESOURCE_TYPE_NOT_FOUND, 0},
    {SysCall::MessageBoxA, "user32.dll", "MessageBoxA", ERROR_NOT_ENOUGH_MEMORY, 0},
};
// This checks the number of rows, not their order. Two swapped rows would still compile, and RowOf
// would then answer for the wrong call.
static_assert(std::size(kCalls) == SYS_CALLS, "a row for every call");

// The enum value is the index: WriteFile is 2, so it finds the third row.
const CallRow& RowOf(SysCall call) {
    return kCalls[static_cast<int>(call)];
}

}  // namespace

// Everything the hooks read and write. The arrays are indexed by SysCall, and faults and met are
// parallel, so they must grow and shrink together.
struct SystemCalls::State {
    bool armed = false;
    // Calls made while armed since the last Reset. Disarming keeps them, so a test can disarm
    // first and read them afterwards.
    int calls[SYS_CALLS] = {};
    DWORD loadErrorMode = 0;
    std::vector<SysFault> faults;
    std::vector<bool> met;  // beside faults: whether its call was made
    std::vector<HANDLE> files;
    std::vector<HLOCAL> localBlocks;
    std::vector<HGLOBAL> globalBlocks;
    // What each import held before its hook went in; null for a call that this program does not
    // import.
    void* originals[SYS_CALLS] = {};
    decltype(&::LocalFree) localFree = nullptr;
    decltype(&::GlobalFree) globalFree = nullptr;
    std::vector<std::unique_ptr<ImportHook>> hooks;

    // The cast is unchecked: Fn must be the exact type of that call, calling convention included.
    // The result is null where the import was not taken.
    template <typename Fn>
    Fn Original(SysCall call) const {
        return reinterpret_cast<Fn>(originals[static_cast<int>(call)]);
    }

    // The fault that this call, counted now, must take; null for none.
    const SysFault* Count(SysCall call) {
        // A disarmed call does not advance the count, so a test's own file work cannot shift which
        // call a fault hits.
        if (!armed) return nullptr;
        // Counting before comparing makes the first call 1, as SysFault::nth expects. With a fault
        // at nth 2, the first call finds nothing and the second takes it; an nth of 0 never
        // matches.
        int nth = ++calls[static_cast<int>(call)];
        for (size_t i = 0; i < faults.size(); ++i) {
            // The first match wins and only that one is marked. A second fault with the same call
            // and nth would stay unmet, and Met would report false.
            if (faults[i].call == call && faults[i].nth == nth) {
                met[i] = true;
                return &faults[i];
            }
        }
        return nullptr;
    }

    // A failure as the system reports it: the value, and the last error.
    template <typename T>
    T Fail(const SysFault* taken, T value) {
        // Set directly before the return, so that nothing in between can overwrite the error the
        // caller will read.
        SetLastError(taken->error);
        return value;
    }

    template <typename T>
    void Take(std::vector<T>& held, T item) {
        // What is gained while disarmed never enters a list, so the test's own handles do not show
        // up as left behind.
        if (armed) held.push_back(item);
    }

    template <typename T>
    void Release(std::vector<T>& held, T item) {
        // Looked up even when disarmed, so that something taken while armed may be given back
        // later. An item that was never taken is simply not found.
        auto found = std::find(held.begin(), held.end(), item);
        if (found != held.end()) held.erase(found);
    }
};

namespace {

// The hooks must have the system's own signatures, which leave no room for an object, so they
// reach the state through this pointer. They use it without a check: it has to be set before the
// first hook goes in and stay set until the last one is gone.
SystemCalls::State* state = nullptr;

// The shape the other counted hooks follow: ask for a fault first, so that a failed call does no
// real work, then forward. The signature and WINAPI must match the real function, because callers
// jump here through the import slot.
HANDLE WINAPI HookCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD attributes, HANDLE model) {
    if (const SysFault* fault = state->Count(SysCall::CreateFileW)) return state->Fail(fault, INVALID_HANDLE_VALUE);
    HANDLE file = state->Original<decltype(&::CreateFileW)>(SysCall::CreateFileW)(name, access, share, security,
                                                                                  disposition, attributes, model);
    // A failed open gives INVALID_HANDLE_VALUE, not null, so that is the value to keep out of the
    // list.
    if (file != INVALID_HANDLE_VALUE) state->Take(state->files, file);
    return file;
}

// A short transfer really moves the first half of the bytes and succeeds,
// as a file system that runs out of room does.
BOOL WINAPI HookReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
    const SysFault* fault = state->Count(SysCall::ReadFile);
    if (fault != nullptr && !fault->shortTransfer) {
        // A failed read reports no bytes. The pointer may be null, as the system allows for
        // overlapped transfers.
        if (got != nullptr) *got = 0;
        return state->Fail(fault, FALSE);
    }
    // 4096 bytes asked become 2048. The division rounds down, so a read of one byte becomes a read
    // of none, which looks like the end of the file.
    if (fault != nullptr) count /= 2;
    return state->Original<decltype(&::ReadFile)>(SysCall::ReadFile)(file, buffer, count, got, overlapped);
}

BOOL WINAPI HookWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    const SysFault* fault = state->Count(SysCall::WriteFile);
    if (fault != nullptr && !fault->shortTransfer) {
        if (written != nullptr) *written = 0;
        return state->Fail(fault, FALSE);
    }
    // 100 bytes asked become 50, and the call still returns TRUE: the caller can tell only by
    // comparing the written count with what it asked for.
    if (fault != nullptr) count /= 2;
    return state->Original<decltype(&::WriteFile)>(SysCall::WriteFile)(file, buffer, count, written, overlapped);
}

DWORD WINAPI HookSetFilePointer(HANDLE file, LONG low, PLONG high, DWORD method) {
    // The failure value can also be the low half of a real position in a large file. Callers tell
    // the two apart by the last error, so a fault here needs an error other than 0.
    if (const SysFault* fault = state->Count(SysCall::SetFilePointer)) {
        return state->Fail(fault, INVALID_SET_FILE_POINTER);
    }
    return state->Original<decltype(&::SetFilePointer)>(SysCall::SetFilePointer)(file, low, high, method);
}

BOOL WINAPI HookCloseHandle(HANDLE handle) {
    // A close that is made to fail leaves the file really open and still held, so HeldFiles counts
    // it until it is closed again or ReleaseHeld runs.
    if (const SysFault* fault = state->Count(SysCall::CloseHandle)) return state->Fail(fault, FALSE);
    BOOL closed = state->Original<decltype(&::CloseHandle)>(SysCall::CloseHandle)(handle);
    // Handles that are not in the list, such as those of other objects, pass through without
    // effect on it.
    if (closed) state->Release(state->files, handle);
    return closed;
}

BOOL WINAPI HookDeleteFileW(LPCWSTR name) {
    if (const SysFault* fault = state->Count(SysCall::DeleteFileW)) return state->Fail(fault, FALSE);
    return state->Original<decltype(&::DeleteFileW)>(SysCall::DeleteFileW)(name);
}

HLOCAL WINAPI HookLocalAlloc(UINT flags, SIZE_T bytes) {
    if (const SysFault* fault = state->Count(SysCall::LocalAlloc)) return state->Fail<HLOCAL>(fault, nullptr);
    HLOCAL block = state->Original<decltype(&::LocalAlloc)>(SysCall::LocalAlloc)(flags, bytes);
    if (block != nullptr) state->Take(state->localBlocks, block);
    return block;
}

HLOCAL WINAPI HookLocalFree(HLOCAL block) {
    HLOCAL left = state->localFree(block);
    // LocalFree returns null when it succeeds and the block itself when it fails, so null means
    // that the block is gone. Only the handle's value is compared after that, never its memory.
    if (left == nullptr) state->Release(state->localBlocks, block);
    return left;
}

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (const SysFault* fault = state->Count(SysCall::GlobalAlloc)) return state->Fail<HGLOBAL>(fault, nullptr);
    HGLOBAL block = state->Original<decltype(&::GlobalAlloc)>(SysCall::GlobalAlloc)(flags, bytes);
    if (block != nullptr) state->Take(state->globalBlocks, block);
    return block;
}

HGLOBAL WINAPI HookGlobalFree(HGLOBAL block) {
    HGLOBAL left = state->globalFree(block);
    // The same rule as for LocalFree, on a list of its own.
    if (left == nullptr) state->Release(state->globalBlocks, block);
    return left;
}

LPVOID WINAPI HookGlobalLock(HGLOBAL block) {
    // Locks are counted but not followed; a block leaves the held list only through GlobalFree.
    if (const SysFault* fault = state->Count(SysCall::GlobalLock)) return state->Fail<LPVOID>(fault, nullptr);
    return state->Original<decltype(&::GlobalLock)>(SysCall::GlobalLock)(block);
}

int WINAPI HookMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR out, int units) {
    // A call that only measures, with no room for output, counts too. Where the driver measures
    // and then converts, nth 1 hits the measuring and nth 2 the conversion.
    if (const SysFault* fault = state->Count(SysCall::MultiByteToWideChar)) return state->Fail(fault, 0);
    return state->Original<decltype(&::MultiByteToWideChar)>(SysCall::MultiByteToWideChar)(codePage, flags, text,
                                                                                            bytes, out, units);
}

int WINAPI HookWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR out, int bytes,
                                   LPCCH defaultChar, LPBOOL usedDefault) {
    if (const SysFault* fault = state->Count(SysCall::WideCharToMultiByte)) return state->Fail(fault, 0);
    return state->Original<decltype(&::WideCharToMultiByte)>(SysCall::WideCharToMultiByte)(
        codePage, flags, text, units, out, bytes, defaultChar, usedDefault);
}

HMODULE WINAPI HookLoadLibraryW(LPCWSTR name) {
    // Read before the fault is looked up, so that a load made to fail records its error mode as
    // well. Count does its own check of armed, so this line needs one too.
    if (state->armed) state->loadErrorMode = GetThreadErrorMode();
    if (const SysFault* fault = state->Count(SysCall::LoadLibraryW)) return state->Fail<HMODULE>(fault, nullptr);
    return state->Original<decltype(&::LoadLibraryW)>(SysCall::LoadLibraryW)(name);
}

HMODULE WINAPI HookLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    // Both load hooks write the same field; the latest load wins.
    if (state->armed) state->loadErrorMode = GetThreadErrorMode();
    if (const SysFault* fault = state->Count(SysCall::LoadLibraryExW)) return state->Fail<HMODULE>(fault, nullptr);
    return state->Original<decltype(&::LoadLibraryExW)>(SysCall::LoadLibraryExW)(name, file, flags);
}

FARPROC WINAPI HookGetProcAddress(HMODULE module, LPCSTR name) {
    // The name may be an ordinal in place of a pointer to text, so it is passed on without being
    // read.
    if (const SysFault* fault = state->Count(SysCall::GetProcAddress)) return state->Fail<FARPROC>(fault, nullptr);
    return state->Original<decltype(&::GetProcAddress)>(SysCall::GetProcAddress)(module, name);
}

BOOL WINAPI HookFreeLibrary(HMODULE module) {
    // A failed release leaves the module loaded, since the original is not called. Modules are not
    // kept in any held list.
    if (const SysFault* fault = state->Count(SysCall::FreeLibrary)) return state->Fail(fault, FALSE);
    return state->Original<decltype(&::FreeLibrary)>(SysCall::FreeLibrary)(module);
}

HMODULE WINAPI HookGetModuleHandleA(LPCSTR name) {
    if (const SysFault* fault = state->Count(SysCall::GetModuleHandleA)) return state->Fail<HMODULE>(fault, nullptr);
    return state->Original<decltype(&::GetModuleHandleA)>(SysCall::GetModuleHandleA)(name);
}

DWORD WINAPI HookGetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
    if (const SysFault* fault = state->Count(SysCall::GetModuleFileNameA)) return state->Fail<DWORD>(fault, 0);
    return state->Original<decltype(&::GetModuleFileNameA)>(SysCall::GetModuleFileNameA)(module, name, size);
}

DWORD WINAPI HookGetFileVersionInfoSizeA(LPCSTR name, LPDWORD handle) {
    if (const SysFault* fault = state->Count(SysCall::GetFileVersionInfoSizeA)) return state->Fail<DWORD>(fault, 0);
    return state->Original<decltype(&::GetFileVersionInfoSizeA)>(SysCall::GetFileVersionInfoSizeA)(name, handle);
}

BOOL WINAPI HookGetFileVersionInfoA(LPCSTR name, DWORD handle, DWORD size, LPVOID block) {
    if (const SysFault* fault = state->Count(SysCall::GetFileVersionInfoA)) return state->Fail(fault, FALSE);
    return state->Original<decltype(&::GetFileVersionInfoA)>(SysCall::GetFileVersionInfoA)(name, handle, size, block);
}

BOOL WINAPI HookVerQueryValueA(LPCVOID block, LPCSTR query, LPVOID* value, PUINT length) {
    // On a fault the value and length are left as the caller set them; only the result tells it
    // that nothing was found.
    if (const SysFault* fault = state->Count(SysCall::VerQueryValueA)) return state->Fail(fault, FALSE);
    return state->Original<decltype(&::VerQueryValueA)>(SysCall::VerQueryValueA)(block, query, value, length);
}

// Never shown: a test has no one to press the button.
int WINAPI HookMessageBoxA(HWND, LPCSTR, LPCSTR, UINT) {
    // 0 is what MessageBoxA returns when it cannot make the box. Without a fault the answer is
    // IDOK, whichever buttons were asked for, and this holds when disarmed too.
    if (const SysFault* fault = state->Count(SysCall::MessageBoxA)) return state->Fail(fault, 0);
    return IDOK;
}

// Indexed by SysCall, so the order must be that of the enum. The types are lost in the cast: a
// swapped pair would compile and put a hook with the wrong signature into a slot.
void* const kReplacements[] = {
    reinterpret_cast<void*>(&HookCreateFileW),
    reinterpret_cast<void*>(&HookReadFile),
    reinterpret_cast<void*>(&HookWriteFile),
    reinterpret_cast<void*>(&HookSetFilePointer),
    reinterpret_cast<void*>(&HookCloseHandle),
    reinterpret_cast<void*>(&HookDeleteFileW),
    reinterpret_cast<void*>(&HookLocalAlloc),
    reinterpret_cast<void*>(&HookGlobalAlloc),
    reinterpret_cast<void*>(&HookGlobalLock),
    reinterpret_cast<void*>(&HookMultiByteToWideChar),
    reinterpret_cast<void*>(&HookWideCharToMultiByte),
    reinterpret_cast<void*>(&HookLoadLibraryW),
    reinterpret_cast<void*>(&HookLoadLibraryExW),
    reinterpret_cast<void*>(&HookGetProcAddress),
    reinterpret_cast<void*>(&HookFreeLibrary),
    reinterpret_cast<void*>(&HookGetModuleHandleA),
    reinterpret_cast<void*>(&HookGetModuleFileNameA),
    reinterpret_cast<void*>(&HookGetFileVersionInfoSizeA),
    reinterpret_cast<void*>(&HookGetFileVersionInfoA),
    reinterpret_cast<void*>(&HookVerQueryValueA),
    reinterpret_cast<void*>(&HookMessageBoxA),
};
static_assert(std::size(kReplacements) == SYS_CALLS, "a replacement for every call");

}  // namespace

SystemCalls::SystemCalls() : state_(std::make_unique<State>()) {
    // Set before any hook is installed, because a hook can be called as soon as it is in its slot.
    state = state_.get();
    // Only what this program imports: a program without the catalogue's
    // code has no version or message box calls to take.
    for (const CallRow& row : kCalls) {
        // A call skipped here keeps a null original and a count of 0, and a fault injected for it
        // is never met.
        if (!ImportHook::Imported(row.library, row.name)) continue;
        auto hook = std::make_unique<ImportHook>(row.library, row.name, kReplacements[static_cast<int>(row.call)]);
        state_->originals[static_cast<int>(row.call)] = hook->original<void*>();
        state_->hooks.push_back(std::move(hook));
    }
    // The releases are followed, never failed: nothing can be done about one.
    state_->localFree = &::LocalFree;
    // Both pointers get a default first, so that ReleaseHeld can call them without a check even
    // where the import is not taken.
    state_->globalFree = &::GlobalFree;
    if (ImportHook::Imported("kernel32.dll", "LocalFree")) {
        auto hook = std::make_unique<ImportHook>("kernel32.dll", "LocalFree", reinterpret_cast<void*>(&HookLocalFree));
        // From here on this is the address the slot held before, so the hook forwards to the
        // system and not back into itself.
        state_->localFree = hook->original<decltype(&::LocalFree)>();
        state_->hooks.push_back(std::move(hook));
    }
    if (ImportHook::Imported("kernel32.dll", "GlobalFree")) {
        auto hook =
            std::make_unique<ImportHook>("kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&HookGlobalFree));
        state_->globalFree = hook->original<decltype(&::GlobalFree)>();
        state_->hooks.push_back(std::move(hook));
    }
}

SystemCalls::~SystemCalls() {
    // Last hook first, so that every slot gets its own original back.
    while (!state_->hooks.empty()) state_->hooks.pop_back();
    // Cleared only once every hook is out, since a hook still in place would go through a null
    // pointer. What is still held is not released here; that is left to ReleaseHeld.
    state = nullptr;
}

const char* SystemCalls::Name(SysCall call) {
    return RowOf(call).name;
}

// For WriteFile this gives two errors, the write fault and the full disk, and for every other call
// one. A test can loop over them and inject one fault for each.
std::vector<DWORD> SystemCalls::FailureErrors(SysCall call) {
    const CallRow& row = RowOf(call);
    if (row.otherError == 0) return {row.error};
    return {row.error, row.otherError};
}

// Only the hooks of these two look at shortTransfer; in any other hook such a fault fails the call
// with its error.
bool SystemCalls::Transfers(SysCall call) {
    return call == SysCall::ReadFile || call == SysCall::WriteFile;
}

// Only the switch changes. Counts, faults and held items stay, so numbering goes on where it
// stopped when armed again.
void SystemCalls::Arm(bool armed) {
    state_->armed = armed;
}

// Leaves the armed switch, the recorded load error mode and the held lists as they are.
void SystemCalls::Reset() {
    std::fill(std::begin(state_->calls), std::end(state_->calls), 0);
    state_->faults.clear();
    state_->met.clear();
}

// nth counts from the last Reset, not from here: a fault added for a call that has already gone by
// is never met.
void SystemCalls::Inject(const SysFault& fault) {
    state_->faults.push_back(fault);
    state_->met.push_back(false);
}

// True when no fault was injected. False after a run tells a test that the driver made fewer calls
// of that kind than nth.
bool SystemCalls::Met() const {
    return std::find(state_->met.begin(), state_->met.end(), false) == state_->met.end();
}

int SystemCalls::Calls(SysCall call) const {
    return state_->calls[static_cast<int>(call)];
}

DWORD SystemCalls::LoadErrorMode() const {
    return state_->loadErrorMode;
}

size_t SystemCalls::HeldFiles() const {
    return state_->files.size();
}

size_t SystemCalls::HeldLocalBlocks() const {
    return state_->localBlocks.size();
}

size_t SystemCalls::HeldGlobalBlocks() const {
    return state_->globalBlocks.size();
}

// Goes to the original functions and past the hooks, so these releases are neither counted nor
// made to fail, and the lists do not change while they are being walked.
void SystemCalls::ReleaseHeld() {
    auto closeHandle = state_->Original<decltype(&::CloseHandle)>(SysCall::CloseHandle);
    // Files are held only where CloseHandle is taken.
    if (closeHandle != nullptr) {
        for (HANDLE file : state_->files) (void)closeHandle(file);
    }
    for (HLOCAL block : state_->localBlocks) (void)state_->localFree(block);
    for (HGLOBAL block : state_->globalBlocks) (void)state_->globalFree(block);
    // Emptied so that a second call does not release the same handles and blocks again.
    state_->files.clear();
    state_->localBlocks.clear();
    state_->globalBlocks.clear();
}
