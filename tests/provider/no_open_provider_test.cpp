// A provider without Open: an open of one of its names fails with
// ERR_OPEN_FAILED without a call and leaves no stream; its other slots
// still serve.
#include "provider_fixture.h"

namespace {

using namespace provtest;

TEST(ProviderWithoutOpen, OpenFailsWithoutACallAndCreateStillServes) {
    ASSERT_NE(nullptr, ResolveProvider(nullptr, L"mem:load"));
    ProviderDouble provider = ProviderDouble::Loaded();
    provider.Reset();
    for (int32_t flags : {0, 2, 0x10002}) {
        SetLastError(ERROR_ACCESS_DENIED);
        EXPECT_EQ(ERR_OPEN_FAILED, StreamOpenW(L"mem:closed.jbg", 0x120000, 0, nullptr, flags)) << flags;
    }
    EXPECT_EQ("", provider.Slots());

    int32_t handle = StreamCreateW(L"mem:closed.jbg", 0x120000, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(0, StreamWrite(handle, "ab", 2));
    EXPECT_EQ(0, StreamClose(handle));
    EXPECT_EQ("Create Write Close", provider.Slots());
}

}  // namespace
