// A provider library that exports neither lookup function: it stays loaded,
// is not loaded again, and the lookup is repeated for every later name,
// which meanwhile is a local file.
#include "provider_fixture.h"

namespace {

using namespace provtest;

using GetTableFn = const IOFuncs*(KIVAPI*)();

TEST(ProviderWithoutLookup, StaysLoadedAndIsAskedAgainForEachName) {
    RemoveAttachLog();
    EXPECT_EQ(nullptr, ResolveProvider(nullptr, L"mem:first"));
    HMODULE module = LoadedProvider();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(module, MemEntry().library);
    EXPECT_EQ(0, MemEntry().loadFailed);
    EXPECT_EQ(nullptr, MemEntry().functions);

    ExpectLocalFile(L"mem:no-lookup.jbg");
    EXPECT_EQ(module, MemEntry().library);
    EXPECT_EQ(0, MemEntry().loadFailed);
    EXPECT_EQ(1, AttachCount());

    // Put a library that has the export in the entry's place: the next name
    // looks the export up again, in that library, without loading anything.
    constexpr const wchar_t* serving = L"kivramn_serving.dll";
    ASSERT_TRUE(CopyFileW(L"..\\..\\kivramn.dll", serving, FALSE) || LocalFileExists(serving));
    HMODULE servingModule = LoadLibraryW(serving);
    ASSERT_NE(nullptr, servingModule);
    auto lookup = ProcAddress<GetTableFn>(servingModule, "RIOGetIOFuncsW");
    ASSERT_NE(nullptr, lookup);
    MemEntry().library = servingModule;

    EXPECT_EQ(&MemEntry(), ResolveProvider(nullptr, L"mem:second"));
    EXPECT_EQ(lookup(), MemEntry().functions);
    EXPECT_EQ(servingModule, MemEntry().library);
    EXPECT_EQ(1, AttachCount());
}

}  // namespace
