// A process in which the Internet library cannot be loaded at all (Wine's
// own is disabled for this program): every name is a local file, and a URL
// name fails to open as one.
#include <gtest/gtest.h>

#include "../../hosting/result_codes.h"
#include "../../stream/builtin_streams.h"
#include "../../stream/stream_object.h"
#include "url_test_support.h"

using namespace urltest;

namespace {

TEST(InternetDisabled, UrlNamesFailAsLocalFilesAndLocalNamesStillOpen) {
    const std::wstring folder = ProgramFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const std::vector<uint8_t> content = Pattern(48);
    ASSERT_TRUE(WriteLocalFile(folder + L"own_name.bin", content));

    struct Case {
        const char* id;
        const wchar_t* name;
        const wchar_t* base;
        bool opens;  // as the local file own_name.bin
    };
    const std::vector<Case> cases = {
        {"http name", L"http://docs.test/page.jbg", nullptr, false},
        {"the next http name", L"http://docs.test/other.jbg", nullptr, false},
        {"HTTPS name", L"HTTPS://docs.test/page.jbg", nullptr, false},
        {"ftp name", L"ftp://docs.test/page.jbg", nullptr, false},
        {"relative name, http base location", L"page.jbg", L"http://docs.test/", false},
        {"local name, http base location", L"own_name.bin", L"http://docs.test/", true},
        {"local name", L"own_name.bin", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t handle = StreamOpenW(c.name, 0, 0, c.base, 0);
        if (!c.opens) {
            EXPECT_EQ(handle, ERR_OPEN_FAILED);
            continue;
        }
        ASSERT_GT(handle, 0);
        const StreamObject* object = StreamOfHandle(handle);
        EXPECT_EQ(object->inetLibrary, nullptr);
        EXPECT_EQ(std::wstring(object->name), c.name);
        uint8_t got[48];
        EXPECT_EQ(StreamRead(handle, got, 48), 48);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 48), content);
        EXPECT_EQ(StreamClose(handle), 0);
    }
}

}  // namespace
