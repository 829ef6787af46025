// Stream tables that a host reads and installs, through the driver's entry
// table, and the narrow-name entries of the table that it hands out.
// Narrow names are in code page 1252, the ANSI code page under Wine here.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../driver/instance.h"
#include "../../hosting/result_codes.h"
#include "../../stream/io_funcs.h"
#include "../../hosting/driver_library.h"
#include "stream_fixture.h"

namespace {

using streamtest::FileExists;
using streamtest::Pattern;
using streamtest::ReadWholeFile;
using streamtest::TempFolder;
using streamtest::WriteWholeFile;

using TableFn = ZorAZUZGetIOFnsEntry*;

const DriverLibrary& TheDriver() {
    static DriverLibrary driver;
    return driver;
}

class CallerIO : public ::testing::Test {
protected:
    void SetUp() override {
        const DriverLibrary& d = TheDriver();
        ASSERT_TRUE(d.Loaded()) << d.Failure();
        ASSERT_EQ(d.New2(&instance_, 0), 0);
    }
    void TearDown() override {
        if (instance_ != nullptr) TheDriver().Free(instance_);
    }

    // A table read into memory that held 0xCC before, so that bytes the
    // call leaves alone show.
    IOFuncs Get(TableFn get) {
        IOFuncs table;
        std::memset(&table, 0xCC, sizeof table);
        EXPECT_EQ(get(instance_, &table), 0);
        return table;
    }

    JBIGInstance* instance_ = nullptr;
};

bool SameBytes(const IOFuncs& a, const IOFuncs& b) {
    return std::memcmp(&a, &b, sizeof(IOFuncs)) == 0;
}

TEST_F(CallerIO, ANewInstanceHandsOutTheWideTableAndItsNarrowForm) {
    const DriverLibrary& d = TheDriver();
    IOFuncs wide = Get(d.GetIOFnsW);
    EXPECT_EQ(wide.version, IO_VERSION_WIDE);
    EXPECT_EQ(wide.unused, 0);
    EXPECT_TRUE(wide.Create && wide.Delete && wide.Open && wide.Close && wide.Write && wide.Read && wide.Seek);
    for (uint32_t word : wide.reserved) EXPECT_EQ(word, 0u);

    IOFuncs narrow = Get(d.GetIOFns);
    EXPECT_EQ(narrow.version, IO_VERSION_NARROW);
    EXPECT_EQ(narrow.unused, 0);
    for (uint32_t word : narrow.reserved) EXPECT_EQ(word, 0u);
    // The slots that take names hold the narrow entries, the others the
    // built-in functions themselves.
    EXPECT_TRUE(narrow.Create && narrow.Delete && narrow.Open);
    EXPECT_NE(reinterpret_cast<void*>(narrow.Create), reinterpret_cast<void*>(wide.Create));
    EXPECT_NE(reinterpret_cast<void*>(narrow.Delete), reinterpret_cast<void*>(wide.Delete));
    EXPECT_NE(reinterpret_cast<void*>(narrow.Open), reinterpret_cast<void*>(wide.Open));
    EXPECT_EQ(narrow.Close, wide.Close);
    EXPECT_EQ(narrow.Write, wide.Write);
    EXPECT_EQ(narrow.Read, wide.Read);
    EXPECT_EQ(narrow.Seek, wide.Seek);

    EXPECT_TRUE(SameBytes(instance_->io, wide)) << "reading the tables changes nothing";
    EXPECT_EQ(instance_->defaultIO, 1);
}

TEST_F(CallerIO, OneRoutineInstallsUnderBothNames) {
    EXPECT_EQ(TheDriver().Named<void*>("ZorAZUZSetIOFns"), TheDriver().Named<void*>("ZorAZUZSetIOFnsW"));
}

struct InstallCase {
    const char* id;
    uint16_t version;
    uint16_t unused;
};

// Nothing of an installed table is checked or changed, whatever it holds.
const InstallCase kInstallCases[] = {
    {"version-4-after-bits-set", 4, 0xBEEF},
    {"version-3", 3, 0},
    {"version-0x1234", 0x1234, 0x0004},
};

TEST_F(CallerIO, AnInstalledTableComesBackByteForByte) {
    const DriverLibrary& d = TheDriver();
    for (const InstallCase& c : kInstallCases) {
        IOFuncs table;
        auto* bytes = reinterpret_cast<uint8_t*>(&table);
        for (size_t i = 0; i < sizeof table; ++i) bytes[i] = static_cast<uint8_t>(0x11 + 7 * i);
        table.version = c.version;
        table.unused = c.unused;
        IOFuncs installed = table;

        EXPECT_EQ(d.SetIOFns(instance_, &table), 0) << c.id;
        std::memset(&table, 0, sizeof table);  // the instance holds its own copy
        EXPECT_EQ(instance_->defaultIO, 0) << c.id;
        EXPECT_TRUE(SameBytes(Get(d.GetIOFns), installed)) << c.id;
        EXPECT_TRUE(SameBytes(Get(d.GetIOFnsW), installed)) << c.id;
    }
}

// The narrow form is handed out only for the built-in table of version 4;
// a host that changed the record's version in place gets the table as it
// stands.
TEST_F(CallerIO, ABuiltInTableOfAnotherVersionIsHandedOutAsItStands) {
    instance_->io.version = IO_VERSION_NARROW;
    IOFuncs expected = instance_->io;
    EXPECT_TRUE(SameBytes(Get(TheDriver().GetIOFns), expected));
}

TEST_F(CallerIO, AnInstalledCopyOfTheBuiltInTableStaysWide) {
    const DriverLibrary& d = TheDriver();
    IOFuncs wide = Get(d.GetIOFnsW);
    EXPECT_EQ(d.SetIOFnsW(instance_, &wide), 0);
    EXPECT_EQ(instance_->defaultIO, 0) << "nothing brings the built-in state back";
    EXPECT_TRUE(SameBytes(Get(d.GetIOFns), wide)) << "no narrow form any more";
}

// One round of file work through a table: create and write, open and read
// back, seek, write through the reopen, delete.
struct Outcome {
    std::vector<int32_t> results;
    std::vector<uint8_t> bytesRead;
    std::vector<uint8_t> file;
    bool goneAfterDelete = false;
};

Outcome Exercise(const IOFuncs* table, const std::wstring& name, const std::wstring& folder) {
    Outcome out;
    auto note = [&out](int32_t result) {
        out.results.push_back(result);
        return result;
    };
    // Handles differ from round to round; above 0 is what counts.
    auto noteHandle = [&out](int32_t handle) {
        out.results.push_back(handle > 0 ? 1 : handle);
        return handle;
    };
    std::vector<uint8_t> data = Pattern(40);
    int32_t created = noteHandle(CallCreate(table, name.c_str(), 0x120000, 0, nullptr, 0));
    note(CallWrite(table, created, data.data(), 40));
    note(CallClose(table, created));

    int32_t opened = noteHandle(CallOpen(table, name.c_str(), 0x120000, 0, folder.c_str(), 2));
    note(CallSeek(table, opened, -30, SEEK_FROM_END));
    out.bytesRead.resize(12);
    note(CallRead(table, opened, out.bytesRead.data(), 12));
    note(CallWrite(table, opened, "narrow", 6));
    note(CallSeek(table, opened, 0, SEEK_FROM_CURRENT));
    note(CallClose(table, opened));
    out.file = ReadWholeFile(name);
    note(CallDelete(table, name.c_str(), 0));
    out.goneAfterDelete = !FileExists(name);
    return out;
}

TEST_F(CallerIO, TheNarrowTableServesTheSameFilesAsTheBuiltInOne) {
    const DriverLibrary& d = TheDriver();
    TempFolder folder;
    // Both characters exist in code page 1252, so the narrow copies convert
    // back to the very same name.
    std::wstring name = folder.File(L"caf\u00e9 \u20ac.jbg");

    Outcome builtIn = Exercise(&instance_->io, name, folder.Path());

    IOFuncs narrow = Get(d.GetIOFns);
    ASSERT_EQ(d.SetIOFns(instance_, &narrow), 0);
    ASSERT_EQ(instance_->io.version, IO_VERSION_NARROW);
    Outcome throughNarrow = Exercise(&instance_->io, name, folder.Path());

    const std::vector<int32_t> expectedResults = {1, 0, 0, 1, 10, 12, 0, 28, 0, 0};
    EXPECT_EQ(builtIn.results, expectedResults);
    EXPECT_EQ(throughNarrow.results, expectedResults);
    std::vector<uint8_t> expectedFile = Pattern(40);
    std::memcpy(expectedFile.data() + 22, "narrow", 6);
    EXPECT_EQ(builtIn.file, expectedFile);
    EXPECT_EQ(throughNarrow.file, expectedFile);
    EXPECT_EQ(throughNarrow.bytesRead, builtIn.bytesRead);
    EXPECT_TRUE(builtIn.goneAfterDelete);
    EXPECT_TRUE(throughNarrow.goneAfterDelete);
}

TEST_F(CallerIO, AHandleFromTheNarrowOpenWorksWithEitherTablesRead) {
    const DriverLibrary& d = TheDriver();
    TempFolder folder;
    std::wstring name = folder.File(L"either.jbg");
    ASSERT_TRUE(WriteWholeFile(name, Pattern(20)));
    IOFuncs wide = Get(d.GetIOFnsW);
    IOFuncs narrow = Get(d.GetIOFns);

    std::string narrowName(name.begin(), name.end());
    int32_t handle = narrow.Open(narrowName.c_str(), 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    uint8_t first[8] = {};
    uint8_t second[8] = {};
    EXPECT_EQ(wide.Read(handle, first, 8), 8);
    EXPECT_EQ(narrow.Read(handle, second, 8), 8);
    std::vector<uint8_t> expected = Pattern(16);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 8), std::vector<uint8_t>(expected.begin(), expected.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(second, second + 8), std::vector<uint8_t>(expected.begin() + 8, expected.end()));
    EXPECT_EQ(wide.Close(handle), 0);
}

// A name the narrow entries cannot convert for lack of memory reaches no
// file: nothing is created, opened or deleted.
TEST_F(CallerIO, TheNarrowEntriesWithoutMemoryTouchNoFile) {
    TempFolder folder;
    std::wstring existing = folder.File(L"there.jbg");
    std::wstring fresh = folder.File(L"fresh.jbg");
    ASSERT_TRUE(WriteWholeFile(existing, Pattern(4)));
    std::string existingName(existing.begin(), existing.end());
    std::string freshName(fresh.begin(), fresh.end());
    IOFuncs narrow = Get(TheDriver().GetIOFns);

    int32_t results[3] = {};
    bool exhausted = false;
    {
        streamtest::ExhaustedMemory noMemory;
        exhausted = noMemory.Exhausted();
        results[0] = narrow.Create(freshName.c_str(), 0, 0, nullptr, 0);
        results[1] = narrow.Open(existingName.c_str(), 0, 0, nullptr, 0);
        results[2] = narrow.Delete(existingName.c_str(), 0);
    }
    ASSERT_TRUE(exhausted);
    EXPECT_EQ(results[0], ERR_OUT_OF_MEMORY);
    EXPECT_EQ(results[1], ERR_OUT_OF_MEMORY);
    EXPECT_EQ(results[2], ERR_OUT_OF_MEMORY);
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(ReadWholeFile(existing), Pattern(4));
}

}  // namespace
