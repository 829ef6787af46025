// The driver in a folder of its own with its provider library, the program
// in another without one, run from a third that holds the marked test
// provider (which logs each load there): the driver serves "mem:" names
// with the library beside it and never loads the planted one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "../../hosting/driver_library.h"
#include "../../include/kivramn.h"
#include "../../include/zorazuz.h"
#include "../doubles/providers/provider_double.h"

namespace {

constexpr const wchar_t* PROVIDER_MODULE = L"kivramn";

// The driver's folder, beside the program's.
std::wstring DriverFolder() {
    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    std::wstring relative = std::wstring(program, length) + L"\\..\\..\\driver";
    wchar_t full[MAX_PATH];
    length = GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    return std::wstring(full, length);
}

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

TEST(ProviderBesideDriver, IsFoundWhenTheProgramRunsFromElsewhere) {
    (void)DeleteFileW(PD_ATTACH_LOG);  // left by an earlier run
    const std::wstring folder = DriverFolder();
    DriverLibrary driver((folder + L"\\ZORAZUZ.dll").c_str(), LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(driver.Loaded()) << driver.Failure();
    ASSERT_EQ(nullptr, GetModuleHandleW(PROVIDER_MODULE));

    JBIGInstance* instance = nullptr;
    ASSERT_EQ(0, driver.New(&instance));
    KivtSet tags = driver.DocTags(instance);
    ASSERT_EQ(0, KivtTagPutText(KivtTagSetFind(tags, TAG_FILE_NAME), "mem:beside.jbg"));
    ASSERT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), OPEN_READ));
    // No memory file holds the name yet; the provider says so.
    EXPECT_EQ(ERR_OPEN_FAILED, driver.DocOpen(instance));
    EXPECT_EQ(0, driver.DocClose(instance));

    HMODULE provider = GetModuleHandleW(PROVIDER_MODULE);
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(0, lstrcmpiW((folder + L"\\kivramn.dll").c_str(), ModulePath(provider).c_str()))
        << "loaded from elsewhere than beside the driver";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(PD_ATTACH_LOG)) << "the planted library was loaded";

    // The library serves: a document put into it opens.
    auto put = reinterpret_cast<decltype(&KivrFilePut)>(reinterpret_cast<void*>(GetProcAddress(provider, "KivrFilePut")));
    ASSERT_NE(nullptr, put);
    const uint8_t header[] = {0, 0, 1, 0, 0, 0, 0, 64, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0, 0};
    ASSERT_EQ(0, put(L"mem:beside.jbg", header, sizeof header));
    EXPECT_EQ(0, driver.DocOpen(instance));
    EXPECT_EQ(1, driver.DocPageCount(instance));
    EXPECT_EQ(0, driver.Free(instance));
}

}  // namespace
