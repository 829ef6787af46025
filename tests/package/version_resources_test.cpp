// The version resources of the shipped binaries, read back the way Windows
// shows them (GetFileVersionInfoW, VerQueryValueW). The binaries are looked
// for in the folder that KIV_PACKAGE_BIN names (the package test points it
// at an unpacked zip's bin folder), else beside this program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The empty wide literal in front turns the macro's narrow literal into a wide one, so the macro
// must expand to a string literal.
const std::wstring kProjectVersion = L"" KIV_PROJECT_VERSION;
const std::wstring kProductName = L"" KIV_PRODUCT_NAME;

struct Case {
    const char* id;
    const wchar_t* file;          // in the folder
    const wchar_t* description;   // FileDescription
    // False also skips the product and internal name checks at the end of the test.
    bool project;                 // versioned with the project (else the tag library's own 51.180)
    DWORD fileType;               // VS_FIXEDFILEINFO::dwFileType
};

const Case kCases[] = {
    {"driver", L"ZORAZUZ.dll", L"JBIG file-format driver", true, VFT_DLL},
    {"localisation", L"kivlocn.dll", L"Host localisation library", true, VFT_DLL},
    {"memory files", L"kivramn.dll", L"In-memory files for mem: names", true, VFT_DLL},
    {"host program", L"jbghost.exe", L"Host program for the JBIG file driver", true, VFT_APP},
    {"tag library", L"kivtiffn.dll", L"Host tag library", false, VFT_DLL},
};

// The result ends in a backslash on both paths, so the caller appends a bare file name.
std::wstring Folder() {
    wchar_t value[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"KIV_PACKAGE_BIN", value, MAX_PATH);
    // The length is 0 when the variable is missing or empty; from MAX_PATH up the value did not
    // fit and the buffer can't be used. Both cases fall back to the program's own folder.
    if (length > 0 && length < MAX_PATH) return std::wstring(value, length) + L"\\";
    length = GetModuleFileNameW(nullptr, value, MAX_PATH);
    std::wstring path(value, length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// "1.0.0" as the four 16-bit parts of a fixed file version, the last 0.
void VersionParts(const std::wstring& text, DWORD* ms, DWORD* ls) {
    // Parts that the text lacks stay 0: "51.180" fills 51 and 180, which gives ms 0x003300B4 and
    // ls 0.
    DWORD parts[4] = {};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t dot = text.find(L'.', start);
        // After the last dot the count is huge and substr cuts it at the end of the text.
        // std::stoul throws on a part without digits.
        parts[i] = static_cast<DWORD>(std::stoul(text.substr(start, dot - start)));
        // One past the size ends the loop once the last part is read.
        start = dot == std::wstring::npos ? text.size() + 1 : dot + 1;
    }
    *ms = parts[0] << 16 | parts[1];
    *ls = parts[2] << 16 | parts[3];
}

// Holds the raw resource of one binary. The pointer that Fixed returns points into these bytes and
// is valid only while the block lives; Text returns a copy.
class VersionBlock {
public:
    explicit VersionBlock(const std::wstring& path) {
        DWORD unused = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
        if (size == 0) return;
        bytes_.resize(size);
        // Clearing the bytes lets Read report a failed load in the same way as a missing resource.
        if (!GetFileVersionInfoW(path.c_str(), 0, size, bytes_.data())) bytes_.clear();
    }
    bool Read() const { return !bytes_.empty(); }

    const VS_FIXEDFILEINFO* Fixed() {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(bytes_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return nullptr;
        return length >= sizeof *fixed ? fixed : nullptr;
    }

    // A string of the first language and code page that the resource lists.
    std::wstring Text(const wchar_t* name) {
        WORD* translation = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(bytes_.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                            &length) ||
            length < 2 * sizeof(WORD)) {
            return L"<no translation>";
        }
        wchar_t query[128];
        // Language and code page form one key of eight hex digits: 0x0409 and 0x04b0 give
        // 040904b0. Without the zero padding the lookup would miss.
        swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], name);
        wchar_t* text = nullptr;
        // The placeholder differs from every expected text, so a missing string fails its
        // comparison and shows up in the message.
        if (!VerQueryValueW(bytes_.data(), query, reinterpret_cast<void**>(&text), &length)) return L"<none>";
        return std::wstring(text);
    }

private:
    std::vector<unsigned char> bytes_;
};

// Cuts each wide character to one byte, which keeps ASCII text readable in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(VersionResources, EveryShippedBinaryCarriesItsOwn) {
    const std::wstring folder = Folder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        std::wstring name(c.file);
        VersionBlock block(folder + name);
        // The lookups below need a loaded block, so a failure here ends the whole test and the
        // binaries after this one are not looked at.
        ASSERT_TRUE(block.Read()) << Narrow(folder + name) << " has no readable version resource";
        std::wstring version = c.project ? kProjectVersion : L"51.180";
        EXPECT_EQ(Narrow(block.Text(L"FileDescription")), Narrow(c.description));
        EXPECT_EQ(Narrow(block.Text(L"FileVersion")), Narrow(version));
        EXPECT_EQ(Narrow(block.Text(L"OriginalFilename")), Narrow(name));

        const VS_FIXEDFILEINFO* fixed = block.Fixed();
        ASSERT_NE(fixed, nullptr);
        DWORD ms = 0, ls = 0;
        VersionParts(version, &ms, &ls);
        EXPECT_EQ(fixed->dwFileVersionMS, ms);
        EXPECT_EQ(fixed->dwFileVersionLS, ls);
        EXPECT_EQ(fixed->dwFileType, c.fileType);
        if (!c.project) continue;

        EXPECT_EQ(Narrow(block.Text(L"ProductVersion")), Narrow(kProjectVersion));
        EXPECT_EQ(Narrow(block.Text(L"ProductName")), Narrow(kProductName));
        // The internal name is the file name up to its first dot, so kivlocn.dll must carry
        // kivlocn.
        EXPECT_EQ(Narrow(block.Text(L"InternalName")), Narrow(name.substr(0, name.find(L'.'))));
        EXPECT_EQ(fixed->dwProductVersionMS, ms);
        EXPECT_EQ(fixed->dwProductVersionLS, ls);
    }
}

}  // namespace
