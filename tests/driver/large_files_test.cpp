// Local documents around the largest 32-bit offset, through the built-in
// stream functions: sparse files whose first bytes are a valid JBIG file.
// A document's size is a signed 32-bit word; one of 2 GiB or more has no
// size the driver can know, so its page delivers nothing, and never the
// bytes that the low 32 bits of its size would count. A page write that
// would carry a document past the largest offset writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../stream/stream_fixture.h"
#include "document_fixture.h"

namespace {

using doctest::HeaderFields;
using streamtest::FileSize64;
using streamtest::ReadWholeFile;
using streamtest::TempFolder;
using streamtest::WriteSparseFile;

constexpr int64_t GiB = int64_t{1} << 30;
constexpr uint32_t READ_ONLY = 0;
constexpr uint32_t CREATE_ANEW = OPEN_CREATE | OPEN_NO_EXISTING;
constexpr uint32_t NEW_PAGE = 1;

JBIGInstance* NewInstance(const std::wstring& name, uint32_t flags) {
    JBIGInstance* instance = nullptr;
    EXPECT_EQ(0, ZorAZUZNew(&instance));
    EXPECT_EQ(0, KivtTagPutTextW(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), name.c_str()));
    doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, flags);
    return instance;
}

struct LargeDocumentCase {
    const char* id;
    int64_t size;
    int32_t fileSize;  // the size the open learns
    int32_t firstRead; // what a page read of 100 bytes gives
};

const LargeDocumentCase kLargeDocumentCases[] = {
    {"largest_offset", 0x7FFFFFFF, 0x7FFFFFFF, 100},
    {"2GiB", 2 * GiB, ERR_SEEK_FAILED, -1},
    {"3GiB", 3 * GiB, ERR_SEEK_FAILED, -1},
    {"4GiB", 4 * GiB, ERR_SEEK_FAILED, -1},
    {"4GiB_and_30", 4 * GiB + 30, ERR_SEEK_FAILED, -1},
    {"4GiB_and_16830", 4 * GiB + 16830, ERR_SEEK_FAILED, -1},
};

// One case; an assertion that fails ends this case only.
void CheckLargeDocument(const LargeDocumentCase& c) {
    const std::vector<uint8_t> head = doctest::Document(HeaderFields{}, 80);
    TempFolder folder;
    std::wstring name = folder.File(L"large.jbg");
    ASSERT_TRUE(WriteSparseFile(name, c.size, head));

    JBIGInstance* instance = NewInstance(name, READ_ONLY);
    // The header is read and passes the rules; a size that cannot be learnt
    // does not refuse the document by itself.
    EXPECT_EQ(0, ZorAZUZDocOpen(instance));
    EXPECT_EQ(c.fileSize, instance->fileSize);
    EXPECT_EQ(0, instance->position);
    JBIGPage* page = nullptr;
    EXPECT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
    if (page != nullptr) {
        EXPECT_EQ(1728, doctest::TagValue(doctest::PageTags(page), 256));
        std::vector<uint8_t> buffer(200, 0xEE);
        EXPECT_EQ(c.firstRead, ZorAZUZPageRead(page, buffer.data(), 100));
        if (c.firstRead > 0) {
            EXPECT_EQ(head, std::vector<uint8_t>(buffer.begin(), buffer.begin() + 100));
        } else {
            EXPECT_EQ(ERR_END_OF_DATA, ZorAZUZError(instance));
            EXPECT_EQ(std::vector<uint8_t>(200, 0xEE), buffer) << "no byte was delivered";
        }
    }
    EXPECT_EQ(0, ZorAZUZFree(instance));
    EXPECT_EQ(c.size, FileSize64(name));
}

TEST(LargeDocuments, ADocumentOf2GiBOrMoreHasNoSizeAndDeliversNothing) {
    for (const LargeDocumentCase& c : kLargeDocumentCases) {
        SCOPED_TRACE(c.id);
        CheckLargeDocument(c);
    }
}

// The stream refuses a write whose bytes would end beyond the largest
// offset before it takes a byte from the buffer, so a length that no
// buffer of the host holds shows it; the page write reports the refusal as
// any failed write, and the page goes on where it was.
TEST(LargeDocuments, APageWritePastTheLargestOffsetIsRefusedAndWritesNothing) {
    TempFolder folder;
    std::wstring name = folder.File(L"new.jbg");
    const std::vector<uint8_t> data = doctest::Document(HeaderFields{}, 80);

    JBIGInstance* instance = NewInstance(name, CREATE_ANEW);
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));
    JBIGPage* page = nullptr;
    ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, NEW_PAGE));
    ASSERT_EQ(100, ZorAZUZPageWrite(page, data.data(), 100));

    for (int32_t length : {INT32_MAX - 99, INT32_MAX - 50, INT32_MAX}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(-1, ZorAZUZPageWrite(page, data.data(), length));
        EXPECT_EQ(ERR_WRITE_FAILED, ZorAZUZError(instance));
        EXPECT_EQ(100, page->position);
        EXPECT_EQ(100, instance->fileSize);
        EXPECT_EQ(100, FileSize64(name));
    }
    // A write that fits is taken after the refusals, at the page's offset.
    EXPECT_EQ(20, ZorAZUZPageWrite(page, data.data(), 20));
    EXPECT_EQ(0, ZorAZUZFree(instance));

    std::vector<uint8_t> expected = data;
    expected.insert(expected.end(), data.begin(), data.begin() + 20);
    EXPECT_EQ(expected, ReadWholeFile(name));
}

}  // namespace
