// A program without a provider library in its folder, run from a folder
// that holds one (the marked test provider, which logs each load there):
// "mem:" names never load it, and are refused as a provider that cannot be
// loaded.
#include "provider_fixture.h"

namespace {

using namespace provtest;

constexpr const wchar_t* PLANTED_PROVIDER = L"kivramn.dll";

TEST(ProviderInCurrentFolder, IsNeverLoaded) {
    ASSERT_TRUE(LocalFileExists(PLANTED_PROVIDER)) << "the test runs from the folder that holds the planted library";
    RemoveAttachLog();

    EXPECT_EQ(nullptr, ResolveProvider(nullptr, L"mem:first.jbg"));
    EXPECT_EQ(1, MemEntry().loadFailed);
    EXPECT_EQ(nullptr, MemEntry().library);
    // The name then goes on as a local file, which this name cannot be.
    EXPECT_EQ(ERR_OPEN_FAILED, StreamOpenW(L"mem:none.jbg", JBIG_FORMAT_ID, 0, nullptr, 0));
    EXPECT_EQ(nullptr, ResolveProvider(nullptr, L"mem:second.jbg"));

    EXPECT_EQ(nullptr, LoadedProvider());
    EXPECT_EQ(0, AttachCount());
}

}  // namespace
