// A provider whose Create fails with a code of its own: the create fails as
// a create, with the last error mapped over ERR_CREATE_FAILED; the
// provider's code is not passed on. A Create that returns 0 fails the same.
#include "provider_fixture.h"

namespace {

using namespace provtest;

constexpr int32_t PROVIDER_OWN_CODE = -7777;

TEST(ProviderCreateFailing, CreateFailsWithTheMappedLastError) {
    ASSERT_NE(nullptr, ResolveProvider(nullptr, L"mem:load"));
    ProviderDouble provider = ProviderDouble::Loaded();
    struct Case {
        const char* id;
        bool setResult;
        int32_t providerResult;
        DWORD lastError;
        int32_t expect;
    } cases[] = {
        {"own-code", false, PROVIDER_OWN_CODE, 0, ERR_CREATE_FAILED},
        {"own-code-access-denied", false, PROVIDER_OWN_CODE, ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"own-code-unlisted-error", false, PROVIDER_OWN_CODE, ERROR_FILE_EXISTS, ERR_CREATE_FAILED},
        {"own-code-bad-parameter", false, PROVIDER_OWN_CODE, ERROR_INVALID_PARAMETER, ERR_INVALID_PARAMETER},
        {"zero", true, 0, 0, ERR_CREATE_FAILED},
        {"zero-path-not-found", true, 0, ERROR_PATH_NOT_FOUND, ERR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        provider.Reset();
        if (c.setResult) provider.SetResult(PD_CREATE, c.providerResult);
        provider.SetLastError(PD_CREATE, c.lastError);
        EXPECT_EQ(c.expect, StreamCreateW(L"mem:fails.jbg", 0x120000, 0, nullptr, 0)) << c.id;
        ASSERT_EQ("Create", provider.Slots()) << c.id;
        EXPECT_EQ(c.providerResult, provider.Calls()[0].result) << c.id;
    }
    // Open is not touched by the create's failures.
    provider.Reset();
    int32_t handle = StreamOpenW(L"mem:fails.jbg", 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(0, StreamClose(handle));
    EXPECT_EQ("Open Close", provider.Slots());
}

}  // namespace
