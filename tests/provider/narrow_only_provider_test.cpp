// A provider that exports only "RIOGetIOFuncs": the stream layer falls back
// to it, and its table's version (4) still decides the form of the names.
#include "provider_fixture.h"

namespace {

using namespace provtest;

using GetTableFn = const IOFuncs*(KIVAPI*)();

TEST(NarrowLookupProvider, ServesThroughTheFallbackExport) {
    ProviderEntry* entry = ResolveProvider(nullptr, L"mem:first");
    ASSERT_EQ(&MemEntry(), entry);
    HMODULE module = LoadedProvider();
    ASSERT_NE(nullptr, module);
    ASSERT_EQ(nullptr, GetProcAddress(module, "RIOGetIOFuncsW"));
    auto lookup = ProcAddress<GetTableFn>(module, "RIOGetIOFuncs");
    ASSERT_NE(nullptr, lookup);
    EXPECT_EQ(lookup(), entry->functions);

    ProviderDouble provider = ProviderDouble::Loaded();
    provider.Reset();
    int32_t handle = StreamOpenW(L"mem:fallback.jbg", 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(0, StreamClose(handle));
    ASSERT_EQ("Open Close", provider.Slots());
    ProviderCall open = provider.Calls()[0];
    EXPECT_EQ(0, open.narrow);
    EXPECT_EQ(std::wstring(L"mem:fallback.jbg"), open.name);
}

}  // namespace
