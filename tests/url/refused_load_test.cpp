// A process whose Internet library cannot be loaded: the system folder holds
// no library that the override (wininet=n) admits, and a wininet.dll planted
// beside the program is never taken in its place. The first name that needs
// the library tries once, and no later name of the process tries again.
#include <gtest/gtest.h>

#include "../../hosting/result_codes.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/stream_object.h"
#include "../doubles/wininet/scripted_wininet.h"
#include "../support/system_calls.h"
#include "url_test_support.h"

using namespace urltest;

namespace {

long LoadAttempts() {
    wchar_t text[16];
    if (GetEnvironmentVariableW(SCRIPTED_WININET_LOAD_ATTEMPTS, text, 16) == 0) return 0;
    return std::wcstol(text, nullptr, 10);
}

TEST(InternetRefused, LoadIsTriedOnceInTheProcess) {
    const std::wstring folder = ProgramFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    ASSERT_TRUE(WriteLocalFile(folder + L"own_name.bin", Pattern(16)));
    ASSERT_TRUE(SetEnvironmentVariableW(SCRIPTED_WININET_LOAD_ATTEMPTS, nullptr));

    struct Step {
        const char* id;
        const wchar_t* name;
        const wchar_t* base;
        bool opens;     // as the local file own_name.bin
        int loads;      // loads tried so far
    };
    const std::vector<Step> steps = {
        {"local name: no load", L"own_name.bin", nullptr, true, 0},
        {"http name: tried, fails as a local file", L"http://docs.test/page.jbg", nullptr, false, 1},
        {"another http name: not tried again", L"http://docs.test/other.jbg", nullptr, false, 1},
        {"ftp name", L"ftp://docs.test/page.jbg", nullptr, false, 1},
        {"local name, http base location: opens, not tried", L"own_name.bin", L"http://docs.test/", true, 1},
    };
    // The library is loaded under the mode that keeps the system's error
    // box away, and the thread's own mode is back afterwards.
    const UINT hostMode = SEM_FAILCRITICALERRORS;
    ASSERT_TRUE(SetThreadErrorMode(hostMode, nullptr));
    SystemCalls sys;
    sys.Arm(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        const int loadsBefore = sys.Calls(SysCall::LoadLibraryExW);
        int32_t handle = StreamOpenW(step.name, 0, 0, step.base, 0);
        EXPECT_EQ(sys.Calls(SysCall::LoadLibraryExW), step.loads);
        EXPECT_EQ(LoadAttempts(), 0) << "the library beside the program was loaded";
        if (step.loads > loadsBefore) {
            EXPECT_EQ(sys.LoadErrorMode(), static_cast<DWORD>(SEM_NOOPENFILEERRORBOX));
        }
        EXPECT_EQ(GetThreadErrorMode(), static_cast<DWORD>(hostMode));
        if (!step.opens) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            continue;
        }
        ASSERT_GT(handle, 0);
        EXPECT_EQ(StreamOfHandle(handle)->inetLibrary, nullptr);
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

}  // namespace
