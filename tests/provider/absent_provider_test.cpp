// "mem:" names in a folder without any provider library: the first name
// refuses the provider for good, and every name is a local file.
#include "provider_fixture.h"

namespace {

using namespace provtest;

// The library built for the program folder above; copied here later to
// show that no load is tried once the provider was refused.
constexpr const wchar_t* SHIPPED_PROVIDER = L"..\\..\\kivramn.dll";
constexpr const wchar_t* PROVIDER_HERE = L"kivramn.dll";

TEST(AbsentProvider, FirstNameRefusesTheProviderAndNoLaterNameLoadsIt) {
    (void)DeleteFileW(PROVIDER_HERE);  // left by an earlier run that stopped early
    ASSERT_FALSE(LocalFileExists(PROVIDER_HERE));
    ASSERT_EQ(0, MemEntry().loadFailed);

    StreamObject* object = NewStreamObject();
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(nullptr, ResolveProvider(object, L"mem:first.jbg"));
    EXPECT_EQ(nullptr, object->provider);
    ReleaseStream(object);
    EXPECT_EQ(1, MemEntry().loadFailed);
    EXPECT_EQ(nullptr, MemEntry().library);
    EXPECT_EQ(nullptr, MemEntry().functions);

    // A library that would serve is now beside the program; it is not tried.
    ASSERT_TRUE(CopyFileW(SHIPPED_PROVIDER, PROVIDER_HERE, FALSE));
    EXPECT_EQ(nullptr, ResolveProvider(nullptr, L"mem:second.jbg"));
    EXPECT_EQ(nullptr, LoadedProvider());
    EXPECT_EQ(1, MemEntry().loadFailed);
    ExpectLocalFile(L"mem:absent.jbg");
    EXPECT_EQ(nullptr, LoadedProvider());
    EXPECT_TRUE(DeleteFileW(PROVIDER_HERE));
}

}  // namespace
