// Shared by the provider tests: the test provider that the stream layer
// loaded, reached through its module, and the local files that names
// nobody claims turn into.
#ifndef TESTS_PROVIDER_PROVIDER_FIXTURE_H
#define TESTS_PROVIDER_PROVIDER_FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../hosting/result_codes.h"
#include "../../host/proc_address.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/provider.h"
#include "../../stream/stream_object.h"
#include "../doubles/providers/provider_double.h"

namespace provtest {

constexpr const wchar_t* PROVIDER_MODULE = L"kivramn";

inline ProviderEntry& MemEntry() { return ProviderTable[0]; }

inline HMODULE LoadedProvider() { return GetModuleHandleW(PROVIDER_MODULE); }

// The test provider as the stream layer loaded it.
class ProviderDouble {
public:
    explicit ProviderDouble(HMODULE module)
        : log_(ProcAddress<ProviderDoubleLogFn>(module, "ProviderDoubleLog")),
          reset_(ProcAddress<ProviderDoubleResetFn>(module, "ProviderDoubleReset")),
          setResult_(ProcAddress<ProviderDoubleSetResultFn>(module, "ProviderDoubleSetResult")),
          setLastError_(ProcAddress<ProviderDoubleSetLastErrorFn>(module, "ProviderDoubleSetLastError")),
          attachErrorMode_(ProcAddress<ProviderDoubleAttachErrorModeFn>(module, "ProviderDoubleAttachErrorMode")) {}

    // The loaded double; fails the test when none is loaded.
    static ProviderDouble Loaded() {
        HMODULE module = LoadedProvider();
        EXPECT_NE(nullptr, module) << "the test provider is not loaded";
        ProviderDouble provider(module);
        EXPECT_TRUE(provider.log_ && provider.reset_ && provider.setResult_ && provider.setLastError_ &&
                    provider.attachErrorMode_);
        return provider;
    }

    std::vector<ProviderCall> Calls() const {
        std::vector<ProviderCall> calls(static_cast<size_t>(log_(nullptr, 0)));
        log_(calls.data(), static_cast<int32_t>(calls.size()));
        return calls;
    }

    // The slots called, in order: "Open Read Close".
    std::string Slots() const {
        static const char* const names[PD_SLOTS] = {"Create", "Delete", "Open", "Close", "Write", "Read", "Seek"};
        std::string out;
        for (const ProviderCall& call : Calls()) {
            if (!out.empty()) out += ' ';
            out += names[call.slot];
        }
        return out;
    }

    void Reset() const { reset_(); }
    void SetResult(ProviderSlot slot, int32_t result) const { setResult_(slot, result); }
    void SetLastError(ProviderSlot slot, uint32_t error) const { setLastError_(slot, error); }
    uint32_t AttachErrorMode() const { return attachErrorMode_(); }

private:
    ProviderDoubleLogFn log_;
    ProviderDoubleResetFn reset_;
    ProviderDoubleSetResultFn setResult_;
    ProviderDoubleSetLastErrorFn setLastError_;
    ProviderDoubleAttachErrorModeFn attachErrorMode_;
};

// How often a test provider was loaded in this folder since the log was
// removed.
inline int AttachCount() {
    std::ifstream log("provider_attach.log");
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
}

inline void RemoveAttachLog() {
    (void)DeleteFileW(PD_ATTACH_LOG);  // absent on a first run
}

inline bool LocalFileExists(const wchar_t* name) {
    return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
}

inline std::string LocalFileBytes(const wchar_t* name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A name that no provider claims goes to a local file of that very name:
// created, written, read back and deleted through the built-in functions,
// with nothing reaching a provider.
inline void ExpectLocalFile(const wchar_t* name) {
    SCOPED_TRACE(testing::Message() << "local file " << std::string(name, name + wcslen(name)));
    (void)DeleteFileW(name);  // left by an earlier run that stopped early
    int32_t handle = StreamCreateW(name, 0x120000, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(nullptr, StreamOfHandle(handle)->provider);
    EXPECT_EQ(0, StreamWrite(handle, "local", 5));
    EXPECT_EQ(0, StreamClose(handle));
    EXPECT_EQ("local", LocalFileBytes(name));
    handle = StreamOpenW(name, 0x120000, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    char buffer[8] = {};
    EXPECT_EQ(5, StreamRead(handle, buffer, 8));
    EXPECT_EQ(0, StreamClose(handle));
    EXPECT_EQ(0, StreamDeleteW(name, 0));
    EXPECT_FALSE(LocalFileExists(name));
}

}  // namespace provtest

#endif
