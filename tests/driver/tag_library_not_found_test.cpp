// When the lookup of KivtTagUnicodeGetCount does not find the tag library
// loaded (GetModuleHandleA failing), a UTF-16 file name cannot be read, now
// or later, as with a library that lacks the function. Runs in a process of
// its own, since the lookup is made once per process.
#include <gtest/gtest.h>

#include "../support/system_calls.h"
#include "document_fixture.h"

namespace {

class TagLibraryNotFound : public doctest::RecordedDocument {};

TEST_F(TagLibraryNotFound, Utf16NameGivesNotAvailableOnEveryRead) {
    ASSERT_EQ(0, KivtTagPutTextW(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), L"w.jbg"));
    io.file = doctest::Document(doctest::HeaderFields{}, 10);
    int32_t first = 0;
    {
        SystemCalls sys;
        sys.Inject(SysFault{SysCall::GetModuleHandleA, 1, false, ERROR_MOD_NOT_FOUND});
        sys.Arm(true);
        first = ZorAZUZDocOpen(instance);
        sys.Arm(false);
        EXPECT_TRUE(sys.Met());
    }
    EXPECT_EQ(ERR_NOT_AVAILABLE, first);
    EXPECT_EQ("", io.Sequence());

    Renew();
    ASSERT_EQ(0, KivtTagPutTextW(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), L"w.jbg"));
    io.file = doctest::Document(doctest::HeaderFields{}, 10);
    EXPECT_EQ(ERR_NOT_AVAILABLE, ZorAZUZDocOpen(instance)) << "the lookup is not made again";
    EXPECT_EQ("", io.Sequence());
}

}  // namespace
