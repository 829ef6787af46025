// The table calls: names in the form the table's 16-bit version asks for,
// everything else passed through, every result the slot's own. The narrow
// forms expected are those of code page 1252, the ANSI code page under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../hosting/result_codes.h"
#include "../../stream/io_funcs.h"
#include "../support/allocation_faults.h"
#include "../../hosting/recording_io.h"
#include "stream_fixture.h"

namespace {

using recio::Call;
using recio::RecordingIO;

// U+20AC is byte 0x80 in code page 1252 and U+0411 is not there at all (the
// default character '?'); the recording table widens narrow names byte for
// byte, so a narrow name arrives as L"\x80?".
const wchar_t kName[] = L"C:\\in\\\u20ac\u0411.jbg";
const wchar_t kNameNarrowed[] = L"C:\\in\\\x80?.jbg";
const wchar_t kBase[] = L"http://host/\u20ac/";
const wchar_t kBaseNarrowed[] = L"http://host/\x80/";

constexpr int32_t FORMAT_ID = 0x120000;
constexpr int32_t FILE_TYPE = 0x5656494B;  // "KIVV"
constexpr int32_t FLAGS = 0x10032;

struct VersionCase {
    const char* id;
    uint16_t version;
    uint16_t unused;  // the 16 bits after version, never read
    bool wide;        // names pass unchanged
};

const VersionCase kVersionCases[] = {
    {"v4", 4, 0, true},
    {"v4-after-bits-set", 4, 0xFFFF, true},
    {"v4-after-bits-4", 4, 4, true},
    {"v3", 3, 0, false},
    {"v3-after-bits-4", 3, 4, false},
    {"v0", 0, 0, false},
    {"v2", 2, 0, false},
    {"v5", 5, 0, false},
    {"v0x104", 0x104, 0, false},
};

class TableCalls : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingIO& io = RecordingIO::Get();
        io.Reset();
        io.file = streamtest::Pattern(64);
        io.exists = true;
        io.position = 0;
        io.openStreams = 0;
    }
};

TEST_F(TableCalls, NamesFollowTheVersionAndOtherArgumentsPassUnchanged) {
    RecordingIO& io = RecordingIO::Get();
    for (const VersionCase& c : kVersionCases) {
        io.Reset();
        io.exists = true;  // the previous row deleted it
        IOFuncs table = io.Table(c.version);
        table.unused = c.unused;
        std::wstring name = c.wide ? kName : kNameNarrowed;

        ASSERT_EQ(CallOpen(&table, kName, FORMAT_ID, FILE_TYPE, kBase, FLAGS), io.handle) << c.id;
        ASSERT_EQ(CallOpen(&table, kName, FORMAT_ID, FILE_TYPE, nullptr, FLAGS), io.handle) << c.id;
        ASSERT_EQ(CallCreate(&table, kName, FORMAT_ID, FILE_TYPE, kBase, FLAGS), io.handle) << c.id;
        ASSERT_EQ(CallDelete(&table, kName, 0x5A5A), 0) << c.id;
        ASSERT_EQ(io.Sequence(), "Open Open Create Delete") << c.id;

        const recio::Record& open = io.log[0];
        EXPECT_EQ(open.name, name) << c.id;
        EXPECT_FALSE(open.baseNull) << c.id;
        EXPECT_EQ(open.base, c.wide ? kBase : kBaseNarrowed) << c.id;
        EXPECT_EQ(open.formatId, FORMAT_ID) << c.id;
        EXPECT_EQ(open.fileType, FILE_TYPE) << c.id;
        EXPECT_EQ(open.flags, FLAGS) << c.id;

        EXPECT_EQ(io.log[1].name, name) << c.id;
        EXPECT_TRUE(io.log[1].baseNull) << c.id << ": a base location of 0 stays 0";

        // Create converts the name only: its base location arrives as the
        // very address given, in any version.
        const recio::Record& create = io.log[2];
        EXPECT_EQ(create.name, name) << c.id;
        EXPECT_EQ(create.baseWord, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kBase))) << c.id;
        EXPECT_EQ(create.formatId, FORMAT_ID) << c.id;
        EXPECT_EQ(create.fileType, FILE_TYPE) << c.id;
        EXPECT_EQ(create.flags, FLAGS) << c.id;

        EXPECT_EQ(io.log[3].name, name) << c.id;
        EXPECT_EQ(io.log[3].flags, 0x5A5A) << c.id << ": the delete's param";
    }
}

TEST_F(TableCalls, HandleCallsPassThroughInEveryVersion) {
    RecordingIO& io = RecordingIO::Get();
    const uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (const VersionCase& c : kVersionCases) {
        io.Reset();
        io.file = streamtest::Pattern(64);
        io.position = 0;
        IOFuncs table = io.Table(c.version);
        table.unused = c.unused;

        EXPECT_EQ(CallSeek(&table, 41, 10, SEEK_FROM_START), 10) << c.id;
        EXPECT_EQ(CallSeek(&table, 41, -4, SEEK_FROM_END), 60) << c.id;
        EXPECT_EQ(CallSeek(&table, 41, -50, SEEK_FROM_CURRENT), 10) << c.id;
        EXPECT_EQ(CallWrite(&table, 42, data, 4), 0) << c.id;
        uint8_t got[8] = {};
        EXPECT_EQ(CallSeek(&table, 43, 12, SEEK_FROM_START), 12) << c.id;
        EXPECT_EQ(CallRead(&table, 44, got, 8), 8) << c.id;
        EXPECT_EQ(CallClose(&table, 45), 0) << c.id;

        ASSERT_EQ(io.Sequence(), "Seek Seek Seek Write Seek Read Close") << c.id;
        EXPECT_EQ(io.log[1].count, -4) << c.id;
        EXPECT_EQ(io.log[1].method, SEEK_FROM_END) << c.id;
        EXPECT_EQ(io.log[2].method, SEEK_FROM_CURRENT) << c.id;
        EXPECT_EQ(io.log[3].handle, 42) << c.id;
        EXPECT_EQ(io.log[3].count, 4) << c.id;
        EXPECT_EQ(io.log[5].handle, 44) << c.id;
        EXPECT_EQ(io.log[6].handle, 45) << c.id;
        const uint8_t expected[8] = {0xBE, 0xEF, 14, 15, 16, 17, 18, 19};
        EXPECT_EQ(std::memcmp(got, expected, 8), 0) << c.id;
    }
}

struct ResultCase {
    const char* id;
    Call call;
    int32_t result;
};

// Failures and odd successes alike come back as the slot gave them.
const ResultCase kResultCases[] = {
    {"open-fails", Call::Open, ERR_OPEN_FAILED},
    {"open-odd-handle", Call::Open, 0x7FFFFFFF},
    {"create-fails", Call::Create, ERR_CREATE_FAILED},
    {"create-zero", Call::Create, 0},
    {"delete-fails", Call::Delete, ERR_DELETE_FAILED},
    {"close-fails", Call::Close, ERR_CLOSE_FAILED},
    {"write-fails", Call::Write, ERR_DISK_FULL},
    {"write-count", Call::Write, 16},
    {"read-fails", Call::Read, -1},
    {"seek-fails", Call::Seek, ERR_SEEK_FAILED},
};

TEST_F(TableCalls, EveryResultIsTheSlotsOwn) {
    RecordingIO& io = RecordingIO::Get();
    uint8_t buffer[16] = {};
    for (uint16_t version : {IO_VERSION_WIDE, IO_VERSION_NARROW}) {
        IOFuncs table = io.Table(version);
        for (const ResultCase& c : kResultCases) {
            io.Reset();
            io.FailCall(c.call, 1, {c.result});
            int32_t result = 0;
            switch (c.call) {
            case Call::Open: result = CallOpen(&table, kName, 0, 0, kBase, 0); break;
            case Call::Create: result = CallCreate(&table, kName, 0, 0, nullptr, 0); break;
            case Call::Delete: result = CallDelete(&table, kName, 0); break;
            case Call::Close: result = CallClose(&table, 7); break;
            case Call::Write: result = CallWrite(&table, 7, buffer, 16); break;
            case Call::Read: result = CallRead(&table, 7, buffer, 16); break;
            case Call::Seek: result = CallSeek(&table, 7, 0, SEEK_FROM_START); break;
            }
            EXPECT_EQ(result, c.result) << c.id << " v" << version;
            EXPECT_EQ(io.log.size(), 1u) << c.id << " v" << version;
        }
    }
}

// Slots that take no memory, for the calls made while none is to be had.
int gSlotCalls = 0;
int32_t KIVAPI CountingCreate(const void*, int32_t, int32_t, const void*, int32_t) { return ++gSlotCalls; }
int32_t KIVAPI CountingOpen(const void*, int32_t, int32_t, const void*, int32_t) { return ++gSlotCalls; }
int32_t KIVAPI CountingDelete(const void*, int32_t) { return ++gSlotCalls; }

TEST(TableCallsWithoutMemory, ANameThatCannotBeConvertedIsNotPassedOn) {
    IOFuncs narrow{};
    narrow.version = IO_VERSION_NARROW;
    narrow.Create = &CountingCreate;
    narrow.Open = &CountingOpen;
    narrow.Delete = &CountingDelete;
    IOFuncs wide = narrow;
    wide.version = IO_VERSION_WIDE;

    int32_t results[6] = {};
    int narrowCalls = -1;
    bool exhausted = false;
    gSlotCalls = 0;
    {
        streamtest::ExhaustedMemory noMemory;
        exhausted = noMemory.Exhausted();
        results[0] = CallOpen(&narrow, L"a.jbg", 0, 0, nullptr, 0);
        results[1] = CallCreate(&narrow, L"a.jbg", 0, 0, nullptr, 0);
        results[2] = CallDelete(&narrow, L"a.jbg", 0);
        narrowCalls = gSlotCalls;
        // A table of UTF-16 names needs no copy and is called as usual.
        results[3] = CallOpen(&wide, L"a.jbg", 0, 0, L"b", 0);
        results[4] = CallCreate(&wide, L"a.jbg", 0, 0, nullptr, 0);
        results[5] = CallDelete(&wide, L"a.jbg", 0);
    }
    ASSERT_TRUE(exhausted);
    EXPECT_EQ(narrowCalls, 0);
    EXPECT_EQ(results[0], ERR_OUT_OF_MEMORY);
    EXPECT_EQ(results[1], ERR_OUT_OF_MEMORY);
    EXPECT_EQ(results[2], ERR_OUT_OF_MEMORY);
    EXPECT_EQ(results[3], 1);
    EXPECT_EQ(results[4], 2);
    EXPECT_EQ(results[5], 3);
}

struct CopyCase {
    const char* id;
    Call call;
    const wchar_t* base;  // Open's base location
};

// Names long enough that each copy takes memory of its own.
const wchar_t kLongName[] = L"C:\\scans\\first page of many.jbg";
const wchar_t kLongBase[] = L"http://host/scans/of/many/";

const CopyCase kCopyCases[] = {
    {"open", Call::Open, nullptr},
    {"open-with-base", Call::Open, kLongBase},
    {"create", Call::Create, nullptr},
    {"delete", Call::Delete, nullptr},
};

// The narrow copy is made in C++ strings around the converted block: each
// of their allocations refused in turn gives ERR_OUT_OF_MEMORY, and the
// table is not called with half a name.
TEST(TableCallsWithoutMemory, EachAllocationOfANarrowCopyRefusedInTurn) {
    IOFuncs narrow{};
    narrow.version = IO_VERSION_NARROW;
    narrow.Create = &CountingCreate;
    narrow.Open = &CountingOpen;
    narrow.Delete = &CountingDelete;
    for (const CopyCase& c : kCopyCases) {
        int32_t result = 0;
        int failed = allocfault::FailEachInTurn(
            [&] {
                gSlotCalls = 0;
                switch (c.call) {
                case Call::Open: result = CallOpen(&narrow, kLongName, 0, 0, c.base, 0); break;
                case Call::Create: result = CallCreate(&narrow, kLongName, 0, 0, c.base, 0); break;
                default: result = CallDelete(&narrow, kLongName, 0); break;
                }
            },
            [&](int nth) {
                if (nth > 0) {
                    EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << c.id << ": allocation " << nth;
                    EXPECT_EQ(gSlotCalls, 0) << c.id << ": allocation " << nth;
                } else {
                    EXPECT_EQ(result, 1) << c.id;
                    EXPECT_EQ(gSlotCalls, 1) << c.id;
                }
            });
        // A wide copy of the name, the block's owner, the narrow string;
        // the same again for a base location.
        EXPECT_GE(failed, c.base != nullptr ? 4 : 2) << c.id;
    }
}

}  // namespace
