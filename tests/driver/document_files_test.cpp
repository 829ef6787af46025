// Real JBIG files made by jbigkit, through the built-in stream functions:
// every file opens (or is refused) as its listing says, its page tags match
// its header, it reads back whole in buffers of any size, and a copy written
// through the driver is byte for byte the encoder's output.
//
// Runs in the corpus folder (corpus.txt, jbig/); leaves the bytes it read in
// out/read/ and the copies it wrote in out/written/ for jbgtopbm to decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "document_fixture.h"

namespace {

namespace fs = std::filesystem;

// One row of corpus.txt: the values a file's page tags must show, and whether the driver must
// accept the file at all.
struct CorpusFile {
    std::string file;       // in jbig/
    uint32_t width, length, planes;
    uint32_t xres, yres;
    bool opens;
};

// Rows are split on whitespace in the order read below; the picture column is read only to step
// over it. A missing listing yields an empty vector, which SetUp turns into a failure.
std::vector<CorpusFile> Corpus() {
    std::vector<CorpusFile> files;
    std::ifstream listing("corpus.txt");
    std::string line;
    while (std::getline(listing, line)) {
        std::istringstream row(line);
        CorpusFile f;
        std::string picture, expect;
        row >> f.file >> picture >> f.width >> f.length >> f.planes >> f.xres >> f.yres >> expect;
        // Only the exact word "open" means the file must open; anything else marks it as one the
        // driver must refuse.
        f.opens = expect == "open";
        files.push_back(f);
    }
    return files;
}

// A file that can't be opened comes back as an empty vector, so a comparison with real bytes fails
// instead of throwing.
std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An existing file is truncated. The stream is flushed and closed when it goes out of scope, so
// the driver can open the path as soon as this returns.
void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A new instance with the built-in stream functions, naming `path`.
JBIGInstance* NewInstance(const fs::path& path, uint32_t flags) {
    // gtest's ASSERT macros need a function returning void, so helpers that return a value use
    // EXPECT: a failure is recorded but the caller carries on.
    JBIGInstance* instance = nullptr;
    EXPECT_EQ(0, ZorAZUZNew(&instance));
    doctest::PutFileName(instance, path.string().c_str());
    doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, flags);
    return instance;
}

// Reads the page whole in pieces of `piece` bytes.
std::vector<uint8_t> ReadWhole(JBIGPage* page, uint32_t piece) {
    // The end of the page is expected as -1 with ERR_END_OF_DATA, not as a short count. Reading
    // 500 bytes in pieces of 1000 may give 500 first, and only the next call ends the loop.
    std::vector<uint8_t> got, buffer(piece);
    for (;;) {
        int32_t n = ZorAZUZPageRead(page, buffer.data(), piece);
        if (n < 0) {
            EXPECT_EQ(-1, n);
            EXPECT_EQ(ERR_END_OF_DATA, ZorAZUZError(page->owner));
            return got;
        }
        // Nothing more before the end would never finish the loop.
        EXPECT_GT(n, 0);
        if (n == 0) return got;
        // Only the first n bytes belong to this read; the rest of the buffer may still hold an
        // earlier piece.
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
}

constexpr uint32_t READ_ONLY = 0x00000;
constexpr uint32_t READ_WRITE = 0x00002;
// With both flags a new document is started even where the path already holds a file, which the
// test that frees with the page open depends on.
constexpr uint32_t CREATE_ANEW = OPEN_CREATE | OPEN_NO_EXISTING;

class DocumentFiles : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Clearing out/ keeps results of an earlier run
    // from passing as new ones, and nothing removes the folder afterwards, so the copies remain
    // for decoding.
    static void SetUpTestSuite() {
        fs::remove_all("out");
        fs::create_directories("out/read");
        fs::create_directories("out/written");
        fs::create_directories("out/scratch");
    }

    std::vector<CorpusFile> corpus = Corpus();

    // A fatal failure here skips the test body. Without it the loops over an empty corpus would
    // pass having checked nothing.
    void SetUp() override { ASSERT_GT(corpus.size(), 0u) << "corpus.txt not found"; }
};

TEST_F(DocumentFiles, EveryFileOpensOrIsRefusedAndItsTagsMatchItsHeader) {
    for (const CorpusFile& f : corpus) {
        SCOPED_TRACE(f.file);
        JBIGInstance* instance = NewInstance(fs::path("jbig") / f.file, READ_ONLY);
        int32_t result = ZorAZUZDocOpen(instance);
        if (!f.opens) {
            // A refusal must be reported twice, as the return value and as the instance's stored
            // error, and the instance must still be freed.
            EXPECT_EQ(ERR_UNSUPPORTED_DOCUMENT, result);
            EXPECT_EQ(ERR_UNSUPPORTED_DOCUMENT, ZorAZUZError(instance));
            EXPECT_EQ(0, ZorAZUZFree(instance));
            continue;
        }
        ASSERT_EQ(0, result);
        EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
        EXPECT_EQ(int32_t(fs::file_size(fs::path("jbig") / f.file)), instance->fileSize);
        JBIGPage* page = nullptr;
        ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
        KivtSet tags = doctest::PageTags(page);
        // These are TIFF tag numbers. TagValue gives -1 for a tag that is absent, so a missing tag
        // can't match a listed value.
        EXPECT_EQ(f.width, doctest::TagValue(tags, 256));
        EXPECT_EQ(f.length, doctest::TagValue(tags, 257));
        EXPECT_EQ(f.planes, doctest::TagValue(tags, 258));
        // The photometric tag depends on the planes: 0 (white is zero) for a single plane, 1
        // (black is zero) for more.
        EXPECT_EQ(f.planes == 1 ? 0 : 1, doctest::TagValue(tags, 262));
        EXPECT_EQ(1, doctest::TagValue(tags, 277));
        EXPECT_EQ(1, doctest::TagValue(tags, 274));
        EXPECT_EQ(34661, doctest::TagValue(tags, 259));
        EXPECT_EQ(std::make_pair(int64_t(f.xres), int64_t(1)), doctest::TagRational(tags, 282));
        EXPECT_EQ(std::make_pair(int64_t(f.yres), int64_t(1)), doctest::TagRational(tags, 283));
        EXPECT_EQ(0, ZorAZUZFree(instance));
    }
}

TEST_F(DocumentFiles, ReadingWholeInAnyBufferSizeGivesBackTheFileBytes) {
    for (const CorpusFile& f : corpus) {
        if (!f.opens) continue;
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = FileBytes(fs::path("jbig") / f.file);
        JBIGInstance* instance = NewInstance(fs::path("jbig") / f.file, READ_ONLY);
        ASSERT_EQ(0, ZorAZUZDocOpen(instance));
        JBIGPage* page = nullptr;
        ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
        std::vector<uint8_t> whole = ReadWhole(page, uint32_t(bytes.size()));
        EXPECT_EQ(bytes, whole);
        WriteFileBytes(fs::path("out/read") / f.file, whole);
        // The header is 20 bytes long, so 7 splits it across reads (7, 14, 21), 20 ends exactly on
        // its last byte, and size + 1 asks for more than the file holds.
        for (uint32_t piece : {1u, 7u, 20u, 4096u, uint32_t(bytes.size() + 1)}) {
            SCOPED_TRACE(piece);
            // The previous pass left the page at its end; without the reset the next one would
            // read nothing.
            ASSERT_EQ(0, ZorAZUZPageReset(page));
            EXPECT_EQ(bytes, ReadWhole(page, piece));
        }
        EXPECT_EQ(0, ZorAZUZFree(instance));
    }
}

// The encoder's output with the header's width and length zeroed: what a
// host writes before it knows the page's size.
std::vector<uint8_t> WithoutSize(std::vector<uint8_t> bytes) {
    // Four single-byte fields come first, then width at bytes 4 to 7 and length at 8 to 11. The
    // vector is taken by value, so the caller's bytes stay intact for comparison.
    std::fill(bytes.begin() + 4, bytes.begin() + 12, 0);
    return bytes;
}

// Writes `data` into a new document in pieces of 1000, 333 and the rest,
// sets the page's size and leaves the page open.
JBIGPage* WriteNewDocument(JBIGInstance* instance, const std::vector<uint8_t>& data, const CorpusFile& f) {
    EXPECT_EQ(0, ZorAZUZDocOpen(instance));
    EXPECT_EQ(0, ZorAZUZDocPageCount(instance));
    JBIGPage* page = nullptr;
    EXPECT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 1));
    size_t offset = 0;
    for (size_t piece : {size_t(1000), size_t(333), data.size()}) {
        // The cap turns the last piece into whatever is left: 5000 bytes go out as 1000, 333 and
        // 3667. With 1200 bytes the pieces are 1000, 200 and 0, and the empty write must return 0.
        int32_t n = int32_t(std::min(piece, data.size() - offset));
        EXPECT_EQ(n, ZorAZUZPageWrite(page, data.data() + offset, n));
        offset += size_t(n);
    }
    // The header already written still has zeros for the size. The tags must be set while the page
    // is open, because closing the page or freeing the instance is what carries them into the
    // file.
    EXPECT_EQ(0, KivtTagPutValue(page->imageWidthTag, f.width));
    EXPECT_EQ(0, KivtTagPutValue(page->imageLengthTag, f.length));
    return page;
}

TEST_F(DocumentFiles, CopyWrittenInPiecesIsTheEncodersOutputOnceItsSizeIsPatched) {
    for (const CorpusFile& f : corpus) {
        if (!f.opens) continue;
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = FileBytes(fs::path("jbig") / f.file);
        fs::path copy = fs::path("out/written") / f.file;
        JBIGInstance* instance = NewInstance(copy, CREATE_ANEW);
        JBIGPage* page = WriteNewDocument(instance, WithoutSize(bytes), f);
        ASSERT_EQ(0, ZorAZUZPageClose(page));
        EXPECT_EQ(1, ZorAZUZDocPageCount(instance));

        // Opened again, the page shows the size the header now holds.
        ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
        EXPECT_EQ(f.width, doctest::TagValue(doctest::PageTags(page), 256));
        EXPECT_EQ(f.length, doctest::TagValue(doctest::PageTags(page), 257));
        EXPECT_EQ(bytes, ReadWhole(page, 4096));
        EXPECT_EQ(0, ZorAZUZFree(instance));
        // The copy on disk is compared only after the instance is freed; the check before it went
        // through the driver.
        EXPECT_EQ(bytes, FileBytes(copy));
    }
}

TEST_F(DocumentFiles, FreeWithThePageOpenCompletesTheHeaderTheSameWay) {
    const CorpusFile& f = corpus.front();
    std::vector<uint8_t> bytes = FileBytes(fs::path("jbig") / f.file);
    fs::path copy = fs::path("out/scratch") / f.file;
    WriteFileBytes(copy, std::vector<uint8_t>(7, 0x55));  // replaced, not opened
    JBIGInstance* instance = NewInstance(copy, CREATE_ANEW);
    // The returned page is deliberately left open, so ZorAZUZFree alone has to put the size into
    // the header.
    WriteNewDocument(instance, WithoutSize(bytes), f);
    EXPECT_EQ(0, ZorAZUZFree(instance));
    EXPECT_EQ(bytes, FileBytes(copy));
}

TEST_F(DocumentFiles, ClosingThePageOfADocumentOpenedForWritingChangesNothing) {
    std::vector<CorpusFile> opening;
    std::copy_if(corpus.begin(), corpus.end(), std::back_inserter(opening), [](const CorpusFile& f) { return f.opens; });
    for (const CorpusFile& f : {opening.front(), opening.back()}) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = FileBytes(fs::path("jbig") / f.file);
        fs::path copy = fs::path("out/scratch") / ("unchanged_" + f.file);
        WriteFileBytes(copy, bytes);
        // Taken after the copy is written and before the driver opens it. The time can reveal a
        // rewrite of identical bytes, which comparing contents can't.
        fs::file_time_type before = fs::last_write_time(copy);
        JBIGInstance* instance = NewInstance(copy, READ_WRITE);
        ASSERT_EQ(0, ZorAZUZDocOpen(instance));
        JBIGPage* page = nullptr;
        ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
        std::vector<uint8_t> start(100);
        EXPECT_LT(0, ZorAZUZPageRead(page, start.data(), 100));
        // The tags now disagree with the header. Since this document was opened and not created,
        // closing must leave the file's own size in place.
        EXPECT_EQ(0, KivtTagPutValue(page->imageWidthTag, 4321));
        EXPECT_EQ(0, KivtTagPutValue(page->imageLengthTag, 1234));
        EXPECT_EQ(0, ZorAZUZPageClose(page));
        EXPECT_EQ(0, ZorAZUZFree(instance));
        EXPECT_EQ(bytes, FileBytes(copy));
        EXPECT_EQ(before, fs::last_write_time(copy));
    }
}

TEST_F(DocumentFiles, FiveHundredBytesWrittenReadBackAsFiveHundred) {
    std::vector<uint8_t> data(500);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 1);
    fs::path path = "out/scratch/five_hundred.jbg";
    JBIGInstance* instance = NewInstance(path, DEFAULT_OPEN_FLAGS);
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));
    // No creation flag is named here: the path is free because the suite's setup emptied out/, and
    // the default flags must then create the document.
    ASSERT_EQ(1, instance->creating);
    JBIGPage* page = nullptr;
    ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 2));
    ASSERT_EQ(500, ZorAZUZPageWrite(page, data.data(), 500));
    ASSERT_EQ(0, ZorAZUZPageClose(page));
    ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
    std::vector<uint8_t> back = ReadWhole(page, 1000);
    ASSERT_EQ(500u, back.size());
    // Bytes 4 to 11 are the header's size fields, which the driver may fill in, so only the 488
    // bytes from offset 12 on must equal what was written.
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 12, data.end()),
              std::vector<uint8_t>(back.begin() + 12, back.end()));
    EXPECT_EQ(0, ZorAZUZFree(instance));
    // Covers the first 12 bytes too: whatever the driver put there, the file on disk must hold the
    // same bytes it read back.
    EXPECT_EQ(back, FileBytes(path));
}

}  // namespace
