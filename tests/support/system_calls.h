// The system calls that the driver code linked into a test program makes,
// taken through the program's imports while a SystemCalls lives. Armed, it
// counts every call by kind, makes a chosen call fail as the system fails
// it (the call's failure value and a last error) or, for a read or a write,
// move only half of the bytes asked, and keeps the file handles and memory
// blocks that the calls took and have not given back, so that a test can
// show that nothing was left behind. A message box is counted, never shown.
// Disarmed, every call passes straight through, and only releases of what
// was taken while armed are still followed.
#ifndef TESTS_SUPPORT_SYSTEM_CALLS_H
#define TESTS_SUPPORT_SYSTEM_CALLS_H

#include <windows.h>

#include <cstddef>
#include <memory>
#include <vector>

enum class SysCall {
    CreateFileW,
    ReadFile,
    WriteFile,
    SetFilePointer,
    CloseHandle,
    DeleteFileW,
    LocalAlloc,
    GlobalAlloc,
    GlobalLock,
    MultiByteToWideChar,
    WideCharToMultiByte,
    LoadLibraryW,
    LoadLibraryExW,
    GetProcAddress,
    FreeLibrary,
    GetModuleHandleA,
    GetModuleFileNameA,
    GetFileVersionInfoSizeA,
    GetFileVersionInfoA,
    VerQueryValueA,
    MessageBoxA,
};
constexpr int SYS_CALLS = static_cast<int>(SysCall::MessageBoxA) + 1;

// What one armed call does instead of its work.
struct SysFault {
    SysCall call = SysCall::CreateFileW;
    int nth = 0;                // 1 is the first call of its kind since Reset
    bool shortTransfer = false; // ReadFile, WriteFile: move half the bytes asked, and succeed
    DWORD error = 0;            // otherwise: fail, leaving this last error
};

class SystemCalls {
public:
    SystemCalls();
    SystemCalls(const SystemCalls&) = delete;
    SystemCalls& operator=(const SystemCalls&) = delete;
    ~SystemCalls();

    static const char* Name(SysCall call);
    // The last errors a test fails the call with: the system's usual one,
    // chosen outside the driver's mapping where the call's own default code
    // should show; for WriteFile also a full disk.
    static std::vector<DWORD> FailureErrors(SysCall call);
    // Whether the call moves bytes, and so can also come short.
    static bool Transfers(SysCall call);

    void Arm(bool armed);
    // Counts back to 0 and no faults; what is held stays held.
    void Reset();
    // Adds a fault to those injected since Reset.
    void Inject(const SysFault& fault);
    // Whether the calls of every injected fault were made.
    bool Met() const;

    int Calls(SysCall call) const;
    // The calling thread's error mode (GetThreadErrorMode) when LoadLibraryW
    // or LoadLibraryExW was last called while armed; 0 before any such call.
    DWORD LoadErrorMode() const;
    int Boxes() const { return Calls(SysCall::MessageBoxA); }

    // Taken while armed and not released since.
    size_t HeldFiles() const;
    size_t HeldLocalBlocks() const;
    size_t HeldGlobalBlocks() const;
    // Closes and frees what is still held, so that the next run starts
    // clean and the scratch files can go.
    void ReleaseHeld();

    struct State;  // what the hooks keep

private:
    std::unique_ptr<State> state_;
};

#endif
