// The tag library's handle table on its own: what a handle carries, which
// handles it refuses, the order in which freed slots come back, and the
// generation that never reaches 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../../toolkit/kivtiffn/handle_table.h"

namespace {

// The index fills the low bits and the generation lies directly above it; the masks drop
// everything else, the kind bit included.
uint32_t Index(uint32_t handle) { return handle & HANDLE_INDEX_MASK; }
uint32_t Generation(uint32_t handle) { return (handle >> HANDLE_INDEX_BITS) & HANDLE_GENERATION_MASK; }

// The first object of a table gets slot 0 and generation 1, so a tag handle is just 1 shifted past
// the index bits, and a set handle is the same with the kind bit added.
TEST(HandleTable, AHandleNamesItsKindSlotAndGeneration) {
    HandleTable<int> sets(HANDLE_SET_BIT);
    HandleTable<int> tags(0);
    uint32_t set = sets.Insert(std::make_unique<int>(1));
    uint32_t tag = tags.Insert(std::make_unique<int>(2));
    EXPECT_EQ(HANDLE_SET_BIT | (1u << HANDLE_INDEX_BITS), set);
    EXPECT_EQ(1u << HANDLE_INDEX_BITS, tag);
    ASSERT_NE(nullptr, sets.Find(set));
    EXPECT_EQ(1, *sets.Find(set));
    EXPECT_EQ(2, *tags.Find(tag));
    EXPECT_EQ(1u, sets.Live());
}

TEST(HandleTable, RefusesHandlesItDidNotHandOut) {
    HandleTable<int> sets(HANDLE_SET_BIT);
    uint32_t set = sets.Insert(std::make_unique<int>(1));
    uint32_t freed = sets.Insert(std::make_unique<int>(2));
    sets.Remove(freed);
    struct Case {
        const char* id;
        uint32_t handle;
    };
    // The live handle has slot 0 and generation 1. Adding one generation step therefore asks for
    // generation 2, and adding 7 asks for slot 7, where only slots 0 and 1 were ever used.
    const Case cases[] = {
        {"zero", 0},
        {"the other kind", set & ~HANDLE_SET_BIT},
        {"another generation", set + (1u << HANDLE_INDEX_BITS)},
        {"generation 0", set & ~(HANDLE_GENERATION_MASK << HANDLE_INDEX_BITS)},
        {"a slot never used", set + 7},
        {"the largest index", set | HANDLE_INDEX_MASK},
        {"a freed object", freed},
        {"every bit", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(nullptr, sets.Find(c.handle)) << c.id;
    EXPECT_NE(nullptr, sets.Find(set));
    EXPECT_EQ(1u, sets.Live());
}

TEST(HandleTable, FreedSlotsComeBackOldestFirstUnderANewGeneration) {
    HandleTable<int> tags(0);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 4; ++i) handles.push_back(tags.Insert(std::make_unique<int>(i)));
    // Freed in the order 2, 0, 3, which tells the possible rules apart: lowest slot first would
    // give back 0, 2, 3, and last freed first would give 3, 0, 2.
    tags.Remove(handles[2]);
    tags.Remove(handles[0]);
    tags.Remove(handles[3]);
    uint32_t a = tags.Insert(std::make_unique<int>(10));
    uint32_t b = tags.Insert(std::make_unique<int>(11));
    uint32_t c = tags.Insert(std::make_unique<int>(12));
    uint32_t d = tags.Insert(std::make_unique<int>(13));
    EXPECT_EQ(2u, Index(a));
    EXPECT_EQ(0u, Index(b));
    EXPECT_EQ(3u, Index(c));
    EXPECT_EQ(4u, Index(d));  // no freed slot left: a new one
    EXPECT_EQ(2u, Generation(a));
    EXPECT_EQ(1u, Generation(d));
    // The old handle names slot 2 at generation 1, so it stays refused although the slot is in use
    // again at generation 2.
    EXPECT_EQ(nullptr, tags.Find(handles[2]));
    EXPECT_EQ(10, *tags.Find(a));
    // Four inserted, three removed, four inserted again.
    EXPECT_EQ(5u, tags.Live());
}

TEST(HandleTable, TheGenerationWrapsToOneNeverToZero) {
    HandleTable<int> tags(0);
    uint32_t handle = tags.Insert(std::make_unique<int>(0));
    // With a single slot in use, every insert after a remove gets slot 0 again, one generation on.
    for (uint32_t round = 1; round <= HANDLE_GENERATION_MASK; ++round) {
        tags.Remove(handle);
        handle = tags.Insert(std::make_unique<int>(0));
        ASSERT_EQ(0u, Index(handle));
        // Round 1 expects 2, and the round before the last expects the mask itself. In the last
        // round the remainder is 0, so 1 is expected and 0 is skipped.
        ASSERT_EQ(round % HANDLE_GENERATION_MASK + 1, Generation(handle)) << round;
    }
}

// Half a million objects: under Wine's heap checking, which checks the
// whole heap at every allocation, that alone takes minutes.
TEST(HandleTable, AFullTableGivesZero) {
    if (std::getenv("KIV_HEAP_CHECKING") != nullptr) GTEST_SKIP() << "left out under heap checking";
    HandleTable<char> tags(0);
    // The bound is inclusive: indices run from 0 to the mask, which makes one slot more than the
    // mask's value.
    for (uint32_t i = 0; i <= HANDLE_INDEX_MASK; ++i) ASSERT_NE(0u, tags.Insert(std::make_unique<char>('x'))) << i;
    EXPECT_EQ(0u, tags.Insert(std::make_unique<char>('y')));
    EXPECT_EQ(HANDLE_INDEX_MASK + 1, tags.Live());
    // A freed slot makes room again.
    tags.Remove(HANDLE_INDEX_MASK | (1u << HANDLE_INDEX_BITS));
    // The last slot was freed through a handle built by hand at generation 1, and being the only
    // free one it comes back at generation 2.
    EXPECT_EQ(HANDLE_INDEX_MASK | (2u << HANDLE_INDEX_BITS), tags.Insert(std::make_unique<char>('z')));
}

}  // namespace
