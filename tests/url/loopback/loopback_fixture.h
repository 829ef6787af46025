// The fixture of the loopback tests: the driver, loaded as a host loads it,
// and the servers and folder of serve_loopback.sh, with what the tests ask
// of them.
#ifndef TESTS_URL_LOOPBACK_LOOPBACK_FIXTURE_H
#define TESTS_URL_LOOPBACK_LOOPBACK_FIXTURE_H

#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../host/document_tags.h"
#include "../../../hosting/driver_library.h"
#include "../../../hosting/server_log.h"
#include "../../../include/zorazuz.h"

namespace loopback {

constexpr uint32_t TAG_IMAGE_WIDTH = 256;
constexpr uint32_t TAG_IMAGE_LENGTH = 257;
constexpr uint32_t OPEN_READ_ONLY = 0;  // read access, no creation when the open fails

inline std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}

// A byte of the documents that the tests write: each tells its offset (and
// the version of the document), so that a byte from another place or
// another version shows as such.
inline uint8_t PatternByte(size_t offset, uint8_t version) {
    return static_cast<uint8_t>((offset % 251) ^ version);
}

// The file in which the library's cache keeps the body of url; empty when
// the cache holds no entry for it.
inline std::wstring CacheFileOf(const std::wstring& url) {
    alignas(INTERNET_CACHE_ENTRY_INFOW) unsigned char bytes[8192];
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(bytes);
    DWORD size = sizeof bytes;
    if (!GetUrlCacheEntryInfoW(url.c_str(), entry, &size) || entry->lpszLocalFileName == nullptr) return L"";
    return entry->lpszLocalFileName;
}

// A Windows path as the build machine names it, for the servers; Wine's
// kernel32 converts it.
inline std::string UnixPathOf(const std::wstring& path) {
    using ConvertFn = char*(CDECL*)(const wchar_t*);
    auto convert = reinterpret_cast<ConvertFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (convert == nullptr) return "";
    char* unix = convert(path.c_str());
    if (unix == nullptr) return "";
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// What reading a stream on gave: the bytes, and the result of the read that
// ended it (0 for the end, a negative code), or 1 when the limit was reached.
struct Reading {
    std::vector<uint8_t> bytes;
    int32_t last = 1;
};

inline Reading ReadOn(const IOFuncs& io, int32_t handle, size_t limit, int32_t piece = 65536) {
    Reading reading;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    while (reading.bytes.size() < limit) {
        int32_t got = io.Read(handle, buffer.data(), piece);
        if (got <= 0) {
            reading.last = got;
            break;
        }
        reading.bytes.insert(reading.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return reading;
}

// Whether bytes are the document's from its start.
inline bool StartOf(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& document) {
    return bytes.size() <= document.size() && std::equal(bytes.begin(), bytes.end(), document.begin());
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

    // Closes the page and the document and frees the instance, each with
    // success.
    void CloseAll(JBIGPage* page) {
        EXPECT_EQ(D().PageClose(page), 0);
        EXPECT_EQ(D().DocClose(instance_), 0);
        EXPECT_EQ(D().Free(instance_), 0);
        instance_ = nullptr;
    }

    // Writes a document of `size` bytes into the served folder: the header
    // of large.jbg, then PatternByte of every offset. Gives its bytes.
    std::vector<uint8_t> WriteDocument(const std::wstring& name, size_t size, uint8_t version = 0) {
        const std::vector<uint8_t> header = ReadWholeFile(served_ + L"large.jbg");
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = i < 20 ? header[i] : PatternByte(i, version);
        std::ofstream(ServedPath(name).c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    std::wstring ServedPath(const std::wstring& name) const { return served_ + name; }

    // The built-in stream functions, as the instance hands them out.
    IOFuncs Streams() {
        IOFuncs table = {};
        EXPECT_EQ(D().GetIOFnsW(instance_, &table), 0);
        return table;
    }
    static int32_t OpenStream(const IOFuncs& io, const std::wstring& url) {
        return io.Open(url.c_str(), JBIG_FORMAT_ID, FILE_TYPE_KIVV, nullptr, OPEN_READ_ONLY);
    }

    static inline DriverLibrary* driver_ = nullptr;
    JBIGInstance* instance_ = nullptr;
    std::wstring httpRoot_;
    std::wstring ftpRoot_;
    std::wstring served_;
};


}  // namespace loopback

#endif
