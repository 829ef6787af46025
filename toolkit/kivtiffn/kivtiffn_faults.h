// Fault control of the test build of this library (target tag_faulty,
// bin/doubles/tag_faulty/kivtiffn.dll). Only that build exports these
// functions, by name; a test reaches them in the loaded library with
// KivtFaults::Load() and so runs unchanged against the library that its
// folder holds.
//
// Every operation of the library counts its calls, whatever their outcome,
// from the last KivtFaultReset (or from load). Operations are named by their
// exported names ("KivtTagSetAdd"); KivtLiveCounts is not counted.
//
// An armed fault makes a call fail before it does anything: an operation
// that returns a result code returns the fault's code and leaves its outputs
// and the library's state as they were; KivtTagNew, KivtTagSetFind and
// KivtTagSetItem return 0. A failing KivtTagSetAdd still consumes a
// free-standing tag, as every failing add does. Run a scenario once to count
// the calls, then once for each call with that call failing.
#ifndef TOOLKIT_KIVTIFFN_FAULTS_H
#define TOOLKIT_KIVTIFFN_FAULTS_H

#include <stdint.h>

#include "../../include/kivapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Arms a fault: the nth call of `operation` counted from the last reset
// (1 is the first), or with nth 0 every call from now on, fails with `code`.
// Faults add up, up to 64. KIVT_ERR_ARGUMENT for an unknown name, a code
// that is not negative, or too many faults; 0 otherwise.
typedef int32_t(KIVAPI* KivtFaultFailFn)(const char* operation, uint32_t nth, int32_t code);

// Disarms every fault and sets every call count to 0. Returns 0.
typedef int32_t(KIVAPI* KivtFaultResetFn)(void);

// Calls of `operation` since the last reset, or KIVT_ERR_ARGUMENT for an
// unknown name.
typedef int32_t(KIVAPI* KivtFaultCallsFn)(const char* operation);

#ifdef KIVT_FAULTS
// The library's own definitions; exported by name beside the .def's exports.
__declspec(dllexport) int32_t KIVAPI KivtFaultFail(const char* operation, uint32_t nth, int32_t code);
__declspec(dllexport) int32_t KIVAPI KivtFaultReset(void);
__declspec(dllexport) int32_t KIVAPI KivtFaultCalls(const char* operation);
#endif

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !defined(KIVT_FAULTS)
#include <windows.h>

// The fault controls of the tag library loaded in this process; each is
// null when that library is not the test build.
struct KivtFaults {
    KivtFaultFailFn fail = nullptr;
    KivtFaultResetFn reset = nullptr;
    KivtFaultCallsFn calls = nullptr;

    static KivtFaults Load() {
        KivtFaults faults;
        HMODULE module = GetModuleHandleA("kivtiffn.dll");
        if (module == nullptr) return faults;
        faults.fail = Lookup<KivtFaultFailFn>(module, "KivtFaultFail");
        faults.reset = Lookup<KivtFaultResetFn>(module, "KivtFaultReset");
        faults.calls = Lookup<KivtFaultCallsFn>(module, "KivtFaultCalls");
        return faults;
    }

    bool Present() const { return fail != nullptr && reset != nullptr && calls != nullptr; }

private:
    template <typename Fn>
    static Fn Lookup(HMODULE module, const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};
#endif

#endif
