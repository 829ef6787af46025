// A provider without Close: closing one of its streams fails with the mapped
// last error and keeps the stream object, whose handle still works.
#include "provider_fixture.h"

namespace {

using namespace provtest;

TEST(ProviderWithoutClose, CloseFailsAndKeepsTheStream) {
    ASSERT_NE(nullptr, ResolveProvider(nullptr, L"mem:load"));
    ProviderDouble provider = ProviderDouble::Loaded();
    provider.Reset();
    int32_t handle = StreamOpenW(L"mem:kept.jbg", 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    StreamObject* object = StreamOfHandle(handle);
    int32_t providerHandle = object->providerHandle;

    struct Case {
        const char* id;
        DWORD lastError;
        int32_t expect;
    } cases[] = {
        {"no-error", 0, ERR_NOT_AVAILABLE},
        {"access-denied", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"invalid-handle", ERROR_INVALID_HANDLE, ERR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(c.lastError);
        EXPECT_EQ(c.expect, StreamClose(handle)) << c.id;
        // The object is whole and still serves its handle.
        EXPECT_EQ(&MemEntry(), object->provider) << c.id;
        EXPECT_EQ(providerHandle, object->providerHandle) << c.id;
        EXPECT_EQ(std::wstring(L"mem:kept.jbg"), object->name) << c.id;
        char buffer[4];
        EXPECT_EQ(3, StreamRead(handle, buffer, 4)) << c.id;
    }
    EXPECT_EQ(0, StreamClose(0));
    EXPECT_EQ("Open Read Read Read", provider.Slots());
    for (const ProviderCall& call : provider.Calls()) {
        if (call.slot == PD_READ) {
            EXPECT_EQ(providerHandle, call.handle);
        }
    }
}

}  // namespace
