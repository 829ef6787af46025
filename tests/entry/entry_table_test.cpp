// The entry table and the exports of ZORAZUZ.dll, seen from a host that
// loads it with LoadLibrary.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../hosting/driver_library.h"

namespace {

struct Export {
    WORD ordinal;
    const char* name;
};

// Every export by the ordinal that the public header gives it.
#define EXPORT_ROW(index, constant, name, member, arguments, ordinal) {ordinal, #name},
const Export kExports[] = {
    ZORAZUZ_ENTRIES(EXPORT_ROW) {2, "KivIFSetup"}, {29, "KivIFSetupEx"},
};
#undef EXPORT_ROW

// An export as the export definition file writes it: "Name@bytes", the
// routine it stands for when that is another export's, and its ordinal.
struct DefinedExport {
    std::string decorated;
    std::string routine;
    int ordinal;
};

std::vector<DefinedExport> ReadExportDefinition(const char* path) {
    std::ifstream file(path);
    std::vector<DefinedExport> exports;
    std::string line;
    bool inExports = false;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "EXPORTS") {
            inExports = true;
            continue;
        }
        if (!inExports) continue;
        DefinedExport e{first, first, 0};
        std::string word;
        while (words >> word) {
            if (word == "=") {
                words >> e.routine;
            } else if (word[0] == '@') {
                e.ordinal = std::stoi(word.substr(1));
            }
        }
        exports.push_back(e);
    }
    return exports;
}

void* const kSentinel = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF));
constexpr int kTableRoom = 64;
constexpr int32_t kRevisionSentinel = 0x5A5A5A5A;

class EntryTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Loaded()); }

    void* Exported(const char* name) const { return driver.Named<void*>(name); }

    // Entries 0 to 22 hold their routines, entries 23 to 25 too when below
    // `extendedEnd`; every other slot keeps the sentinel.
    void ExpectTable(void* const* table, int extendedEnd) const {
        for (int i = 0; i < kTableRoom; ++i) {
            bool written = i < 23 || (i < ZORAZUZ_ENTRY_COUNT && i < extendedEnd);
            void* expected = written ? Exported(kEntryExportNames[i]) : kSentinel;
            EXPECT_EQ(table[i], expected) << "entry " << i;
        }
    }

    DriverLibrary driver;
};

}  // namespace

TEST_F(EntryTable, SetupExWritesAsFarAsTheHostsTableReaches) {
    auto setupEx = driver.Named<decltype(&KivIFSetupEx)>("KivIFSetupEx");
    ASSERT_NE(setupEx, nullptr);
    struct Case {
        int32_t entryCount;
        int extendedEnd;  // entries below this index (and below 26) are written
    };
    const Case cases[] = {
        {INT32_MIN, 0}, {-1, 0}, {0, 0}, {1, 0}, {22, 0}, {23, 0},
        {24, 24},       {25, 25}, {26, 26}, {27, 26}, {kTableRoom, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryCount);
        std::vector<void*> table(kTableRoom, kSentinel);
        int32_t revision = kRevisionSentinel;
        EXPECT_EQ(setupEx(&revision, table.data(), c.entryCount), 0);
        EXPECT_EQ(revision, 482);
        ExpectTable(table.data(), c.extendedEnd);
    }
}

TEST_F(EntryTable, SetupWritesTheBaseTable) {
    auto setup = driver.Named<decltype(&KivIFSetup)>("KivIFSetup");
    ASSERT_NE(setup, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<void*> table(kTableRoom, kSentinel);
        int32_t revision = kRevisionSentinel;
        EXPECT_EQ(setup(&revision, table.data()), 0);
        EXPECT_EQ(revision, 482);
        ExpectTable(table.data(), 0);
    }
}

// A null revision or table is refused before anything is stored.
TEST_F(EntryTable, SetupRefusesNullAddresses) {
    auto setup = driver.Named<decltype(&KivIFSetup)>("KivIFSetup");
    auto setupEx = driver.Named<decltype(&KivIFSetupEx)>("KivIFSetupEx");
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setupEx, nullptr);
    std::vector<void*> table(kTableRoom, kSentinel);
    int32_t revision = kRevisionSentinel;
    EXPECT_EQ(setup(nullptr, table.data()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(setup(&revision, nullptr), ERR_INVALID_PARAMETER);
    EXPECT_EQ(setupEx(nullptr, table.data(), ZORAZUZ_ENTRY_COUNT), ERR_INVALID_PARAMETER);
    EXPECT_EQ(setupEx(&revision, nullptr, ZORAZUZ_ENTRY_COUNT), ERR_INVALID_PARAMETER);
    EXPECT_EQ(revision, kRevisionSentinel);
    for (void* entry : table) EXPECT_EQ(entry, kSentinel);
}

// Entries 6 and 14, and 19 and 25, are one routine each; every other entry
// is a routine of its own.
TEST_F(EntryTable, SharedRoutines) {
    EXPECT_EQ(driver.Entry(6), driver.Entry(14));
    EXPECT_EQ(driver.Entry(19), driver.Entry(25));
    std::set<void*> distinct;
    for (int i = 0; i < ZORAZUZ_ENTRY_COUNT; ++i) {
        EXPECT_NE(driver.Entry(i), nullptr) << "entry " << i;
        distinct.insert(driver.Entry(i));
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(ZORAZUZ_ENTRY_COUNT - 2));
}

TEST_F(EntryTable, ExportsByNameAndOrdinal) {
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        void* byName = Exported(e.name);
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(byName, reinterpret_cast<void*>(GetProcAddress(driver.Module(), MAKEINTRESOURCEA(e.ordinal))));
    }
    for (WORD ordinal : {1, 30}) {
        EXPECT_EQ(GetProcAddress(driver.Module(), MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
    }
    // Undecorated names only.
    EXPECT_EQ(Exported("KivIFSetup@8"), nullptr);
    EXPECT_EQ(Exported("_ZorAZUZNew@4"), nullptr);
}

// The linker's export definitions are written by hand beside the public
// header's entry list: each entry is there under its name, its argument
// bytes and its ordinal, and nothing else is but the two setup routines.
TEST(ExportDefinition, MatchesTheEntryList) {
    std::map<std::string, int> expected = {{"KivIFSetup@8", 2}, {"KivIFSetupEx@12", 29}};
#define DEFINED_ROW(index, constant, name, member, arguments, ordinal) \
    expected[std::string(#name) + "@" + std::to_string(4 * (arguments))] = ordinal;
    ZORAZUZ_ENTRIES(DEFINED_ROW)
#undef DEFINED_ROW
    std::vector<DefinedExport> defined = ReadExportDefinition(KIV_EXPORT_DEFINITION);
    ASSERT_FALSE(defined.empty()) << KIV_EXPORT_DEFINITION;
    std::set<std::string> seen;
    for (const DefinedExport& e : defined) {
        SCOPED_TRACE(e.decorated);
        ASSERT_EQ(expected.count(e.decorated), 1u) << "not an entry of the list";
        EXPECT_EQ(e.ordinal, expected[e.decorated]);
        EXPECT_EQ(expected.count(e.routine), 1u) << "an alias of an entry";
        EXPECT_TRUE(seen.insert(e.decorated).second) << "defined twice";
    }
    EXPECT_EQ(seen.size(), expected.size());
}
