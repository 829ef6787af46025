// The driver, loaded as a host loads it, reading documents from real http
// and ftp servers on 127.0.0.1 through Wine's own Internet library. The
// servers and the folder they serve come from serve_loopback.sh.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../../driver/entry_points.h"
#include "../../../hosting/result_codes.h"
#include "../../../host/document_tags.h"
#include "../../../hosting/driver_library.h"

namespace {

constexpr uint32_t TAG_IMAGE_WIDTH = 256;
constexpr uint32_t TAG_IMAGE_LENGTH = 257;
constexpr uint32_t OPEN_READ_ONLY = 0;  // read access, no creation when the open fails

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024];
    DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

// A path on the build machine, as Wine's drive Z: shows it.
std::wstring FromUnixPath(const std::wstring& path) {
    std::wstring windows = L"Z:" + path;
    for (wchar_t& c : windows) {
        if (c == L'/') c = L'\\';
    }
    return windows;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::wstring& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}

class Loopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        driver_ = new DriverLibrary;
    }
    static void TearDownTestSuite() {
        delete driver_;
        driver_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(driver_->Loaded()) << driver_->Failure();
        httpRoot_ = Environment(L"KIV_HTTP_ROOT");
        ftpRoot_ = Environment(L"KIV_FTP_ROOT");
        served_ = FromUnixPath(Environment(L"KIV_SERVED")) + L"\\";
        ASSERT_FALSE(httpRoot_.empty() || ftpRoot_.empty()) << "run under serve_loopback.sh";
        ASSERT_EQ(driver_->New(&instance_), 0);
    }
    void TearDown() override {
        if (instance_ != nullptr) {
            EXPECT_EQ(driver_->Free(instance_), 0);
        }
    }

    const DriverLibrary& D() const { return *driver_; }

    // Names the document (and a base location, which must outlive the open)
    // and opens it for reading.
    int32_t OpenDocument(const std::wstring& name, const wchar_t* base = nullptr) {
        KivtSet tags = D().DocTags(instance_);
        EXPECT_EQ(KivtTagPutTextW(KivtTagSetFind(tags, TAG_FILE_NAME), name.c_str()), 0);
        EXPECT_EQ(KivtTagPutValue(KivtTagSetFind(tags, TAG_BASE_LOCATION),
                                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base))),
                  0);
        EXPECT_EQ(KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), OPEN_READ_ONLY), 0);
        return D().DocOpen(instance_);
    }

    // Opens the page and checks the size it reports against the header.
    JBIGPage* OpenPage(const std::vector<uint8_t>& file) {
        JBIGPage* page = nullptr;
        EXPECT_EQ(D().PageOpen(instance_, &page, 0, PAGE_MODE_EXISTING), 0);
        if (page == nullptr) return nullptr;
        uint32_t width = 0;
        uint32_t length = 0;
        EXPECT_EQ(KivtTagGetValue(KivtTagSetFind(D().PageTags(page), TAG_IMAGE_WIDTH), &width), 0);
        EXPECT_EQ(KivtTagGetValue(KivtTagSetFind(D().PageTags(page), TAG_IMAGE_LENGTH), &length), 0);
        EXPECT_EQ(width, BigEndianAt(file, 4));
        EXPECT_EQ(length, BigEndianAt(file, 8));
        return page;
    }

    static DriverLibrary* driver_;
    JBIGInstance* instance_ = nullptr;
    std::wstring httpRoot_;
    std::wstring ftpRoot_;
    std::wstring served_;
};

DriverLibrary* Loopback::driver_ = nullptr;

// Wine's library hands out a transfer in the pieces that have arrived, and
// it cannot position an http resource, which the stream then positions by
// reading, as it does an ftp one: the size is learnt by reading to the end.
// Over both, the document reads whole, in one buffer or in many.
TEST_F(Loopback, DocumentReadsWholeAndByteForByte) {
    struct Page {
        const char* id;
        const wchar_t* file;
        uint32_t buffer;  // bytes asked of each page read; 0: the whole file at once
    };
    const std::vector<Page> pages = {
        {"small page, one read", L"small.jbg", 0},
        {"large page, one read", L"large.jbg", 0},
        {"large page, reads of 32768", L"large.jbg", 32768},
        {"large page, reads of 1000", L"large.jbg", 1000},
        {"page with resolution layers, reads of 7", L"docs\\relative.jbg", 7},
    };
    struct Case {
        std::string id;
        std::wstring url;
        const Page* page;
    };
    std::vector<Case> cases;
    for (const auto& [scheme, root] : {std::pair{"ftp", ftpRoot_}, std::pair{"http", httpRoot_}}) {
        for (const Page& page : pages) {
            std::wstring url = root + page.file;
            for (wchar_t& ch : url) {
                if (ch == L'\\') ch = L'/';
            }
            cases.push_back({std::string(scheme) + ", " + page.id, url, &page});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (instance_ == nullptr) {
            ASSERT_EQ(D().New(&instance_), 0);
        }
        const std::vector<uint8_t> file = ReadWholeFile(served_ + c.page->file);
        ASSERT_GT(file.size(), 20u);

        ASSERT_EQ(OpenDocument(c.url), 0);
        EXPECT_EQ(instance_->fileSize, static_cast<int32_t>(file.size()));
        EXPECT_EQ(D().DocPageCount(instance_), 1);
        JBIGPage* page = OpenPage(file);
        ASSERT_NE(page, nullptr);
        uint32_t buffer = c.page->buffer != 0 ? c.page->buffer : static_cast<uint32_t>(file.size());
        std::vector<uint8_t> got;
        std::vector<uint8_t> piece(buffer);
        for (;;) {
            int32_t read = D().PageRead(page, piece.data(), buffer);
            if (read < 0) break;
            got.insert(got.end(), piece.begin(), piece.begin() + read);
        }
        EXPECT_EQ(D().Error(instance_), ERR_END_OF_DATA);
        EXPECT_EQ(got.size(), file.size());
        EXPECT_TRUE(got == file) << "the bytes read differ from the served file";
        EXPECT_EQ(D().PageClose(page), 0);
        EXPECT_EQ(D().DocClose(instance_), 0);
        EXPECT_EQ(D().Free(instance_), 0);
        instance_ = nullptr;
    }
}

TEST_F(Loopback, MissingFtpResourceFailsToOpen) {
    EXPECT_EQ(OpenDocument(ftpRoot_ + L"absent.jbg"), ERR_OPEN_FAILED);
    EXPECT_EQ(D().Error(instance_), ERR_OPEN_FAILED);
}

// The server's answer to a name it does not hold is a page about that,
// which is not the document: the open fails as for a missing file.
TEST_F(Loopback, MissingHttpResourceIsNotFound) {
    EXPECT_EQ(OpenDocument(httpRoot_ + L"nothere.jbg"), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(D().Error(instance_), ERR_FILE_NOT_FOUND);
    EXPECT_LT(instance_->stream, 0);
    const std::string requests = ReadText(FromUnixPath(Environment(L"KIV_HTTP_LOG")));
    EXPECT_NE(requests.find("\"GET /nothere.jbg HTTP/1.1\" 404"), std::string::npos) << requests;
}

TEST_F(Loopback, RelativeNameReachesTheServerUnderTheCombinedUrl) {
    const std::vector<uint8_t> file = ReadWholeFile(served_ + L"docs\\relative.jbg");
    ASSERT_GT(file.size(), 20u);
    const std::wstring base = httpRoot_ + L"docs/";
    ASSERT_EQ(OpenDocument(L"relative.jbg", base.c_str()), 0);
    JBIGPage* page = OpenPage(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(D().PageClose(page), 0);
    EXPECT_EQ(D().DocClose(instance_), 0);
    const std::string requests = ReadText(FromUnixPath(Environment(L"KIV_HTTP_LOG")));
    EXPECT_NE(requests.find("\"GET /docs/relative.jbg HTTP/1.1\" 200"), std::string::npos) << requests;
}

}  // namespace
