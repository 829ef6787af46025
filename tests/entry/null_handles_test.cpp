// Every entry point of the table given a null instance, page, table or
// buffer: a null handle gives ERR_INVALID_HANDLE, a null address where bytes
// are asked for ERR_INVALID_PARAMETER, and nothing is touched, neither the
// records nor the caller's memory nor the tag library. The entries that
// never read the null argument give what they give for any argument.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "../../driver/instance.h"
#include "../../hosting/driver_library.h"
#include "../../include/kivtiffn.h"
#include "../support/live_counts.h"

namespace {

constexpr const wchar_t* DOCUMENT = L"null_handles.jbg";
constexpr int32_t SUB_FORMATS = 4;  // Binary, 2, 3 and 4 bit Gray
constexpr uint8_t SENTINEL = 0xA5;

// An argument of a row, made real when the row runs.
enum class Arg {
    Null,      // 0
    Zero,      // the number 0
    One,       // the number 1
    Eight,     // the number 8
    Sixteen,   // the number 16
    Long,      // KIVT_LONG
    Instance,  // an instance with a new document open
    Page,      // that document's page, open
    Tag,       // the page's ImageWidth tag
    Memory,    // 64 bytes of the caller's, filled with SENTINEL: an out word, a table or a buffer
};

struct Row {
    const char* id;
    int entry;                 // ZorAZUZEntryIndex
    std::vector<Arg> args;     // as many as the entry takes
    int32_t expected;          // the result
};

const Row kRows[] = {
    {"New: no address for the handle", ZORAZUZ_ENTRY_NEW, {Arg::Null}, ERR_INVALID_PARAMETER},
    {"New2: no address for the handle", ZORAZUZ_ENTRY_NEW2, {Arg::Null, Arg::Zero}, ERR_INVALID_PARAMETER},
    {"Free", ZORAZUZ_ENTRY_FREE, {Arg::Null}, ERR_INVALID_HANDLE},
    {"Error", ZORAZUZ_ENTRY_ERROR, {Arg::Null}, ERR_INVALID_HANDLE},
    {"DocOpen", ZORAZUZ_ENTRY_DOC_OPEN, {Arg::Null}, ERR_INVALID_HANDLE},
    {"DocClose", ZORAZUZ_ENTRY_DOC_CLOSE, {Arg::Null}, ERR_INVALID_HANDLE},
    // A tag set, not a code: the tag library's "none".
    {"DocTags", ZORAZUZ_ENTRY_DOC_TAGS, {Arg::Null}, 0},
    {"DocPageCount", ZORAZUZ_ENTRY_DOC_PAGE_COUNT, {Arg::Null}, ERR_INVALID_HANDLE},
    {"DocPageCheck: no instance, out left alone", ZORAZUZ_ENTRY_DOC_PAGE_CHECK,
     {Arg::Null, Arg::Zero, Arg::Memory}, ERR_INVALID_HANDLE},
    // The count of a new document whose page is not yet written.
    {"DocPageCheck: out may be null", ZORAZUZ_ENTRY_DOC_PAGE_CHECK, {Arg::Instance, Arg::Zero, Arg::Null}, 0},
    {"DocPageMove reads no argument", ZORAZUZ_ENTRY_DOC_PAGE_MOVE, {Arg::Null, Arg::Zero, Arg::One, Arg::Zero}, 0},
    {"DocPageDelete reads no argument", ZORAZUZ_ENTRY_DOC_PAGE_DELETE, {Arg::Null, Arg::Zero, Arg::Zero}, 0},
    {"PageOpen: no instance, out left alone", ZORAZUZ_ENTRY_PAGE_OPEN,
     {Arg::Null, Arg::Memory, Arg::Zero, Arg::Zero}, ERR_INVALID_HANDLE},
    {"PageOpen: no address for the page", ZORAZUZ_ENTRY_PAGE_OPEN, {Arg::Instance, Arg::Null, Arg::Zero, Arg::One},
     ERR_INVALID_PARAMETER},
    {"PageReset", ZORAZUZ_ENTRY_PAGE_RESET, {Arg::Null}, ERR_INVALID_HANDLE},
    {"PageClose", ZORAZUZ_ENTRY_PAGE_CLOSE, {Arg::Null}, ERR_INVALID_HANDLE},
    {"PageTags", ZORAZUZ_ENTRY_PAGE_TAGS, {Arg::Null}, 0},
    {"PageRead: no page, buffer left alone", ZORAZUZ_ENTRY_PAGE_READ, {Arg::Null, Arg::Memory, Arg::Eight},
     ERR_INVALID_HANDLE},
    {"PageRead: no buffer", ZORAZUZ_ENTRY_PAGE_READ, {Arg::Page, Arg::Null, Arg::Eight}, ERR_INVALID_PARAMETER},
    {"PageWrite: no page", ZORAZUZ_ENTRY_PAGE_WRITE, {Arg::Null, Arg::Memory, Arg::Eight}, ERR_INVALID_HANDLE},
    {"PageWrite: no buffer", ZORAZUZ_ENTRY_PAGE_WRITE, {Arg::Page, Arg::Null, Arg::Eight}, ERR_INVALID_PARAMETER},
    // The page is not read; the tag library refuses the null buffer.
    {"PageGetData goes to the tag library", ZORAZUZ_ENTRY_PAGE_GET_DATA,
     {Arg::Null, Arg::Tag, Arg::Zero, Arg::Long, Arg::One, Arg::Null}, KIVT_ERR_ARGUMENT},
    {"GetName: no buffer", ZORAZUZ_ENTRY_GET_NAME, {Arg::Null}, ERR_INVALID_PARAMETER},
    {"SetIOFns: no instance", ZORAZUZ_ENTRY_SET_IO_FNS, {Arg::Null, Arg::Memory}, ERR_INVALID_HANDLE},
    {"SetIOFns: no table", ZORAZUZ_ENTRY_SET_IO_FNS, {Arg::Instance, Arg::Null}, ERR_INVALID_PARAMETER},
    {"GetIOFns: no instance, table left alone", ZORAZUZ_ENTRY_GET_IO_FNS, {Arg::Null, Arg::Memory},
     ERR_INVALID_HANDLE},
    {"GetIOFns: no table", ZORAZUZ_ENTRY_GET_IO_FNS, {Arg::Instance, Arg::Null}, ERR_INVALID_PARAMETER},
    {"GetFormatCount: the count may be null", ZORAZUZ_ENTRY_GET_FORMAT_COUNT, {Arg::Zero, Arg::Zero, Arg::Null},
     SUB_FORMATS},
    // The host's values go to the tag library unread; it refuses a null name.
    {"GetFormatName goes to the tag library", ZORAZUZ_ENTRY_GET_FORMAT_NAME,
     {Arg::Zero, Arg::Zero, Arg::Null, Arg::Sixteen, Arg::Null}, KIVT_ERR_ARGUMENT},
    {"GetIOFnsW: no instance, table left alone", ZORAZUZ_ENTRY_GET_IO_FNS_W, {Arg::Null, Arg::Memory},
     ERR_INVALID_HANDLE},
    {"GetIOFnsW: no table", ZORAZUZ_ENTRY_GET_IO_FNS_W, {Arg::Instance, Arg::Null}, ERR_INVALID_PARAMETER},
    {"GetFormatNameW goes to the tag library", ZORAZUZ_ENTRY_GET_FORMAT_NAME_W,
     {Arg::Zero, Arg::Zero, Arg::Null, Arg::Sixteen, Arg::Null}, KIVT_ERR_ARGUMENT},
    {"SetIOFnsW: no instance", ZORAZUZ_ENTRY_SET_IO_FNS_W, {Arg::Null, Arg::Memory}, ERR_INVALID_HANDLE},
    {"SetIOFnsW: no table", ZORAZUZ_ENTRY_SET_IO_FNS_W, {Arg::Instance, Arg::Null}, ERR_INVALID_PARAMETER},
};

#define NULL_HANDLES_ARGUMENTS(index, constant, name, member, arguments, ordinal) arguments,
constexpr int kArguments[ZORAZUZ_ENTRY_COUNT] = {ZORAZUZ_ENTRIES(NULL_HANDLES_ARGUMENTS)};
#undef NULL_HANDLES_ARGUMENTS

// Calls the entry with the words as its arguments: every argument of every
// entry is 32 bits, so the entry's count alone fixes its type.
int32_t CallEntry(void* entry, int count, const uint32_t* w) {
    using F1 = int32_t(KIVAPI*)(uint32_t);
    using F2 = int32_t(KIVAPI*)(uint32_t, uint32_t);
    using F3 = int32_t(KIVAPI*)(uint32_t, uint32_t, uint32_t);
    using F4 = int32_t(KIVAPI*)(uint32_t, uint32_t, uint32_t, uint32_t);
    using F5 = int32_t(KIVAPI*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    using F6 = int32_t(KIVAPI*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    switch (count) {
        case 1: return reinterpret_cast<F1>(entry)(w[0]);
        case 2: return reinterpret_cast<F2>(entry)(w[0], w[1]);
        case 3: return reinterpret_cast<F3>(entry)(w[0], w[1], w[2]);
        case 4: return reinterpret_cast<F4>(entry)(w[0], w[1], w[2], w[3]);
        case 5: return reinterpret_cast<F5>(entry)(w[0], w[1], w[2], w[3], w[4]);
        case 6: return reinterpret_cast<F6>(entry)(w[0], w[1], w[2], w[3], w[4], w[5]);
    }
    ADD_FAILURE() << "an entry of " << count << " arguments";
    return 0;
}

template <typename T>
uint32_t Word(T* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

TEST(NullHandles, EveryEntryRefusesThemAndTouchesNothing) {
    DriverLibrary driver;
    ASSERT_TRUE(driver.Loaded()) << driver.Failure();
    (void)DeleteFileW(DOCUMENT);  // left by an earlier run that stopped early

    // A new document with its page open, and a last error to keep.
    JBIGInstance* instance = nullptr;
    ASSERT_EQ(0, driver.New(&instance));
    ASSERT_EQ(0, KivtTagPutTextW(KivtTagSetFind(driver.DocTags(instance), TAG_FILE_NAME), DOCUMENT));
    ASSERT_EQ(0, driver.DocOpen(instance));
    JBIGPage* page = nullptr;
    ASSERT_EQ(0, driver.PageOpen(instance, &page, 0, PAGE_MODE_NEW));
    uint8_t unused[8];
    ASSERT_EQ(-1, driver.PageRead(page, unused, sizeof unused));
    ASSERT_EQ(ERR_END_OF_DATA, driver.Error(instance));
    const KivtTag tag = KivtTagSetFind(driver.PageTags(page), PAGE_TAG_IMAGE_WIDTH);
    ASSERT_NE(0u, tag);

    uint8_t memory[64];
    const LiveCounts live = LiveNow();
    std::set<int> covered;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(static_cast<size_t>(kArguments[row.entry]), row.args.size());
        uint32_t words[6] = {};
        for (size_t i = 0; i < row.args.size(); ++i) {
            switch (row.args[i]) {
                case Arg::Null:
                case Arg::Zero: words[i] = 0; break;
                case Arg::One: words[i] = 1; break;
                case Arg::Eight: words[i] = 8; break;
                case Arg::Sixteen: words[i] = 16; break;
                case Arg::Long: words[i] = KIVT_LONG; break;
                case Arg::Instance: words[i] = Word(instance); break;
                case Arg::Page: words[i] = Word(page); break;
                case Arg::Tag: words[i] = tag; break;
                case Arg::Memory: words[i] = Word(memory); break;
            }
        }
        std::memset(memory, SENTINEL, sizeof memory);
        JBIGInstance instanceBefore;
        JBIGPage pageBefore;
        std::memcpy(&instanceBefore, instance, sizeof instanceBefore);
        std::memcpy(&pageBefore, page, sizeof pageBefore);

        EXPECT_EQ(row.expected, CallEntry(driver.Entry(row.entry), kArguments[row.entry], words));

        EXPECT_EQ(0, std::memcmp(&instanceBefore, instance, sizeof instanceBefore)) << "the instance changed";
        EXPECT_EQ(0, std::memcmp(&pageBefore, page, sizeof pageBefore)) << "the page changed";
        for (uint8_t byte : memory) ASSERT_EQ(SENTINEL, byte) << "the caller's memory was written";
        EXPECT_EQ(live, LiveNow()) << "a tag set or tag was made or freed";
        covered.insert(row.entry);
    }
    for (int entry = 0; entry < ZORAZUZ_ENTRY_COUNT; ++entry) {
        EXPECT_EQ(1u, covered.count(entry)) << "no row for entry " << kEntryExportNames[entry];
    }

    EXPECT_EQ(0, driver.Free(instance));
    EXPECT_TRUE(DeleteFileW(DOCUMENT));
}

}  // namespace
