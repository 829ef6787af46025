// Driver instances made through the entry table, with the shipped tag
// library: the default document tags, the record's starting state, who owns
// the tag set, and the routine that hands out a record's tag set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "../../driver/instance.h"
#include "../../include/kivtiffn.h"
#include "../../hosting/driver_library.h"
#include "../support/live_counts.h"

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own DriverLibrary. A failed
// load in SetUp skips the test body, so the bodies can call the entries without checking again.
class Instance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Loaded()); }
    DriverLibrary driver;
};

}  // namespace

TEST_F(Instance, NewHoldsTheDefaultDocumentTags) {
    JBIGInstance* instance = nullptr;
    ASSERT_EQ(driver.New(&instance), 0);
    ASSERT_NE(instance, nullptr);
    // This handle belongs to the instance: Free at the end releases the set, so the test must not
    // free it itself.
    KivtSet tags = driver.DocTags(instance);
    ASSERT_NE(tags, 0u);

    struct Expected {
        uint32_t number;
        uint32_t type;
        bool hasValue;
        uint32_t value;
    };
    // Row i is compared with item i of the set, so the rows must stay in the order in which the
    // driver adds its tags.
    const Expected expected[] = {
        {4104, KIVT_ASCII, false, 0},
        {2311, KIVT_LONG, true, 0x120000},
        {2323, KIVT_LONG, true, 0x4B495656},  // "KIVV"
        {2324, KIVT_LONG, true, 0},
        {2314, KIVT_LONG, true, 0x10002},
    };
    uint32_t count = 0;
    ASSERT_EQ(KivtTagSetCount(tags, &count), 0);
    ASSERT_EQ(count, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.number);
        KivtTag tag = KivtTagSetItem(tags, i);
        // The starting 9 and 0x5A5A5A5A match no expected row, so a getter that returned 0 without
        // writing its output would be noticed.
        uint32_t number = 0, type = 0, elements = 9, value = 0x5A5A5A5A;
        ASSERT_EQ(KivtTagGetNumber(tag, &number), 0);
        EXPECT_EQ(number, e.number) << "in the order of adding, item " << i;
        ASSERT_EQ(KivtTagGetType(tag, &type), 0);
        EXPECT_EQ(type, e.type);
        ASSERT_EQ(KivtTagGetCount(tag, &elements), 0);
        EXPECT_EQ(elements, e.hasValue ? 1u : 0u);
        // The ASCII tag has been made but holds no elements, so there is no value to read from it.
        if (e.hasValue) {
            EXPECT_EQ(KivtTagGetValue(tag, &value), 0);
            EXPECT_EQ(value, e.value);
        }
    }
    EXPECT_EQ(driver.Error(instance), 0);
    EXPECT_EQ(driver.Free(instance), 0);
}

// The record a host holds starts as the driver's interface states it.
TEST_F(Instance, RecordStartsEmpty) {
    JBIGInstance* made = nullptr;
    ASSERT_EQ(driver.New(&made), 0);
    // New2 takes a set that the host made. Both kinds of instance go through the same checks
    // below, and only ownsTags may differ.
    KivtSet hostSet = 0;
    ASSERT_EQ(KivtTagSetNew(&hostSet), 0);
    JBIGInstance* given = nullptr;
    ASSERT_EQ(driver.New2(&given, hostSet), 0);

    struct Case {
        const char* id;
        JBIGInstance* instance;
        int32_t ownsTags;
    };
    const Case cases[] = {{"ZorAZUZNew", made, 1}, {"ZorAZUZNew2", given, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const JBIGInstance& r = *c.instance;
        EXPECT_EQ(r.stream, -1);
        EXPECT_EQ(r.position, 0);
        EXPECT_EQ(r.fileSize, 0);
        EXPECT_EQ(r.lastError, 0);
        // An empty page list is a ring whose head points to itself, so both links must hold the
        // address of the head inside this very record, not null.
        EXPECT_EQ(r.pages.next, &c.instance->pages);
        EXPECT_EQ(r.pages.prev, &c.instance->pages);
        EXPECT_EQ(r.ownsTags, c.ownsTags);
        EXPECT_EQ(r.creating, 0);
        EXPECT_EQ(r.pageWritten, 0);
        EXPECT_EQ(r.defaultIO, 1);
        EXPECT_EQ(r.io.version, IO_VERSION_WIDE);
        EXPECT_EQ(r.io.unused, 0);
        const void* slots[] = {reinterpret_cast<const void*>(r.io.Create), reinterpret_cast<const void*>(r.io.Delete),
                               reinterpret_cast<const void*>(r.io.Open),   reinterpret_cast<const void*>(r.io.Close),
                               reinterpret_cast<const void*>(r.io.Write),  reinterpret_cast<const void*>(r.io.Read),
                               reinterpret_cast<const void*>(r.io.Seek)};
        // The set drops duplicates: two slots sharing one function would leave 6. A single null
        // slot would still count as a distinct element, which is why null is checked separately.
        std::set<const void*> distinct(std::begin(slots), std::end(slots));
        EXPECT_EQ(distinct.size(), 7u) << "seven built-in functions";
        EXPECT_EQ(distinct.count(nullptr), 0u);
        for (uint32_t word : r.io.reserved) EXPECT_EQ(word, 0u);
        const Bih zero = {};
        EXPECT_EQ(std::memcmp(&r.bih, &zero, sizeof zero), 0);
        EXPECT_EQ(driver.Error(c.instance), 0);
    }
    EXPECT_EQ(given->tags, hostSet) << "the host's set itself, not a copy";
    EXPECT_NE(made->tags, hostSet);
    EXPECT_EQ(driver.Free(made), 0);
    EXPECT_EQ(driver.Free(given), 0);
    // The host frees its set after the instance that borrowed it. The result 0 also shows that
    // freeing the instance had not already released the set.
    EXPECT_EQ(KivtTagSetFree(hostSet), 0);
}

// ZorAZUZFree frees the set that ZorAZUZNew made, and leaves a host's set
// alive with its tags.
TEST_F(Instance, FreeReleasesOnlyTheSetItMade) {
    // Counts are compared with this starting point rather than with zero, so objects that were
    // already alive don't matter. Repeating the round shows that nothing builds up.
    LiveCounts start = LiveNow();
    for (int round = 0; round < 3; ++round) {
        JBIGInstance* instance = nullptr;
        ASSERT_EQ(driver.New(&instance), 0);
        LiveCounts made = LiveNow();
        EXPECT_EQ(made.sets, start.sets + 1);
        EXPECT_EQ(made.tags, start.tags + 5);
        // The handle has to be fetched before Free, because afterwards the instance can't be asked
        // for it. The old handle must then be refused with KIVT_ERR_HANDLE.
        KivtSet tags = driver.DocTags(instance);
        EXPECT_EQ(driver.Free(instance), 0);
        EXPECT_EQ(LiveNow(), start) << "round " << round;
        uint32_t count = 0;
        EXPECT_EQ(KivtTagSetCount(tags, &count), KIVT_ERR_HANDLE) << "the set outlived its instance";
    }

    KivtSet hostSet = 0;
    ASSERT_EQ(KivtTagSetNew(&hostSet), 0);
    // Once added, the tag goes with the set: the test never frees it, and the last check finds the
    // counts back at the start after freeing the set alone.
    KivtTag tag = KivtTagNew(4104, KIVT_ASCII, 0);
    ASSERT_EQ(KivtTagSetAdd(hostSet, tag), 0);
    ASSERT_EQ(KivtTagPutText(tag, "page.jbg"), 0);
    LiveCounts withHostSet = LiveNow();
    JBIGInstance* instance = nullptr;
    ASSERT_EQ(driver.New2(&instance, hostSet), 0);
    EXPECT_EQ(driver.DocTags(instance), hostSet);
    EXPECT_EQ(LiveNow(), withHostSet) << "ZorAZUZNew2 made tags of its own";
    EXPECT_EQ(driver.Free(instance), 0);
    EXPECT_EQ(LiveNow(), withHostSet);
    EXPECT_EQ(KivtTagSetFind(hostSet, 4104), tag);
    // Eight characters and the terminator make the 9 elements requested below.
    char text[9] = {};
    EXPECT_EQ(KivtTagGetData(tag, 0, KIVT_ASCII, 9, text), 0);
    EXPECT_STREQ(text, "page.jbg");
    EXPECT_EQ(KivtTagSetFree(hostSet), 0);
    EXPECT_EQ(LiveNow(), start);
}

TEST_F(Instance, InstancesHaveTheirOwnSets) {
    JBIGInstance* a = nullptr;
    JBIGInstance* b = nullptr;
    ASSERT_EQ(driver.New(&a), 0);
    ASSERT_EQ(driver.New(&b), 0);
    EXPECT_NE(a, b);
    EXPECT_NE(driver.DocTags(a), driver.DocTags(b));
    // Writing to one instance's tag and reading the same tag from the other would reveal a shared
    // set: b must still give the default 0x10002, not 0x30000.
    ASSERT_EQ(KivtTagPutValue(KivtTagSetFind(driver.DocTags(a), 2314), 0x30000), 0);
    uint32_t flags = 0;
    ASSERT_EQ(KivtTagGetValue(KivtTagSetFind(driver.DocTags(b), 2314), &flags), 0);
    EXPECT_EQ(flags, 0x10002u);
    EXPECT_EQ(driver.Free(a), 0);
    EXPECT_EQ(driver.Free(b), 0);
}

// One routine serves ZorAZUZDocTags and ZorAZUZPageTags: it returns the word
// after six 32-bit words of whichever record it is given.
TEST_F(Instance, DocTagsAndPageTagsAreOneRoutine) {
    EXPECT_EQ(driver.Named<void*>("ZorAZUZDocTags"), driver.Named<void*>("ZorAZUZPageTags"));
    EXPECT_EQ(reinterpret_cast<void*>(driver.DocTags), reinterpret_cast<void*>(driver.PageTags));

    JBIGInstance* instance = nullptr;
    ASSERT_EQ(driver.New(&instance), 0);
    // This page lives on the stack and is only read by PageTags. Its tags word is an arbitrary
    // number, so getting it back unchanged shows that the routine does not look it up as a handle.
    JBIGPage page = {};
    page.owner = instance;
    page.tags = 0x13572468;
    EXPECT_EQ(driver.PageTags(&page), 0x13572468u);
    EXPECT_EQ(driver.PageTags(reinterpret_cast<JBIGPage*>(instance)), instance->tags);
    EXPECT_NE(driver.PageTags(&page), driver.DocTags(instance));
    // The plain array proves the offset without either record type: six words are 24 bytes, so the
    // result has to be words[6], 0xCAFE.
    uint32_t words[8] = {1, 2, 3, 4, 5, 6, 0xCAFE, 8};
    EXPECT_EQ(driver.DocTags(reinterpret_cast<JBIGInstance*>(words)), 0xCAFEu);
    EXPECT_EQ(driver.Free(instance), 0);
}
