// A provider whose Open returns 0: that counts as a failure, and every
// failed provider open gives ERR_OPEN_FAILED itself, whatever the provider
// returned and whatever the last error says.
#include "provider_fixture.h"

namespace {

using namespace provtest;

TEST(ProviderOpenReturningZero, OpenFailsWithOpenFailed) {
    ASSERT_NE(nullptr, ResolveProvider(nullptr, L"mem:load"));
    ProviderDouble provider = ProviderDouble::Loaded();
    struct Case {
        const char* id;
        bool setResult;
        int32_t providerResult;
        DWORD lastError;
    } cases[] = {
        {"zero", false, 0, 0},
        {"zero-access-denied", false, 0, ERROR_ACCESS_DENIED},
        {"own-code", true, -55, ERROR_FILE_NOT_FOUND},
        {"minus-one", true, -1, 0},
    };
    for (const Case& c : cases) {
        provider.Reset();
        if (c.setResult) provider.SetResult(PD_OPEN, c.providerResult);
        provider.SetLastError(PD_OPEN, c.lastError);
        EXPECT_EQ(ERR_OPEN_FAILED, StreamOpenW(L"mem:zero.jbg", 0, 0, nullptr, 2)) << c.id;
        ASSERT_EQ("Open", provider.Slots()) << c.id;
        EXPECT_EQ(c.providerResult, provider.Calls()[0].result) << c.id;
    }
    // Create is not touched by the open's failures.
    provider.Reset();
    int32_t handle = StreamCreateW(L"mem:zero.jbg", 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(0, StreamClose(handle));
    EXPECT_EQ("Create Close", provider.Slots());
}

}  // namespace
