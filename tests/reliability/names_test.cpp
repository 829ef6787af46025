// Names of every awkward length and kind, through both stream tables (the
// built-in one of UTF-16 names and the narrow one a host may install) and
// both forms of the name tag, to local files, "mem:" files and URLs that no
// server answers. Each must give a result code or reach exactly the named
// file: nothing is cut, nothing else is made or changed, and an existing
// document opened with the default flags keeps its bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "../../include/kivramn.h"

namespace {

enum class Backend { LOCAL, MEM, URL };

struct NameCase {
    std::string id;
    Backend backend;
    std::wstring name;         // as the host gives it
    std::wstring reaches;      // the file it must reach when it works: the name up to a NUL
    bool narrowTagToo;         // the ANSI code page carries the name: narrow tag and table too
};

const wchar_t kFolder[] = L"C:\\kivnames";
const wchar_t kLongPrefix[] = L"\\\\?\\";

// A local name of exactly `units` units inside kFolder, its folders made as
// far as the system lets them be (components of at most 200 units).
std::wstring LocalName(size_t units, bool longForm) {
    std::wstring name = std::wstring(longForm ? kLongPrefix : L"") + kFolder + L"\\";
    const std::wstring tail = L".jbg";
    while (units > name.size() + 200 + 1 + tail.size() + 1) {
        name += std::wstring(200, L'd') + L"\\";
        std::wstring folder = name.substr(0, name.size() - 1);
        if (!longForm) folder = kLongPrefix + folder;
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    if (units < name.size() + tail.size() + 1) return L"";
    name += std::wstring(units - name.size() - tail.size(), L'f') + tail;
    return name;
}

std::vector<NameCase> Cases() {
    std::vector<NameCase> cases;
    for (size_t units : {259, 260, 1023, 1024, 32767}) {
        std::string n = std::to_string(units);
        cases.push_back({"local-" + n, Backend::LOCAL, LocalName(units, false), L"", true});
        cases.push_back({"local-long-form-" + n, Backend::LOCAL, LocalName(units, true), L"", true});
        cases.push_back({"mem-" + n, Backend::MEM, L"mem:" + std::wstring(units - 4, L'm'), L"", true});
    }
    // Port 9 on the loopback answers nothing. A 32767-unit http name is left
    // out: under Wine's Internet library the URL attempt on it can spin.
    // Under Wine's heap checking that library deadlocks on the heap's lock,
    // so http names are tried only without it.
    const bool heapChecking = std::getenv("KIV_HEAP_CHECKING") != nullptr;
    for (size_t units : {259, 260, 1023, 1024, 4096}) {
        if (heapChecking) break;
        std::wstring url = L"http://127.0.0.1:9/";
        cases.push_back({"url-" + std::to_string(units), Backend::URL, url + std::wstring(units - url.size(), L'u'),
                         L"", true});
    }
    // U+00FC and U+20AC are in code page 1252, U+540D and U+0101 are not.
    cases.push_back({"local-ansi", Backend::LOCAL, std::wstring(kFolder) + L"\\\u00fc\u20ac.jbg", L"", true});
    cases.push_back({"local-not-ansi", Backend::LOCAL, std::wstring(kFolder) + L"\\\u540d\u0101.jbg", L"", false});
    cases.push_back({"mem-not-ansi", Backend::MEM, L"mem:\u540d\u0101.jbg", L"", false});
    cases.push_back({"local-empty", Backend::LOCAL, L"", L"", true});
    cases.push_back({"mem-prefix-only", Backend::MEM, L"mem:", L"", true});
    // A name tag whose text holds a NUL ends there.
    std::wstring cut = std::wstring(kFolder) + L"\\nul-a.jbg";
    cases.push_back({"local-inner-nul", Backend::LOCAL, cut + std::wstring(1, L'\0') + L"b.jbg", cut, true});
    cases.push_back({"mem-inner-nul", Backend::MEM, std::wstring(L"mem:a") + L'\0' + L"b", L"mem:a", true});
    for (NameCase& c : cases) {
        if (c.reaches.empty()) c.reaches = c.name;
    }
    return cases;
}

// The bytes of the file a name reaches, read past the driver; false when
// there is none.
bool FileBytes(Backend backend, const std::wstring& name, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (name.empty()) return false;
    if (backend == Backend::MEM) {
        int32_t size = KivrFileGet(name.c_str(), nullptr, 0);
        if (size < 0) return false;
        bytes->resize(static_cast<size_t>(size));
        return KivrFileGet(name.c_str(), bytes->data(), size) == size;
    }
    std::wstring path = name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t buffer[256];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->insert(bytes->end(), buffer, buffer + got);
    CloseHandle(file);
    return true;
}

// Puts the bytes under the name past the driver; false when the system or
// the library will not take the name.
bool PutDirectly(Backend backend, const std::wstring& name, const std::vector<uint8_t>& bytes) {
    if (name.empty()) return false;
    if (backend == Backend::MEM) {
        return KivrFilePut(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size();
    CloseHandle(file);
    return whole;
}

void Remove(Backend backend, const std::wstring& name) {
    if (backend == Backend::MEM) {
        (void)RIOGetIOFuncsW()->Delete(name.c_str(), 0);
    } else if (!name.empty()) {
        DeleteFileW(name.c_str());
    }
}

// Every file under the folder, by its whole name.
void ListFiles(const std::wstring& folder, std::vector<std::wstring>* out) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((kLongPrefix + folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring entry = found.cFileName;
        if (entry == L"." || entry == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(folder + L"\\" + entry, out);
        } else {
            out->push_back(folder + L"\\" + entry);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::vector<std::wstring> LocalFiles() {
    std::vector<std::wstring> files;
    ListFiles(kFolder, &files);
    return files;
}

// An instance naming `c`, with the tag in the given form and the table the
// host chose; the flags as given.
JBIGInstance* Instance(const NameCase& c, bool narrowTable, bool narrowTag, uint32_t flags) {
    JBIGInstance* instance = nullptr;
    EXPECT_EQ(0, ZorAZUZNew(&instance));
    KivtSet tags = ZorAZUZDocTags(instance);
    KivtTag nameTag = KivtTagSetFind(tags, TAG_FILE_NAME);
    if (narrowTag) {
        std::string narrow(c.name.size(), '\0');
        for (size_t i = 0; i < c.name.size(); ++i) {
            // Code page 1252, for the few characters above ASCII used here.
            wchar_t unit = c.name[i];
            narrow[i] = unit == L'\u20ac' ? '\x80' : static_cast<char>(unit);
        }
        narrow += '\0';
        EXPECT_EQ(0, KivtTagPutData(nameTag, 0, KIVT_ASCII, static_cast<uint32_t>(narrow.size()), narrow.data()));
    } else {
        EXPECT_EQ(0, KivtTagPutTextW(nameTag, c.name.c_str()));
        if (c.name.find(L'\0') != std::wstring::npos) {
            // A UTF-16 tag's text ends at its first NUL; the cut form is what the host can give.
            EXPECT_EQ(0, KivtTagPutTextW(nameTag, c.reaches.c_str()));
        }
    }
    EXPECT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), flags));
    if (narrowTable) {
        IOFuncs table;
        ZorAZUZGetIOFns(instance, &table);
        ZorAZUZSetIOFns(instance, &table);
    }
    return instance;
}

std::vector<uint8_t> Content(const std::string& id) {
    // A valid header (1728 by 2200) followed by the case's id.
    std::vector<uint8_t> bytes = {0, 0, 1, 0, 0, 0, 0x06, 0xC0, 0, 0, 0x08, 0x98, 0, 0, 0, 0x80, 0, 0, 0, 0};
    bytes.insert(bytes.end(), id.begin(), id.end());
    return bytes;
}

constexpr uint32_t ALWAYS_CREATE = OPEN_CREATE | OPEN_NO_EXISTING | 2;
constexpr uint32_t OPEN_ONLY = 2;

class Names : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateDirectoryW(kFolder, nullptr); }
};

TEST_F(Names, EachNameGivesACodeOrReachesExactlyItsFile) {
    int reached = 0, refused = 0;
    for (const NameCase& c : Cases()) {
        for (int form = 0; form < 4; ++form) {
            bool narrowTable = form & 1, narrowTag = form & 2;
            // A name the ANSI code page cannot carry arrives at a narrow
            // table altered (a best-fit letter, '?'): it names another file,
            // so it is not tried that way here.
            if ((narrowTag || narrowTable) && !c.narrowTagToo) continue;
            std::string id = c.id + (narrowTable ? " narrow-table" : " wide-table") + (narrowTag ? " narrow-tag" : " utf16-tag");
            SCOPED_TRACE(id);
            Remove(c.backend, c.reaches);
            std::vector<std::wstring> filesBefore = LocalFiles();
            const std::vector<uint8_t> content = Content(id);

            // Creating: either a code and nothing made, or the named file
            // holding what was written.
            JBIGInstance* instance = Instance(c, narrowTable, narrowTag, ALWAYS_CREATE);
            int32_t created = ZorAZUZDocOpen(instance);
            if (created == 0) {
                JBIGPage* page = nullptr;
                ASSERT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 1));
                KivtSet pageTags = ZorAZUZDocTags(reinterpret_cast<JBIGInstance*>(page));
                (void)KivtTagPutValue(KivtTagSetFind(pageTags, 256), 1728);
                (void)KivtTagPutValue(KivtTagSetFind(pageTags, 257), 2200);
                ASSERT_EQ(static_cast<int32_t>(content.size()),
                          ZorAZUZPageWrite(page, content.data(), static_cast<int32_t>(content.size())));
            }
            ZorAZUZFree(instance);
            std::vector<uint8_t> bytes;
            bool exists = FileBytes(c.backend, c.reaches, &bytes);
            if (created == 0) {
                EXPECT_TRUE(exists) << "created, but not under its name";
                EXPECT_EQ(content, bytes);
            } else {
                EXPECT_LT(created, 0);
                EXPECT_FALSE(exists) << "refused with " << created << ", yet the file is there";
            }
            std::vector<std::wstring> filesAfter = LocalFiles();
            size_t expectedFiles = filesBefore.size() + (created == 0 && c.backend == Backend::LOCAL ? 1 : 0);
            EXPECT_EQ(expectedFiles, filesAfter.size()) << "a file appeared under another name";

            // Opening it again: the same bytes, or a code when there is no file.
            instance = Instance(c, narrowTable, narrowTag, OPEN_ONLY);
            int32_t opened = ZorAZUZDocOpen(instance);
            if (exists) {
                EXPECT_EQ(0, opened);
                JBIGPage* page = nullptr;
                if (opened == 0 && ZorAZUZPageOpen(instance, &page, 0, 0) == 0) {
                    std::vector<uint8_t> read(content.size() + 8);
                    int32_t got = ZorAZUZPageRead(page, read.data(), static_cast<uint32_t>(read.size()));
                    read.resize(got > 0 ? static_cast<size_t>(got) : 0);
                    EXPECT_EQ(content, read);
                }
            } else {
                EXPECT_LT(opened, 0);
            }
            ZorAZUZFree(instance);

            // The default flags create a document only when it cannot be
            // opened: an existing one must come out unchanged, also one that
            // the host made itself under a name the driver refused.
            if (!exists && c.backend != Backend::URL && PutDirectly(c.backend, c.reaches, content)) {
                exists = true;
                instance = Instance(c, narrowTable, narrowTag, DEFAULT_OPEN_FLAGS);
                int32_t reopened = ZorAZUZDocOpen(instance);
                ZorAZUZFree(instance);
                EXPECT_TRUE(FileBytes(c.backend, c.reaches, &bytes));
                EXPECT_EQ(content, bytes) << "an existing document was emptied by an open with "
                                          << reopened;
            } else if (exists) {
                instance = Instance(c, narrowTable, narrowTag, DEFAULT_OPEN_FLAGS);
                int32_t reopened = ZorAZUZDocOpen(instance);
                EXPECT_EQ(0, reopened);
                EXPECT_EQ(0, instance->creating) << "an existing document was created anew";
                ZorAZUZFree(instance);
                EXPECT_TRUE(FileBytes(c.backend, c.reaches, &bytes));
                EXPECT_EQ(content, bytes);
            }
            Remove(c.backend, c.reaches);
            ++(exists ? reached : refused);
        }
    }
    std::printf("names: %d reached their file, %d refused with a code\n", reached, refused);
}

}  // namespace
