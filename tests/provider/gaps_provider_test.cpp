// A provider whose table leaves Create, Delete, Write, Read and Seek empty:
// each of these fails without a call, with the last error mapped over
// ERR_CREATE_FAILED or ERR_NOT_AVAILABLE; open and close still work.
#include "provider_fixture.h"

namespace {

using namespace provtest;

enum class Op { Create, Delete, Write, Read, Seek };

TEST(ProviderWithEmptySlots, EmptySlotsFailWithTheMappedLastError) {
    ASSERT_NE(nullptr, ResolveProvider(nullptr, L"mem:load"));
    ProviderDouble provider = ProviderDouble::Loaded();
    int32_t handle = StreamOpenW(L"mem:gaps", 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    provider.Reset();

    // The last error is still what an earlier call left: the empty slot sets
    // none, so the mapping reads that one.
    struct Case {
        const char* id;
        Op op;
        DWORD lastError;
        int32_t expect;
    } cases[] = {
        {"create-no-error", Op::Create, 0, ERR_CREATE_FAILED},
        {"create-access-denied", Op::Create, ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"create-unlisted-error", Op::Create, ERROR_FILE_EXISTS, ERR_CREATE_FAILED},
        {"delete-no-error", Op::Delete, 0, ERR_NOT_AVAILABLE},
        {"delete-not-found", Op::Delete, ERROR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND},
        {"write-no-error", Op::Write, 0, ERR_NOT_AVAILABLE},
        {"write-lock-violation", Op::Write, ERROR_LOCK_VIOLATION, ERR_LOCK_VIOLATION},
        {"read-no-error", Op::Read, 0, ERR_NOT_AVAILABLE},
        {"read-access-denied", Op::Read, ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"read-unlisted-error", Op::Read, ERROR_FILE_EXISTS, ERR_NOT_AVAILABLE},
        {"seek-no-error", Op::Seek, 0, ERR_NOT_AVAILABLE},
        {"seek-no-memory", Op::Seek, ERROR_NOT_ENOUGH_MEMORY, ERR_IO_FAILURE},
    };
    for (const Case& c : cases) {
        char buffer[4] = {'#', '#', '#', '#'};
        SetLastError(c.lastError);
        int32_t result = 0;
        switch (c.op) {
            case Op::Create: result = StreamCreateW(L"mem:gaps", 0, 0, nullptr, 0); break;
            case Op::Delete: result = StreamDeleteW(L"mem:gaps", 0); break;
            case Op::Write: result = StreamWrite(handle, "ab", 2); break;
            case Op::Read: result = StreamRead(handle, buffer, 4); break;
            case Op::Seek: result = StreamSeek(handle, 1, SEEK_FROM_START); break;
        }
        EXPECT_EQ(c.expect, result) << c.id;
        EXPECT_EQ(std::string(4, '#'), std::string(buffer, 4)) << c.id;
    }
    EXPECT_EQ("", provider.Slots());

    EXPECT_EQ(0, StreamClose(handle));
    EXPECT_EQ("Close", provider.Slots());
}

}  // namespace
