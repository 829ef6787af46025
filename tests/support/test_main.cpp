// The main of every GoogleTest program here. Before it returns it waits
// until each other thread of the process has finished starting. GoogleTest
// starts a thread of its own for every thread that first touches its
// thread-local state, the main thread included, often a few milliseconds
// before a short program ends. Wine 8 (i386) kills the threads of an ending
// process with a signal, and a thread still in its first calls to the Wine
// server takes that signal before its segment registers are set up: the
// handler faults, and the whole process dies of a segmentation fault after
// its last case passed. A thread that has reached its attach notification
// is past that point.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

namespace {

// Threads other than the main one that ran their attach notification and
// have not yet detached.
volatile LONG attachedThreads = 0;

void NTAPI CountThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&attachedThreads);
    if (reason == DLL_THREAD_DETACH) InterlockedDecrement(&attachedThreads);
}

// The process's threads other than the calling one; -1 when they cannot be
// listed.
LONG OtherThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    LONG threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++threads;
    }
    CloseHandle(snapshot);
    return threads - 1;
}

// A thread that never starts (made suspended and left so) must not keep the
// program from ending: after this long the program ends as it would have.
constexpr DWORD START_WAIT_MS = 10000;

void WaitUntilEveryThreadHasStarted() {
    const DWORD began = GetTickCount();
    while (GetTickCount() - began < START_WAIT_MS) {
        const LONG others = OtherThreads();
        // A thread that has detached and not yet gone counts as starting:
        // it is gone in a moment.
        if (others < 0 || others <= attachedThreads) return;
        Sleep(1);
    }
}

}  // namespace

// The loader calls the callbacks listed between the runtime's .CRT$XLA and
// .CRT$XLZ for every thread that starts and ends.
extern "C" {
extern const PIMAGE_TLS_CALLBACK kivCountThread;
__attribute__((section(".CRT$XLK"), used)) const PIMAGE_TLS_CALLBACK kivCountThread = CountThread;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    WaitUntilEveryThreadHasStarted();
    return status;
}
