// With a tag library that lacks KivtTagUnicodeGetCount, a UTF-16 file name
// cannot be read, now or later; narrow names still open. Runs in its own
// folder beside that library, since the lookup is made once per process.
#include <gtest/gtest.h>

#include "document_fixture.h"

namespace {

class NoUnicodeCount : public doctest::RecordedDocument {};

TEST_F(NoUnicodeCount, Utf16NameGivesNotAvailableOnEveryRead) {
    for (const char* round : {"first", "second"}) {
        SCOPED_TRACE(round);
        Renew();
        io.file = doctest::Document(doctest::HeaderFields{}, 10);
        ASSERT_EQ(0, KivtTagPutTextW(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), L"w.jbg"));
        EXPECT_EQ(ERR_NOT_AVAILABLE, ZorAZUZDocOpen(instance));
        EXPECT_EQ(ERR_NOT_AVAILABLE, ZorAZUZError(instance));
        EXPECT_EQ("", io.Sequence());
    }
    Renew();
    io.file = doctest::Document(doctest::HeaderFields{}, 10);
    EXPECT_EQ(0, ZorAZUZDocOpen(instance));
    EXPECT_EQ("Open Seek Seek Read Seek", io.Sequence());
}

}  // namespace
