// A provider whose table is of version 2: refused and unloaded on the first
// name, never loaded again; its names are local files.
#include "provider_fixture.h"

namespace {

using namespace provtest;

TEST(Version2Provider, TableIsRefusedAndTheLibraryUnloaded) {
    RemoveAttachLog();
    EXPECT_EQ(nullptr, ResolveProvider(nullptr, L"mem:first.jbg"));
    EXPECT_EQ(1, AttachCount());
    EXPECT_EQ(nullptr, LoadedProvider());
    EXPECT_EQ(1, MemEntry().loadFailed);
    EXPECT_EQ(nullptr, MemEntry().library);
    EXPECT_EQ(nullptr, MemEntry().functions);

    EXPECT_EQ(nullptr, ResolveProvider(nullptr, L"mem:second.jbg"));
    ExpectLocalFile(L"mem:v2.jbg");
    EXPECT_EQ(1, AttachCount());
    EXPECT_EQ(nullptr, LoadedProvider());
}

}  // namespace
