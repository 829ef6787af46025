// The shipped tag library and its test builds, as the loader and the version
// services see them: exports by ordinal and name, and the FileVersion text
// that a reader of the version resource gets.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string BinFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\'));
}

// The library file of a build: "" is the shipped one beside the program.
std::string LibraryPath(const std::string& build) {
    return BinFolder() + (build.empty() ? "" : "\\doubles\\" + build) + "\\kivtiffn.dll";
}

struct Version {
    bool hasResource = false;  // a version resource exists
    bool hasText = false;      // its FileVersion query succeeded
    std::string text;          // the value, up to its first NUL
    UINT length = 0;           // the length the query reported
};

// Read the way a host reads it: the first translation names the string table.
Version ReadVersion(const std::string& file) {
    Version v;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (size == 0) return v;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data())) return v;
    v.hasResource = true;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        return v;
    }
    const WORD* translation = static_cast<const WORD*>(value);
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0],
                  translation[1]);
    if (!VerQueryValueA(block.data(), query, &value, &length)) return v;
    v.hasText = true;
    v.length = length;
    v.text = length == 0 ? "" : std::string(static_cast<const char*>(value));
    return v;
}

class Library {
public:
    explicit Library(const std::string& path)
        : module_(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~Library() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    HMODULE get() const { return module_; }
    std::string File() const {
        char path[MAX_PATH] = {};
        DWORD n = GetModuleFileNameA(module_, path, MAX_PATH);
        return std::string(path, n);
    }
    void* Named(const char* name) const {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }
    void* Ordinal(WORD ordinal) const {
        return reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
    }

private:
    HMODULE module_;
};

struct Export {
    WORD ordinal;
    const char* name;
};

const Export kExports[] = {
    {2, "KivtTagNew"},        {3, "KivtTagGetNumber"},   {4, "KivtTagGetType"},
    {5, "KivtTagSetCount"},   {6, "KivtTagSetItem"},     {7, "KivtTagPutText"},
    {8, "KivtTagPutTextW"},   {9, "KivtTagSetInfo"},     {10, "KivtTagGetInfo"},
    {11, "KivtTagGetCount"},  {12, "KivtTagGetData"},    {13, "KivtTagGetValue"},
    {16, "KivtTagPutData"},   {17, "KivtTagPutValue"},   {18, "KivtTagSetNew"},
    {19, "KivtTagSetFree"},   {20, "KivtTagSetFind"},    {21, "KivtTagSetAdd"},
    {22, "KivtLiveCounts"},   {78, "GetFormatCountProc"}, {79, "GetFormatNameProc"},
    {80, "KivtTagUnicodeGetCount"}, {81, "GetFormatNameProcExW"},
};

}  // namespace

TEST(TagLibraryBuilds, VersionTextReadsBackAsBuilt) {
    struct Case {
        const char* build;
        bool hasResource;
        const char* text;
    };
    const Case cases[] = {
        {"", true, "51.180"},
        {"tag_v51_180", true, "51.180"},
        {"tag_v51_180_0_5", true, "51.180.0.5"},
        {"tag_v52_0", true, "52.0"},
        {"tag_v60", true, "60"},
        {"tag_v51_179", true, "51.179"},
        {"tag_v51", true, "51"},
        {"tag_v50_999", true, "50.999"},
        {"tag_v0_7", true, "0.7"},
        {"tag_v_empty", true, ""},
        {"tag_v0_0", true, "0.0"},
        {"tag_no_version", false, nullptr},
        {"tag_faulty", true, "51.180"},
        {"tag_no_unicode_count", true, "51.180"},
        {"tag_no_format_name_w", true, "51.180"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build[0] ? c.build : "shipped");
        std::string file = LibraryPath(c.build);
        ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
        Version v = ReadVersion(file);
        EXPECT_EQ(v.hasResource, c.hasResource);
        if (!c.hasResource) continue;
        ASSERT_TRUE(v.hasText);
        EXPECT_EQ(v.text, c.text);
        EXPECT_LE(v.length, std::string(c.text).size() + 2) << "more than the text and its terminators";
    }
}

// Every export of the shipped library resolves by its ordinal and by its
// name to the same function; the gaps in the ordinals stay empty.
TEST(TagLibraryBuilds, ShippedExportsByOrdinalAndName) {
    Library library(LibraryPath(""));
    ASSERT_NE(library.get(), nullptr);
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(library.Named(e.name), nullptr);
        EXPECT_EQ(library.Named(e.name), library.Ordinal(e.ordinal));
    }
    const WORD gaps[] = {1, 14, 15, 23, 77, 82};
    for (WORD ordinal : gaps) EXPECT_EQ(library.Ordinal(ordinal), nullptr) << "ordinal " << ordinal;
    EXPECT_EQ(library.Named("KivtFaultFail"), nullptr) << "fault control only in the test build";
}

// Each test build lacks exactly what it is built without, and only the
// faulty one carries the fault controls.
TEST(TagLibraryBuilds, TestBuildExports) {
    struct Case {
        const char* build;
        std::vector<const char*> missing;
        std::vector<const char*> extra;
    };
    const Case cases[] = {
        {"tag_faulty", {}, {"KivtFaultFail", "KivtFaultReset", "KivtFaultCalls"}},
        {"tag_no_unicode_count", {"KivtTagUnicodeGetCount"}, {}},
        {"tag_no_format_name_w", {"GetFormatNameProcExW"}, {}},
        {"tag_v51_179", {}, {}},
        {"tag_no_version", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        std::string path = LibraryPath(c.build);
        Library library(path);
        ASSERT_NE(library.get(), nullptr);
        ASSERT_EQ(_stricmp(library.File().c_str(), path.c_str()), 0) << "another kivtiffn.dll was loaded";
        for (const Export& e : kExports) {
            bool missing = false;
            for (const char* name : c.missing) missing = missing || std::string(name) == e.name;
            EXPECT_EQ(library.Named(e.name) == nullptr, missing) << e.name;
            EXPECT_EQ(library.Named(e.name), library.Ordinal(e.ordinal)) << e.name;
        }
        for (const char* name : c.extra) EXPECT_NE(library.Named(name), nullptr) << name;
        if (c.extra.empty()) {
            EXPECT_EQ(library.Named("KivtFaultFail"), nullptr);
        }
    }
}
