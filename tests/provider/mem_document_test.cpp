// JBIG documents under "mem:" names, through ZORAZUZ.dll loaded as a host
// loads it and the memory file library beside it: written by one instance,
// read whole by another, put in memory by the host or taken out by it, and
// never touching a local file of that name.
//
// Runs in the corpus folder (corpus.txt, jbig/), which jbigkit filled.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "../../include/kivramn.h"
#include "../../hosting/driver_library.h"

namespace {

struct CorpusFile {
    std::string file;  // in jbig/
    uint32_t width = 0, length = 0;
    bool opens = false;
};

std::vector<CorpusFile> Corpus() {
    std::vector<CorpusFile> files;
    std::ifstream listing("corpus.txt");
    for (std::string line; std::getline(listing, line);) {
        std::istringstream row(line);
        CorpusFile f;
        std::string picture, planes, xres, yres, expect;
        row >> f.file >> picture >> f.width >> f.length >> planes >> xres >> yres >> expect;
        f.opens = expect == "open";
        files.push_back(f);
    }
    return files;
}

std::vector<uint8_t> LocalBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> MemoryBytes(const std::wstring& name) {
    int32_t size = KivrFileGet(name.c_str(), nullptr, 0);
    if (size < 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    EXPECT_EQ(size, KivrFileGet(name.c_str(), bytes.data(), size));
    return bytes;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

constexpr uint32_t READ_ONLY = 0x00000;
constexpr uint32_t CREATE_ANEW = OPEN_CREATE | OPEN_NO_EXISTING;
constexpr uint32_t NEW_PAGE = 1;

// The loaded driver, with the two steps that the tests repeat.
struct Driver : DriverLibrary {
    // A new instance naming `name` (UTF-16 in the tag) with these open flags.
    JBIGInstance* NewInstance(const std::wstring& name, uint32_t flags) const {
        JBIGInstance* instance = nullptr;
        EXPECT_EQ(0, New(&instance));
        if (instance == nullptr) return nullptr;
        KivtSet tags = DocTags(instance);
        EXPECT_EQ(0, KivtTagPutTextW(KivtTagSetFind(tags, TAG_FILE_NAME), name.c_str()));
        EXPECT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), flags));
        return instance;
    }

    // The page read whole in pieces of `piece` bytes, up to the end of data.
    std::vector<uint8_t> ReadWhole(JBIGPage* page, uint32_t piece) const {
        std::vector<uint8_t> got, buffer(piece);
        for (;;) {
            int32_t n = PageRead(page, buffer.data(), piece);
            if (n <= 0) {
                EXPECT_EQ(-1, n);
                EXPECT_EQ(ERR_END_OF_DATA, Error(page->owner));
                return got;
            }
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
    }
};

uint32_t PageTagValue(JBIGPage* page, uint32_t number) {
    uint32_t value = 0;
    EXPECT_EQ(0, KivtTagGetValue(KivtTagSetFind(page->tags, number), &value));
    return value;
}

class MemDocument : public ::testing::Test {
protected:
    Driver driver;
    std::vector<CorpusFile> corpus = Corpus();

    void SetUp() override {
        ASSERT_TRUE(driver.Loaded()) << driver.Failure();
        ASSERT_FALSE(corpus.empty()) << "corpus.txt not found";
    }

    // A name like "mem:fax_standard.jbg": with no provider it would be a
    // local file in this folder, which is how a fall-through would show.
    static std::wstring MemName(const std::string& tag, const CorpusFile& f) {
        return Wide("mem:" + tag + "_" + f.file);
    }

    static bool LocalFileExists(const std::wstring& name) {
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

// The header a host writes before it knows the page's size.
std::vector<uint8_t> WithoutSize(std::vector<uint8_t> bytes) {
    std::fill(bytes.begin() + 4, bytes.begin() + 12, 0);
    return bytes;
}

TEST_F(MemDocument, WrittenByOneInstanceReadWholeByTheNext) {
    for (const CorpusFile& f : corpus) {
        if (!f.opens) continue;
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = LocalBytes("jbig/" + f.file);
        std::wstring name = MemName("written", f);
        (void)RIOGetIOFuncsW()->Delete(name.c_str(), 0);  // from an earlier case of this run

        // Created, written in odd pieces, its size patched at page close.
        JBIGInstance* writer = driver.NewInstance(name, CREATE_ANEW);
        ASSERT_NE(nullptr, writer);
        ASSERT_EQ(0, driver.DocOpen(writer));
        EXPECT_EQ(0, driver.DocPageCount(writer));
        JBIGPage* page = nullptr;
        ASSERT_EQ(0, driver.PageOpen(writer, &page, 0, NEW_PAGE));
        std::vector<uint8_t> data = WithoutSize(bytes);
        size_t offset = 0;
        for (size_t piece : {size_t(1), size_t(19), size_t(1000), data.size()}) {
            int32_t n = static_cast<int32_t>(std::min(piece, data.size() - offset));
            ASSERT_EQ(n, driver.PageWrite(page, data.data() + offset, n));
            offset += static_cast<size_t>(n);
        }
        ASSERT_EQ(0, KivtTagPutValue(page->imageWidthTag, f.width));
        ASSERT_EQ(0, KivtTagPutValue(page->imageLengthTag, f.length));
        ASSERT_EQ(0, driver.PageClose(page));
        EXPECT_EQ(0, driver.DocClose(writer));
        EXPECT_EQ(0, driver.Free(writer));

        // The memory file outlives the instance and holds the encoder's bytes.
        EXPECT_EQ(bytes, MemoryBytes(name));

        JBIGInstance* reader = driver.NewInstance(name, READ_ONLY);
        ASSERT_NE(nullptr, reader);
        ASSERT_EQ(0, driver.DocOpen(reader));
        EXPECT_EQ(1, driver.DocPageCount(reader));
        ASSERT_EQ(0, driver.PageOpen(reader, &page, 0, 0));
        EXPECT_EQ(f.width, PageTagValue(page, 256));
        EXPECT_EQ(f.length, PageTagValue(page, 257));
        EXPECT_EQ(bytes, driver.ReadWhole(page, 4096));
        EXPECT_EQ(0, driver.Free(reader));

        EXPECT_EQ(bytes, MemoryBytes(name));
        EXPECT_FALSE(LocalFileExists(name));
    }
}

TEST_F(MemDocument, HostPutsTheDocumentInMemoryAndTheDriverReadsIt) {
    for (const CorpusFile& f : corpus) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = LocalBytes("jbig/" + f.file);
        std::wstring name = MemName("put", f);
        ASSERT_EQ(0, KivrFilePut(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())));

        JBIGInstance* instance = driver.NewInstance(name, READ_ONLY);
        ASSERT_NE(nullptr, instance);
        int32_t opened = driver.DocOpen(instance);
        if (!f.opens) {
            EXPECT_EQ(ERR_UNSUPPORTED_DOCUMENT, opened);
        } else {
            ASSERT_EQ(0, opened);
            EXPECT_EQ(static_cast<int32_t>(bytes.size()), instance->fileSize);
            JBIGPage* page = nullptr;
            ASSERT_EQ(0, driver.PageOpen(instance, &page, 0, 0));
            EXPECT_EQ(bytes, driver.ReadWhole(page, 333));
        }
        EXPECT_EQ(0, driver.Free(instance));
        // Reading leaves the memory file as the host put it.
        EXPECT_EQ(bytes, MemoryBytes(name));
        EXPECT_EQ(0, RIOGetIOFuncsW()->Delete(name.c_str(), 0));
        EXPECT_FALSE(LocalFileExists(name));
    }
}

TEST_F(MemDocument, MissingMemoryFileIsCreatedOnlyWhenTheFlagsAllow) {
    const CorpusFile& f = corpus.front();
    std::wstring name = MemName("missing", f);
    (void)RIOGetIOFuncsW()->Delete(name.c_str(), 0);

    JBIGInstance* instance = driver.NewInstance(name, READ_ONLY);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(ERR_OPEN_FAILED, driver.DocOpen(instance));
    EXPECT_EQ(0, driver.Free(instance));
    EXPECT_EQ(KIVR_ERR_NOT_FOUND, KivrFileGet(name.c_str(), nullptr, 0));

    // The flags of a new instance create the document when it is missing.
    instance = driver.NewInstance(name, DEFAULT_OPEN_FLAGS);
    ASSERT_NE(nullptr, instance);
    ASSERT_EQ(0, driver.DocOpen(instance));
    EXPECT_EQ(1, instance->creating);
    EXPECT_EQ(0, driver.Free(instance));
    EXPECT_EQ(0, KivrFileGet(name.c_str(), nullptr, 0));
    EXPECT_FALSE(LocalFileExists(name));
    EXPECT_EQ(0, RIOGetIOFuncsW()->Delete(name.c_str(), 0));
}

}  // namespace
