// The stream calls that document open, page open, page data and page close
// make through the recording table, and what each failure leaves behind.
#include <gtest/gtest.h>

#include <climits>

#include "document_fixture.h"

namespace {

using doctest::HeaderFields;
using recio::Call;
using recio::Fault;

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + to);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// Reads `length` bytes of a page; the bytes that came, or empty on failure.
std::vector<uint8_t> ReadPage(JBIGPage* page, uint32_t length, int32_t* result) {
    std::vector<uint8_t> buffer(length + 1, 0xEE);
    *result = ZorAZUZPageRead(page, buffer.data(), length);
    buffer.resize(*result > 0 ? size_t(*result) : 0);
    return buffer;
}

class DocumentCalls : public doctest::RecordedDocument {
protected:
    // 100 bytes: a valid header and 80 bytes of data.
    std::vector<uint8_t> doc = doctest::Document(HeaderFields{}, 80);

    std::vector<uint8_t> Read(JBIGPage* page, uint32_t length, int32_t expected) {
        int32_t result = 0;
        std::vector<uint8_t> bytes = ReadPage(page, length, &result);
        EXPECT_EQ(expected, result);
        return bytes;
    }

    void SetPageValue(JBIGPage* page, KivtTag JBIGPage::*tag, uint32_t value) {
        ASSERT_EQ(0, KivtTagPutValue(page->*tag, value));
    }

    // A created document with its page open and `data` written.
    JBIGPage* WrittenPage(const std::vector<uint8_t>& data) {
        OpenCreated();
        JBIGPage* page = OpenPage(1);
        EXPECT_EQ(int32_t(data.size()), ZorAZUZPageWrite(page, data.data(), int32_t(data.size())));
        io.Reset();
        return page;
    }

    bool NoPages() const { return instance->pages.next == &instance->pages; }
};

TEST_F(DocumentCalls, OpenOfAnExistingFileLearnsItsSizeReadsTheHeaderAndRewinds) {
    io.file = doc;
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));
    EXPECT_EQ("Open Seek(0,2) Seek(0,0) Read(20) Seek(0,0)", Calls());
    EXPECT_EQ(0, instance->position);
    EXPECT_EQ(100, instance->fileSize);
    EXPECT_EQ(0, instance->creating);
    EXPECT_EQ(1728u, instance->bih.xd);
    EXPECT_EQ(2200u, instance->bih.yd);
    EXPECT_EQ(128u, instance->bih.l0);
    EXPECT_EQ(8, instance->bih.mx);

    // At offset 0 already: page open makes no call.
    io.Reset();
    JBIGPage* page = OpenPage();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("", Calls());
    EXPECT_EQ(0, page->position);
    EXPECT_EQ(instance, page->owner);
}

TEST_F(DocumentCalls, ConsecutiveReadsFollowEachOtherWithoutSeeking) {
    OpenExisting(doc);
    JBIGPage* page = OpenPage();
    std::vector<uint8_t> got = Read(page, 7, 7);
    EXPECT_TRUE(Read(page, 0, 0).empty());
    const std::pair<uint32_t, int32_t> pieces[] = {{13, 13}, {50, 50}, {100, 30}};
    for (auto [length, count] : pieces) {
        std::vector<uint8_t> piece = Read(page, length, count);
        got.insert(got.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(doc, got);
    EXPECT_EQ("Read(7) Read(0) Read(13) Read(50) Read(30)", Calls());

    io.Reset();
    instance->lastError = 1234;
    Read(page, 10, -1);
    EXPECT_EQ(ERR_END_OF_DATA, instance->lastError);
    EXPECT_EQ("", Calls());
    EXPECT_EQ(100, page->position);
    EXPECT_EQ(100, instance->position);
}

TEST_F(DocumentCalls, TwoPagesKeepTheirOwnOffsetsAndSeekWhenTheyAlternate) {
    OpenExisting(doc);
    JBIGPage* a = OpenPage();
    JBIGPage* b = OpenPage();
    EXPECT_EQ(Slice(doc, 0, 10), Read(a, 10, 10));
    EXPECT_EQ(Slice(doc, 0, 15), Read(b, 15, 15));
    EXPECT_EQ(Slice(doc, 10, 20), Read(a, 10, 10));
    EXPECT_EQ(Slice(doc, 15, 20), Read(b, 5, 5));
    EXPECT_EQ(Slice(doc, 20, 30), Read(b, 10, 10));
    // b's first read finds the stream at 10, a's second at 15.
    EXPECT_EQ("Read(10) Seek(0,0) Read(15) Seek(10,0) Read(10) Seek(15,0) Read(5) Read(10)", Calls());
}

TEST_F(DocumentCalls, ResetStartsThePageOverAndSeeksOnlyWhenTheStreamMoved) {
    OpenExisting(doc);
    JBIGPage* a = OpenPage();
    JBIGPage* b = OpenPage();
    EXPECT_EQ(0, ZorAZUZPageReset(a));
    EXPECT_EQ("", Calls());
    Read(a, 30, 30);
    io.Reset();
    EXPECT_EQ(0, ZorAZUZPageReset(a));
    EXPECT_EQ("Seek(0,0)", Calls());
    EXPECT_EQ(Slice(doc, 0, 10), Read(a, 10, 10));
    // The other page moved the stream; a reset of this one brings it back.
    Read(b, 40, 40);
    io.Reset();
    EXPECT_EQ(0, ZorAZUZPageReset(a));
    EXPECT_EQ(Slice(doc, 0, 20), Read(a, 20, 20));
    EXPECT_EQ("Seek(0,0) Read(20)", Calls());
}

TEST_F(DocumentCalls, WriteAfterReadGoesOnAtTheSameOffsetAndRaisesTheSize) {
    OpenExisting(doc);
    JBIGPage* page = OpenPage();
    Read(page, 30, 30);
    io.Reset();
    const char more[] = "ABCDE";
    EXPECT_EQ(5, ZorAZUZPageWrite(page, more, 5));
    EXPECT_EQ(35, page->position);
    EXPECT_EQ(100, instance->fileSize);
    std::vector<uint8_t> tail(75, 0x5A);
    EXPECT_EQ(75, ZorAZUZPageWrite(page, tail.data(), 75));
    EXPECT_EQ("Write(5) Write(75)", Calls());
    EXPECT_EQ(110, instance->fileSize);
    EXPECT_EQ(110, instance->position);

    std::vector<uint8_t> expected = Slice(doc, 0, 30);
    expected.insert(expected.end(), more, more + 5);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(expected, io.file);

    // A document opened for reading gets no header patch.
    io.Reset();
    EXPECT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ("", Calls());
    EXPECT_EQ(expected, io.file);
    EXPECT_EQ(1, instance->pageWritten);
    EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
}

TEST_F(DocumentCalls, ClosingAPageOfAReadDocumentLeavesTheFileAlone) {
    OpenExisting(doc);
    JBIGPage* page = OpenPage();
    Read(page, 100, 100);
    ASSERT_EQ(0, KivtTagPutValue(page->imageWidthTag, 640));
    io.Reset();
    EXPECT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ(0, ZorAZUZDocClose(instance));
    EXPECT_EQ("Close", Calls());
    EXPECT_EQ(doc, io.file);
}

TEST_F(DocumentCalls, NewDocumentGetsItsWidthAndLengthPatchedAtPageClose) {
    io.exists = false;
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));
    EXPECT_EQ("Open Create", Calls());
    EXPECT_EQ(0, ZorAZUZDocPageCount(instance));
    EXPECT_EQ(0, instance->position);
    EXPECT_EQ(0, instance->fileSize);
    io.Reset();

    JBIGPage* page = OpenPage(1);
    EXPECT_EQ("", Calls());
    std::vector<uint8_t> data = doc;
    std::fill(data.begin() + 4, data.begin() + 12, 0);
    size_t offset = 0;
    for (size_t piece : {20u, 33u, 47u}) {
        EXPECT_EQ(int32_t(piece), ZorAZUZPageWrite(page, data.data() + offset, int32_t(piece)));
        offset += piece;
    }
    EXPECT_EQ("Write(20) Write(33) Write(47)", Calls());
    EXPECT_EQ(100, instance->fileSize);
    SetPageValue(page, &JBIGPage::imageWidthTag, 640);
    SetPageValue(page, &JBIGPage::imageLengthTag, 480);

    io.Reset();
    EXPECT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ("Seek(4,0) Write(8)", Calls());
    std::vector<uint8_t> expected = data;
    std::vector<uint8_t> size = Bytes({0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0});
    std::copy(size.begin(), size.end(), expected.begin() + 4);
    EXPECT_EQ(expected, io.file);
    EXPECT_EQ(12, instance->position);
    EXPECT_EQ(100, instance->fileSize);
    EXPECT_EQ(1, instance->creating);
    EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
}

TEST_F(DocumentCalls, PatchSeeksToFourOnlyWhenTheStreamIsElsewhere) {
    JBIGPage* page = WrittenPage(Bytes({0, 0, 1, 0}));
    EXPECT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ("Write(8)", Calls());
    EXPECT_EQ(Bytes({0, 0, 1, 0, 0, 0, 0x06, 0xC0, 0, 0, 0x08, 0x98}), io.file);
    EXPECT_EQ(12, instance->fileSize);
}

TEST_F(DocumentCalls, FreeWithAnOpenPageCompletesTheHeaderThenClosesTheStream) {
    WrittenPage(std::vector<uint8_t>(100, 0));
    EXPECT_EQ(0, ZorAZUZFree(instance));
    instance = nullptr;
    EXPECT_EQ("Seek(4,0) Write(8) Close", Calls());
    EXPECT_EQ(Bytes({0, 0, 0x06, 0xC0, 0, 0, 0x08, 0x98}), Slice(io.file, 4, 12));
    EXPECT_EQ(0, io.openStreams);
}

TEST_F(DocumentCalls, DocumentCloseClosesTheMostRecentPageFirst) {
    JBIGPage* first = WrittenPage(std::vector<uint8_t>(20, 0));
    JBIGPage* second = OpenPage(0);
    SetPageValue(first, &JBIGPage::imageWidthTag, 111);
    SetPageValue(second, &JBIGPage::imageWidthTag, 222);
    io.Reset();
    EXPECT_EQ(0, ZorAZUZDocClose(instance));
    EXPECT_EQ("Seek(4,0) Write(8) Seek(4,0) Write(8) Close", Calls());
    // The first page closes last: its width stays.
    EXPECT_EQ(111, io.file[7]);
    EXPECT_TRUE(NoPages());
    EXPECT_EQ(-1, instance->stream);
}

TEST_F(DocumentCalls, ReopenedPageOfANewDocumentReadsThePatchedHeader) {
    std::vector<uint8_t> data = doc;
    std::fill(data.begin() + 4, data.begin() + 12, 0);
    JBIGPage* page = WrittenPage(data);
    SetPageValue(page, &JBIGPage::imageWidthTag, 640);
    SetPageValue(page, &JBIGPage::imageLengthTag, 480);
    ASSERT_EQ(0, ZorAZUZPageClose(page));
    io.Reset();

    page = OpenPage(0);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("Seek(0,0) Read(20) Seek(0,0)", Calls());
    EXPECT_EQ(0, instance->creating);
    EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
    EXPECT_EQ(640, doctest::TagValue(doctest::PageTags(page), 256));
    EXPECT_EQ(480, doctest::TagValue(doctest::PageTags(page), 257));
    std::vector<uint8_t> back = Read(page, 200, 100);
    EXPECT_EQ(Bytes({0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0}), Slice(back, 4, 12));
    EXPECT_EQ(Slice(data, 12, 100), Slice(back, 12, 100));

    // Read from now on: closing this page patches nothing.
    io.Reset();
    ASSERT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ("", Calls());
}

TEST_F(DocumentCalls, FiveHundredBytesWrittenReadBackAsFiveHundred) {
    std::vector<uint8_t> data(500);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
    JBIGPage* page = WrittenPage(data);
    ASSERT_EQ(0, ZorAZUZPageClose(page));
    page = OpenPage(0);
    std::vector<uint8_t> back = Read(page, 4096, 500);
    EXPECT_EQ(Slice(io.file, 0, 500), back);
    EXPECT_EQ(Slice(data, 12, 500), Slice(back, 12, 500));
    Read(page, 1, -1);
    EXPECT_EQ(ERR_END_OF_DATA, instance->lastError);
}

TEST_F(DocumentCalls, InstanceReusedToCreateStartsFromAnEmptyFile) {
    OpenExisting(doc);
    JBIGPage* page = OpenPage();
    Read(page, 60, 60);
    ASSERT_EQ(0, ZorAZUZDocClose(instance));

    io.exists = false;
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));
    EXPECT_EQ(0, instance->fileSize);
    EXPECT_EQ(0, instance->position);
    page = OpenPage(1);
    std::vector<uint8_t> data(30, 0x42);
    ASSERT_EQ(30, ZorAZUZPageWrite(page, data.data(), 30));
    ASSERT_EQ(0, ZorAZUZPageClose(page));
    page = OpenPage(0);
    // The 30 bytes written, then the end: not a short read of the 100 bytes
    // the document before held.
    EXPECT_EQ(io.file, Read(page, 200, 30));
    Read(page, 1, -1);
    EXPECT_EQ(ERR_END_OF_DATA, instance->lastError);
}

struct ModeCase {
    uint32_t mode;
    bool newPage;
};

TEST_F(DocumentCalls, NewPageModesReplaceTheHeaderCopyButNotTheFile) {
    HeaderFields fields;
    fields.xd = 640, fields.yd = 480, fields.p = 3, fields.l0 = 48;
    std::vector<uint8_t> small = doctest::Document(fields, 30);
    const ModeCase cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false},
                              {9, true}, {10, true}, {0x101, true}, {7, false}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        Renew();
        OpenExisting(small);
        JBIGPage* page = OpenPage(c.mode);
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(c.mode, page->mode);
        KivtSet tags = doctest::PageTags(page);
        EXPECT_EQ(c.newPage ? 1728 : 640, doctest::TagValue(tags, 256));
        EXPECT_EQ(c.newPage ? 2200 : 480, doctest::TagValue(tags, 257));
        EXPECT_EQ(c.newPage ? 1 : 3, doctest::TagValue(tags, 258));
        EXPECT_EQ(c.newPage ? 128u : 48u, instance->bih.l0);
        ASSERT_EQ(0, ZorAZUZPageClose(page));
        EXPECT_EQ(small, io.file);
    }
}

TEST_F(DocumentCalls, PageIndexUpToOneOpensTheOnlyPage) {
    HeaderFields narrow;
    narrow.xd = 640;
    OpenExisting(doctest::Document(narrow, 10));
    for (int32_t index : {0, 1, -1, INT_MIN}) {
        JBIGPage* page = nullptr;
        EXPECT_EQ(0, ZorAZUZPageOpen(instance, &page, index, 0)) << index;
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(index, page->index);
    }
    instance->lastError = 1234;
    for (int32_t index : {2, INT_MAX}) {
        JBIGPage* untouched = reinterpret_cast<JBIGPage*>(0x1234);
        JBIGPage* page = untouched;
        EXPECT_EQ(ERR_NO_SUCH_PAGE, ZorAZUZPageOpen(instance, &page, index, 1)) << index;
        EXPECT_EQ(untouched, page);
        EXPECT_EQ(1234, instance->lastError);
    }
    // A refused new-page open did not reset the header copy.
    EXPECT_EQ(640u, instance->bih.xd);
    EXPECT_EQ("", Calls());
}

struct TagsCase {
    const char* id;
    HeaderFields header;
    uint32_t mode;
    uint32_t photometric, bits, width, length;
    uint32_t xres, yres;
};

HeaderFields Planes(uint8_t p, uint32_t xd, uint32_t yd) {
    HeaderFields h;
    h.p = p, h.xd = xd, h.yd = yd, h.l0 = 2;
    return h;
}

const TagsCase kTagsCases[] = {
    {"new_page", Planes(5, 100, 100), 1, 0, 1, 1728, 2200, 200, 200},
    {"one_plane", Planes(1, 1728, 1100), 0, 0, 1, 1728, 1100, 200, 100},
    {"four_planes", Planes(4, 2550, 3300), 0, 1, 4, 2550, 3300, 300, 300},
    {"eight_planes", Planes(8, 640, 480), 0, 1, 8, 640, 480, 75, 75},
    {"no_row", Planes(2, 1667, 1100), 0, 1, 2, 1667, 1100, 200, 200},
};

TEST_F(DocumentCalls, PageTagsDescribeTheHeaderInTheirOrderAndTypes) {
    for (const TagsCase& c : kTagsCases) {
        SCOPED_TRACE(c.id);
        Renew();
        OpenExisting(doctest::Document(c.header, 10));
        JBIGPage* page = OpenPage(c.mode);
        ASSERT_NE(nullptr, page);
        KivtSet tags = doctest::PageTags(page);
        EXPECT_NE(ZorAZUZDocTags(instance), tags);

        std::string order;
        for (uint32_t i = 0; KivtTag tag = KivtTagSetItem(tags, i); ++i) {
            uint32_t number = 0, type = 0;
            KivtTagGetNumber(tag, &number);
            KivtTagGetType(tag, &type);
            order += std::to_string(number) + ":" + std::to_string(type) + " ";
        }
        EXPECT_EQ("262:3 258:4 282:5 283:5 277:4 256:4 257:4 274:3 259:4 ", order);
        EXPECT_EQ(c.photometric, doctest::TagValue(tags, 262));
        EXPECT_EQ(c.bits, doctest::TagValue(tags, 258));
        EXPECT_EQ(1, doctest::TagValue(tags, 277));
        EXPECT_EQ(c.width, doctest::TagValue(tags, 256));
        EXPECT_EQ(c.length, doctest::TagValue(tags, 257));
        EXPECT_EQ(1, doctest::TagValue(tags, 274));
        EXPECT_EQ(34661, doctest::TagValue(tags, 259));
        EXPECT_EQ(std::make_pair(int64_t(c.xres), int64_t(1)), doctest::TagRational(tags, 282));
        EXPECT_EQ(std::make_pair(int64_t(c.yres), int64_t(1)), doctest::TagRational(tags, 283));
        EXPECT_EQ(KivtTagSetFind(tags, 256), page->imageWidthTag);
        EXPECT_EQ(KivtTagSetFind(tags, 257), page->imageLengthTag);
    }
}

TEST_F(DocumentCalls, GetDataServesEveryTagButHiddenOnesWhateverThePage) {
    OpenExisting(doc);
    JBIGPage* page = OpenPage();
    JBIGPage* other = OpenPage();
    KivtTag width = page->imageWidthTag;
    instance->lastError = 1234;
    for (JBIGPage* asked : {page, other, static_cast<JBIGPage*>(nullptr)}) {
        uint32_t value = 0;
        EXPECT_EQ(0, ZorAZUZPageGetData(asked, width, 0, KIVT_LONG, 1, &value));
        EXPECT_EQ(1728u, value);
        EXPECT_EQ(KIVT_ERR_RANGE, ZorAZUZPageGetData(asked, width, 1, KIVT_LONG, 1, &value));
    }
    ASSERT_EQ(0, KivtTagSetInfo(width, KIVT_INFO_HIDDEN, 1));
    for (JBIGPage* asked : {page, other, static_cast<JBIGPage*>(nullptr)}) {
        uint32_t value = 99;
        EXPECT_EQ(ERR_TAG_DATA_UNAVAILABLE, ZorAZUZPageGetData(asked, width, 0, KIVT_LONG, 1, &value));
        EXPECT_EQ(99u, value);
    }
    EXPECT_EQ(1234, instance->lastError);
}

TEST_F(DocumentCalls, PageCountCheckMoveAndDeleteChangeNothing) {
    EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
    EXPECT_EQ(0, ZorAZUZDocClose(instance));
    OpenCreated();
    int32_t out = 0;
    EXPECT_EQ(0, ZorAZUZDocPageCheck(instance, 77, &out));
    EXPECT_EQ(1, out);
    EXPECT_EQ(0, ZorAZUZDocPageCheck(instance, 0, nullptr));
    EXPECT_EQ(0, ZorAZUZDocPageMove(instance, 1, 2, 3));
    EXPECT_EQ(0, ZorAZUZDocPageDelete(instance, -1, 5));
    EXPECT_EQ(0, ZorAZUZDocPageCount(instance));
    EXPECT_EQ(1, instance->creating);
    EXPECT_EQ(0, instance->pageWritten);
    EXPECT_EQ("", Calls());
    // The count follows the flags alone, also once the document is closed.
    ASSERT_EQ(0, ZorAZUZPageClose(OpenPage(1)));
    EXPECT_EQ(0, ZorAZUZDocClose(instance));
    out = 0;
    EXPECT_EQ(1, ZorAZUZDocPageCheck(instance, 0, &out));
    EXPECT_EQ(1, out);
    io.Reset();
    EXPECT_EQ(0, ZorAZUZDocClose(instance));
    EXPECT_EQ("", Calls());
}

struct HeaderReadCase {
    const char* id;
    Fault fault;
    int32_t result;
    int32_t position;  // of the instance afterwards
};

const HeaderReadCase kHeaderReadCases[] = {
    {"fails", {ERR_READ_FAILED}, ERR_READ_FAILED, -1},
    {"fails_minus_one", {-1}, -1, -1},
    {"short_12", {12, true}, ERR_SHORT_READ, 12},
    {"short_0", {0, true}, ERR_SHORT_READ, 0},
    {"short_19", {19, true}, ERR_SHORT_READ, 19},
};

TEST_F(DocumentCalls, HeaderReadThatFailsOrComesShortKeepsTheStreamOpen) {
    for (const HeaderReadCase& c : kHeaderReadCases) {
        SCOPED_TRACE(c.id);
        Renew();
        io.file = doc;
        io.FailCall(Call::Read, 1, c.fault);
        EXPECT_EQ(c.result, ZorAZUZDocOpen(instance));
        EXPECT_EQ(c.result, instance->lastError);
        EXPECT_EQ(c.position, instance->position);
        EXPECT_EQ(io.handle, instance->stream);
        EXPECT_EQ(1, io.openStreams);
        EXPECT_EQ("Open Seek(0,2) Seek(0,0) Read(20)", Calls());
        ASSERT_EQ(0, ZorAZUZFree(instance));
        instance = nullptr;
        EXPECT_EQ(0, io.openStreams);
    }
}

TEST_F(DocumentCalls, HeaderReReadAtPageOpenThatFailsOrComesShort) {
    for (const HeaderReadCase& c : kHeaderReadCases) {
        SCOPED_TRACE(c.id);
        Renew();
        ASSERT_EQ(0, ZorAZUZPageClose(WrittenPage(doc)));
        io.Reset();
        io.FailCall(Call::Read, 1, c.fault);
        instance->lastError = 1234;
        JBIGPage* untouched = reinterpret_cast<JBIGPage*>(0x1234);
        JBIGPage* page = untouched;
        EXPECT_EQ(c.result, ZorAZUZPageOpen(instance, &page, 0, 0));
        EXPECT_EQ(untouched, page);
        EXPECT_EQ(c.result, instance->lastError);
        EXPECT_EQ(c.position, instance->position);
        EXPECT_EQ(0, instance->creating);
        EXPECT_TRUE(NoPages());
        EXPECT_EQ("Seek(0,0) Read(20)", Calls());
    }
}

enum class Op { Read, Write };

// A stream call made to fail: the nth of its kind from now on.
struct Injected {
    Call call;
    int nth;
    Fault fault;
};

void Inject(recio::RecordingIO& io, const std::vector<Injected>& faults) {
    for (const Injected& f : faults) io.FailCall(f.call, f.nth, f.fault);
}

struct TransferCase {
    const char* id;
    Op op;
    int32_t length;
    std::vector<Injected> faults;
    int32_t result;
    int32_t lastError;        // 1234: unchanged
    int32_t position;         // of the instance afterwards
    const char* calls;
};

const TransferCase kTransferCases[] = {
    {"read_seek_fails", Op::Read, 10, {{Call::Seek, 1, {ERR_SEEK_FAILED}}}, -1, ERR_SEEK_FAILED, -1, "Seek(0,0)"},
    {"read_seek_fails_minus_one", Op::Read, 10, {{Call::Seek, 1, {-1}}}, -1, ERR_SEEK_FAILED, -1, "Seek(0,0)"},
    {"read_seek_lands_elsewhere", Op::Read, 10, {{Call::Seek, 1, {5, false, true}}}, -1, ERR_SEEK_FAILED, -1,
     "Seek(0,0)"},
    {"read_fails", Op::Read, 10, {{Call::Read, 1, {ERR_READ_FAILED}}}, ERR_READ_FAILED, 1234, -1,
     "Seek(0,0) Read(10)"},
    {"read_short", Op::Read, 10, {{Call::Read, 1, {4, true}}}, ERR_SHORT_READ, 1234, 4, "Seek(0,0) Read(10)"},
    {"read_nothing_came", Op::Read, 10, {{Call::Read, 1, {0, true}}}, ERR_SHORT_READ, 1234, 0,
     "Seek(0,0) Read(10)"},
    {"write_seek_fails", Op::Write, 10, {{Call::Seek, 1, {-1}}}, -1, ERR_SEEK_FAILED, -1, "Seek(0,0)"},
    {"write_seek_lands_elsewhere", Op::Write, 10, {{Call::Seek, 1, {50, false, true}}}, -1, ERR_SEEK_FAILED, -1,
     "Seek(0,0)"},
    {"write_fails", Op::Write, 10, {{Call::Write, 1, {ERR_DISK_FULL}}}, -1, ERR_DISK_FULL, -1,
     "Seek(0,0) Write(10)"},
    {"write_zero_still_positions", Op::Write, 0, {}, 0, 1234, 0, "Seek(0,0)"},
    {"write_negative_refused", Op::Write, -5, {}, -1, ERR_INVALID_PARAMETER, 30, ""},
};

TEST_F(DocumentCalls, TransferFailuresLeaveThePageWhereItWasAndTheNextTransferRecovers) {
    for (const TransferCase& c : kTransferCases) {
        SCOPED_TRACE(c.id);
        Renew();
        OpenExisting(doc);
        JBIGPage* mover = OpenPage();
        JBIGPage* page = OpenPage();
        Read(mover, 30, 30);
        io.Reset();
        Inject(io, c.faults);
        instance->lastError = 1234;

        std::vector<uint8_t> bytes(10, 0x77);
        int32_t result = c.op == Op::Read ? ZorAZUZPageRead(page, bytes.data(), uint32_t(c.length))
                                          : ZorAZUZPageWrite(page, bytes.data(), c.length);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.lastError, instance->lastError);
        EXPECT_EQ(c.position, instance->position);
        EXPECT_EQ(c.result == 0 ? c.length : 0, page->position);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(100, instance->fileSize);
        if (c.op == Op::Write && c.result < 0) {
            EXPECT_EQ(doc, io.file);
        }

        // Nothing is lost for the next transfer: it positions and reads.
        std::vector<uint8_t> expected = Slice(doc, size_t(page->position), size_t(page->position) + 10);
        EXPECT_EQ(expected, Read(page, 10, 10));
    }
}

TEST_F(DocumentCalls, ShortReadOnOnePageDoesNotFoolTheOtherPageIntoSkippingItsSeek) {
    OpenExisting(doc);
    JBIGPage* a = OpenPage();
    JBIGPage* b = OpenPage();
    EXPECT_EQ(Slice(doc, 0, 50), Read(b, 50, 50));
    EXPECT_EQ(Slice(doc, 0, 10), Read(a, 10, 10));
    io.Reset();
    io.FailCall(Call::Read, 1, {5, true});
    Read(a, 40, ERR_SHORT_READ);
    // The stream stands at 15, where the bytes that came end, not at 50.
    EXPECT_EQ(15, instance->position);
    EXPECT_EQ(10, a->position);
    EXPECT_EQ(Slice(doc, 50, 60), Read(b, 10, 10));
    EXPECT_EQ(Slice(doc, 10, 30), Read(a, 20, 20));
    EXPECT_EQ("Read(40) Seek(50,0) Read(10) Seek(10,0) Read(20)", Calls());
}

// A stream whose Read or Write does the call but claims another result.
Fault Claims(int32_t result) {
    Fault fault{result};
    fault.claim = true;
    return fault;
}

struct ClaimedReadCase {
    const char* id;
    uint32_t before;  // bytes page a reads from 0 before the read that claims more
    int32_t claim;    // what the stream reports for a read of 10
};

// Two pages on the 100-byte document: b stands at 30, where a read of 10 by
// a would seem to end if the claim counted.
const ClaimedReadCase kClaimedReadCases[] = {
    {"claims_30_for_10_from_0", 0, 30},
    {"claims_20_for_10_from_10", 10, 20},
    {"claims_one_more", 0, 11},
    {"claims_the_largest_count", 0, INT32_MAX},
    {"claims_the_largest_count_further_on", 50, INT32_MAX},
};

TEST_F(DocumentCalls, AReadThatClaimsMoreThanItWasAskedForCountsTheCount) {
    for (const ClaimedReadCase& c : kClaimedReadCases) {
        SCOPED_TRACE(c.id);
        Renew();
        OpenExisting(doc);
        JBIGPage* a = OpenPage();
        JBIGPage* b = OpenPage();
        EXPECT_EQ(Slice(doc, 0, 30), Read(b, 30, 30));
        if (c.before > 0) {
            EXPECT_EQ(Slice(doc, 0, c.before), Read(a, c.before, int32_t(c.before)));
        }
        io.Reset();
        io.FailCall(Call::Read, 1, Claims(c.claim));
        EXPECT_EQ(Slice(doc, c.before, c.before + 10), Read(a, 10, 10));
        EXPECT_EQ(int32_t(c.before) + 10, instance->position);
        EXPECT_EQ(int32_t(c.before) + 10, a->position);
        // The stream stands where a's bytes end: b must seek back to 30.
        EXPECT_EQ(Slice(doc, 30, 40), Read(b, 10, 10));
        EXPECT_EQ(Slice(doc, c.before + 10, c.before + 20), Read(a, 10, 10));
        std::string first = c.before == 0 ? "Seek(0,0) Read(10)" : "Read(10)";
        std::string back = "Seek(" + std::to_string(c.before + 10) + ",0)";
        EXPECT_EQ(first + " Seek(30,0) Read(10) " + back + " Read(10)", Calls());
    }
}

struct ClaimedHeaderCase {
    const char* id;
    bool valid;                     // the header passes the rules
    std::vector<Injected> faults;   // from the open on
    int32_t result;                 // of the open
    int32_t position;               // of the instance afterwards
    const char* calls;
};

const ClaimedHeaderCase kClaimedHeaderCases[] = {
    {"accepted_claims_30", true, {{Call::Read, 1, Claims(30)}}, 0, 0, "Open Seek(0,2) Seek(0,0) Read(20) Seek(0,0)"},
    {"accepted_claims_the_largest_count", true, {{Call::Read, 1, Claims(INT32_MAX)}}, 0, 0,
     "Open Seek(0,2) Seek(0,0) Read(20) Seek(0,0)"},
    // A refused document is not rewound: the position shows what was counted.
    {"refused_claims_30", false, {{Call::Read, 1, Claims(30)}}, ERR_UNSUPPORTED_DOCUMENT, 20,
     "Open Seek(0,2) Seek(0,0) Read(20)"},
    {"refused_claims_the_largest_count", false, {{Call::Read, 1, Claims(INT32_MAX)}}, ERR_UNSUPPORTED_DOCUMENT, 20,
     "Open Seek(0,2) Seek(0,0) Read(20)"},
};

TEST_F(DocumentCalls, AHeaderReadThatClaimsMoreCountsTwentyBytes) {
    HeaderFields broken;
    broken.fill = 1;
    for (const ClaimedHeaderCase& c : kClaimedHeaderCases) {
        SCOPED_TRACE(c.id);
        Renew();
        io.file = c.valid ? doc : doctest::Document(broken, 80);
        Inject(io, c.faults);
        EXPECT_EQ(c.result, ZorAZUZDocOpen(instance));
        EXPECT_EQ(c.position, instance->position);
        EXPECT_EQ(c.calls, Calls());
        if (c.valid) {
            JBIGPage* page = OpenPage();
            EXPECT_EQ(doc, Read(page, 200, 100));
        }
    }
}

// A stream that claims the 20 header bytes but places 10: the ten that did
// not come are taken as zeros, not as whatever the driver's buffer held, so
// the same stream gives the same header and page tags every time.
TEST_F(DocumentCalls, AHeaderReadThatClaimsBytesItDidNotPlaceTakesThemAsZeros) {
    HeaderFields fields;
    fields.yd = 0x00010000;  // bytes 8 and 9 come, 10 and 11 do not
    io.file = Slice(doctest::HeaderBytes(fields), 0, 10);
    // The size seek lands at 100, so that the header read is reached at all.
    Inject(io, {{Call::Seek, 1, {100, false, true}}, {Call::Read, 1, Claims(20)}});
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));
    JBIGPage* page = OpenPage();
    EXPECT_EQ(1728, doctest::TagValue(doctest::PageTags(page), PAGE_TAG_IMAGE_WIDTH));
    EXPECT_EQ(0x00010000, doctest::TagValue(doctest::PageTags(page), PAGE_TAG_IMAGE_LENGTH));
    EXPECT_EQ(0u, instance->bih.l0);
    EXPECT_EQ(0, instance->bih.mx + instance->bih.my + instance->bih.order + instance->bih.options);
}

// The header is the file's first 20 bytes: a rewind that lands anywhere
// else fails the open as a seek, and no header is judged from other bytes.
// A rewind that fails outright leaves the position unknown, and the header
// is read where the stream stands, as from a stream that cannot seek.
struct RewindCase {
    const char* id;
    bool validAtZero;              // else broken at 0 and valid at 20
    std::vector<Injected> faults;  // from the open on
    int32_t result;                // of the open, also in lastError
    int32_t position;              // of the instance afterwards
    const char* calls;
};

const RewindCase kRewindCases[] = {
    {"lands_at_2", true, {{Call::Seek, 2, {2, false, true}}}, ERR_SEEK_FAILED, -1, "Open Seek(0,2) Seek(0,0)"},
    {"lands_where_a_valid_header_lies", false, {{Call::Seek, 2, {20, false, true}}}, ERR_SEEK_FAILED, -1,
     "Open Seek(0,2) Seek(0,0)"},
    {"lands_near_the_largest_offset", true, {{Call::Seek, 2, {INT32_MAX - 5, false, true}}}, ERR_SEEK_FAILED, -1,
     "Open Seek(0,2) Seek(0,0)"},
    // Twenty bytes counted from a lost position leave it lost: the
    // accepted document is rewound, the refused one is not.
    {"neither_seek_works", true, {{Call::Seek, 1, {-1}}, {Call::Seek, 2, {ERR_SEEK_FAILED}}}, 0, 0,
     "Open Seek(0,2) Seek(0,0) Read(20) Seek(0,0)"},
    {"neither_seek_works_broken_header", false, {{Call::Seek, 1, {-1}}, {Call::Seek, 2, {ERR_SEEK_FAILED}}},
     ERR_UNSUPPORTED_DOCUMENT, -1, "Open Seek(0,2) Seek(0,0) Read(20)"},
};

TEST_F(DocumentCalls, TheHeaderIsReadFromOffsetZeroOnly) {
    HeaderFields broken;
    broken.fill = 1;
    std::vector<uint8_t> brokenThenValid = doctest::HeaderBytes(broken);
    brokenThenValid.insert(brokenThenValid.end(), doc.begin(), doc.end());
    for (const RewindCase& c : kRewindCases) {
        SCOPED_TRACE(c.id);
        Renew();
        io.file = c.validAtZero ? doc : brokenThenValid;
        Inject(io, c.faults);
        instance->lastError = 1234;
        EXPECT_EQ(c.result, ZorAZUZDocOpen(instance));
        EXPECT_EQ(c.result == 0 ? 1234 : c.result, instance->lastError);
        EXPECT_EQ(c.position, instance->position);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(1, io.openStreams);
    }
}

TEST_F(DocumentCalls, TheHeaderReReadAtPageOpenIsReadFromOffsetZeroOnly) {
    for (int32_t landing : {2, 12, INT32_MAX}) {
        SCOPED_TRACE(landing);
        Renew();
        ASSERT_EQ(0, ZorAZUZPageClose(WrittenPage(doc)));
        io.Reset();
        io.FailCall(Call::Seek, 1, {landing, false, true});
        JBIGPage* untouched = reinterpret_cast<JBIGPage*>(0x1234);
        JBIGPage* page = untouched;
        EXPECT_EQ(ERR_SEEK_FAILED, ZorAZUZPageOpen(instance, &page, 0, 0));
        EXPECT_EQ(untouched, page);
        EXPECT_EQ(ERR_SEEK_FAILED, instance->lastError);
        EXPECT_EQ(-1, instance->position);
        EXPECT_EQ(0, instance->creating);
        EXPECT_TRUE(NoPages());
        EXPECT_EQ("Seek(0,0)", Calls());
        // The next open positions the stream again and reads the header.
        page = OpenPage();
        EXPECT_EQ(doc, Read(page, 100, 100));
    }
}

TEST_F(DocumentCalls, AHeaderReReadThatClaimsMoreCountsTwentyBytes) {
    for (int32_t claim : {21, 30, INT32_MAX}) {
        SCOPED_TRACE(claim);
        Renew();
        ASSERT_EQ(0, ZorAZUZPageClose(WrittenPage(doc)));
        io.Reset();
        io.FailCall(Call::Read, 1, Claims(claim));
        JBIGPage* page = OpenPage();
        EXPECT_EQ(0, instance->creating);
        EXPECT_EQ("Seek(0,0) Read(20) Seek(0,0)", Calls());
        EXPECT_EQ(doc, Read(page, 100, 100));
    }
}

TEST_F(DocumentCalls, AWriteResultAboveTheCountCountsTheCount) {
    for (int32_t claim : {1, 11, 50, INT32_MAX}) {
        SCOPED_TRACE(claim);
        Renew();
        OpenCreated();
        JBIGPage* page = OpenPage(1);
        io.FailCall(Call::Write, 1, Claims(claim));
        EXPECT_EQ(10, ZorAZUZPageWrite(page, doc.data(), 10));
        EXPECT_EQ(10, instance->position);
        EXPECT_EQ(10, instance->fileSize);
        EXPECT_EQ(10, page->position);
        EXPECT_EQ(10, ZorAZUZPageWrite(page, doc.data() + 10, 10));
        EXPECT_EQ("Write(10) Write(10)", Calls());
        EXPECT_EQ(Slice(doc, 0, 20), io.file);
    }
}

// A host's stream that takes every write, also one whose bytes would end
// beyond the largest 32-bit offset. Its writes are answered without being
// made: the answer is all the driver sees.
TEST_F(DocumentCalls, AWriteThatWouldEndBeyondTheLargestOffsetFailsAndNothingWraps) {
    OpenCreated();
    JBIGPage* page = OpenPage(1);
    const int32_t nearEnd = INT32_MAX - 15;
    io.FailCall(Call::Write, 1, {0});
    EXPECT_EQ(nearEnd, ZorAZUZPageWrite(page, doc.data(), nearEnd));
    EXPECT_EQ(nearEnd, instance->fileSize);

    io.FailCall(Call::Write, 1, {0});
    instance->lastError = 1234;
    EXPECT_EQ(-1, ZorAZUZPageWrite(page, doc.data(), 16));
    EXPECT_EQ(ERR_WRITE_FAILED, instance->lastError);
    EXPECT_EQ(-1, instance->position);
    EXPECT_EQ(nearEnd, instance->fileSize);
    EXPECT_EQ(nearEnd, page->position);

    // Up to the largest offset itself a write still fits.
    io.FailCall(Call::Write, 1, {0});
    EXPECT_EQ(15, ZorAZUZPageWrite(page, doc.data(), 15));
    EXPECT_EQ(INT32_MAX, instance->position);
    EXPECT_EQ(INT32_MAX, instance->fileSize);
    EXPECT_EQ(INT32_MAX, page->position);
    EXPECT_EQ("Write(2147483632) Write(16) Seek(2147483632,0) Write(15)", Calls());
}

struct PatchCase {
    const char* id;
    std::vector<Injected> faults;
    bool widthUnreadable, lengthUnreadable;
    const char* calls;
    bool widthPatched, lengthPatched;
    int32_t position;
    int32_t result;  // of the close, and the last error after it when not 0
};

constexpr int32_t HOST_FAULT = -7777;  // a host stream's own code

// Width and length go in one write: a stream that takes it whole or takes
// nothing leaves a header that holds both or neither, and any failure is
// the close's result, so that the host knows the document is incomplete.
const PatchCase kPatchCases[] = {
    {"all_well", {}, false, false, "Seek(4,0) Write(8)", true, true, 12, 0},
    // Where two writes would have left the width patched beside the old
    // length, there is no second write to fail.
    {"no_second_write_to_fail", {{Call::Write, 2, {ERR_DISK_FULL}}}, false, false, "Seek(4,0) Write(8)", true, true,
     12, 0},
    {"the_write_fails", {{Call::Write, 1, {HOST_FAULT}}}, false, false, "Seek(4,0) Write(8)", false, false, -1,
     HOST_FAULT},
    // The stream took the bytes but says it failed: the header may hold
    // them, and the close cannot vouch for it.
    {"the_write_fails_after_taking_the_bytes", {{Call::Write, 1, {ERR_DISK_FULL, false, false, true}}}, false, false,
     "Seek(4,0) Write(8)", true, true, -1, ERR_DISK_FULL},
    {"seek_to_4_fails", {{Call::Seek, 1, {-1}}}, false, false, "Seek(4,0)", false, false, -1, ERR_SEEK_FAILED},
    {"seek_to_4_lands_elsewhere", {{Call::Seek, 1, {6, false, true}}}, false, false, "Seek(4,0)", false, false, -1,
     ERR_SEEK_FAILED},
    {"width_unreadable", {}, true, false, "Seek(8,0) Write(4)", false, true, 12, 0},
    {"length_unreadable", {}, false, true, "Seek(4,0) Write(4)", true, false, 8, 0},
    {"length_unreadable_and_the_write_fails", {{Call::Write, 1, {HOST_FAULT}}}, false, true, "Seek(4,0) Write(4)",
     false, false, -1, HOST_FAULT},
    {"both_unreadable", {}, true, true, "", false, false, 100, 0},
};

TEST_F(DocumentCalls, APatchIsOneWriteAndItsFailureIsTheClosesResult) {
    std::vector<uint8_t> data = doc;
    std::fill(data.begin() + 4, data.begin() + 12, 0xAB);
    for (const PatchCase& c : kPatchCases) {
        SCOPED_TRACE(c.id);
        TearDown();
        LiveCounts before = LiveNow();
        SetUp();
        JBIGPage* page = WrittenPage(data);
        // Missing values are texts the page's LONG tags cannot give as values.
        if (c.widthUnreadable) {
            ASSERT_EQ(0, KivtTagPutText(page->imageWidthTag, "wide"));
        }
        if (c.lengthUnreadable) {
            ASSERT_EQ(0, KivtTagPutText(page->imageLengthTag, "long"));
        }
        Inject(io, c.faults);
        instance->lastError = 1234;
        EXPECT_EQ(c.result, ZorAZUZPageClose(page));
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(c.position, instance->position);
        EXPECT_EQ(c.result != 0 ? c.result : 1234, instance->lastError);
        EXPECT_EQ(1, instance->pageWritten);
        EXPECT_TRUE(NoPages());
        std::vector<uint8_t> width = c.widthPatched ? Bytes({0, 0, 0x06, 0xC0}) : Slice(data, 4, 8);
        std::vector<uint8_t> length = c.lengthPatched ? Bytes({0, 0, 0x08, 0x98}) : Slice(data, 8, 12);
        EXPECT_EQ(width, Slice(io.file, 4, 8));
        EXPECT_EQ(length, Slice(io.file, 8, 12));
        EXPECT_EQ(Slice(data, 12, 100), Slice(io.file, 12, 100));
        ASSERT_EQ(0, ZorAZUZFree(instance));
        instance = nullptr;
        EXPECT_EQ(before, LiveNow());
    }
}

// A page that the document close closes reports a failed patch in the last
// error alone.
TEST_F(DocumentCalls, ADocumentCloseKeepsAFailedPatchInTheLastError) {
    WrittenPage(doc);
    io.FailCall(Call::Write, 1, {HOST_FAULT});
    EXPECT_EQ(0, ZorAZUZDocClose(instance));
    EXPECT_EQ("Seek(4,0) Write(8) Close", Calls());
    EXPECT_EQ(HOST_FAULT, ZorAZUZError(instance));
}

// Runs a whole scenario with the k-th stream call failing (k = 0: none) and
// checks that successes deliver the right bytes and nothing is left open.
class FaultRounds : public DocumentCalls {
protected:
    // Reads the document whole in pieces of 37 bytes, retrying a failed read
    // up to three times; the bytes that came.
    std::vector<uint8_t> ReadScenario(int k) {
        io.file = doc;
        if (k > 0) io.FailNth(k, {ERR_IO_FAILURE});
        std::vector<uint8_t> got;
        if (ZorAZUZDocOpen(instance) != 0) return got;
        JBIGPage* page = nullptr;
        if (ZorAZUZPageOpen(instance, &page, 0, 0) != 0) return got;
        int failures = 0;
        while (failures < 3) {
            int32_t result = 0;
            std::vector<uint8_t> piece = ReadPage(page, 37, &result);
            if (result == -1 && instance->lastError == ERR_END_OF_DATA) break;
            if (result <= 0) {
                // Nothing before the end counts as a failure too, so the
                // loop ends.
                EXPECT_NE(0, result);
                ++failures;
                continue;
            }
            got.insert(got.end(), piece.begin(), piece.end());
        }
        (void)ZorAZUZPageClose(page);
        (void)ZorAZUZDocClose(instance);
        return got;
    }

    // Writes a new document in pieces of 30 bytes, retrying a failed write.
    void WriteScenario(int k, const std::vector<uint8_t>& data) {
        io.exists = false;
        if (k > 0) io.FailNth(k, {ERR_IO_FAILURE});
        if (ZorAZUZDocOpen(instance) != 0) return;
        JBIGPage* page = nullptr;
        if (ZorAZUZPageOpen(instance, &page, 0, 1) != 0) return;
        size_t offset = 0;
        int failures = 0;
        while (offset < data.size() && failures < 3) {
            int32_t piece = int32_t(std::min<size_t>(30, data.size() - offset));
            if (ZorAZUZPageWrite(page, data.data() + offset, piece) == piece) {
                offset += size_t(piece);
            } else {
                ++failures;
            }
        }
    }
};

TEST_F(FaultRounds, ReadingSurvivesAnyOneFailingCall) {
    TearDown();
    LiveCounts before = LiveNow();
    SetUp();
    ASSERT_EQ(doc, ReadScenario(0));
    const int calls = int(io.log.size());
    const int openCalls = 5;  // Open, the two seeks, the header read, the rewind
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE("round " + std::to_string(k));
        Renew();
        std::vector<uint8_t> got = ReadScenario(k);
        ASSERT_LE(got.size(), doc.size());
        EXPECT_EQ(Slice(doc, 0, got.size()), got);
        if (k > openCalls) {
            EXPECT_EQ(doc, got);
        }
        ASSERT_EQ(0, ZorAZUZFree(instance));
        instance = nullptr;
        // A stream that would not close is left to its table; the driver
        // forgets it all the same.
        EXPECT_EQ(io.log[size_t(k - 1)].call == Call::Close ? 1 : 0, io.openStreams);
        EXPECT_EQ(before, LiveNow());
    }
}

TEST_F(FaultRounds, WritingSurvivesAnyOneFailingCall) {
    std::vector<uint8_t> data = doc;
    std::fill(data.begin() + 4, data.begin() + 12, 0);
    TearDown();
    LiveCounts before = LiveNow();
    SetUp();
    WriteScenario(0, data);
    ASSERT_EQ(0, ZorAZUZFree(instance));
    instance = nullptr;
    std::vector<uint8_t> expected = io.file;
    ASSERT_EQ(doc, expected);
    const int calls = int(io.log.size());
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE("round " + std::to_string(k));
        Renew();
        WriteScenario(k, data);
        ASSERT_EQ(0, ZorAZUZFree(instance));
        instance = nullptr;
        const recio::Record& failed = io.log[size_t(k - 1)];
        bool created = io.Count(Call::Create) > 0 && !(failed.call == Call::Create);
        bool inPatch = k > calls - 3;  // the seek and the write of the patch, and the close
        if (created && !inPatch) {
            EXPECT_EQ(expected, io.file);
        }
        if (created && inPatch) {
            EXPECT_EQ(Slice(expected, 0, 4), Slice(io.file, 0, 4));
            EXPECT_EQ(Slice(expected, 12, 100), Slice(io.file, 12, io.file.size()));
        }
        EXPECT_EQ(failed.call == Call::Close ? 1 : 0, io.openStreams);
        EXPECT_EQ(before, LiveNow());
    }
}

}  // namespace
