// Cycles of create, write, close, open, read and free on a local and on a
// "mem:" document: the process's handle count, the bytes in use on its
// heaps and the live tag sets and tags must be the same after the last
// cycle as after the hundredth. KIV_ENDURANCE_CYCLES sets the cycles per
// document (10,000 unless set; the soak run asks for more).
#include <gtest/gtest.h>
#include <windows.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"

namespace {

constexpr int WARM_UP_CYCLES = 100;
constexpr size_t HEAP_SLACK_BYTES = 1024;

struct Use {
    DWORD handles = 0;     // the process's handle count (Wine reports 0)
    uintptr_t nextHandle = 0;  // the value the next handle gets: it climbs while handles leak
    size_t heapBytes = 0;  // bytes in busy blocks on every heap of the process
    uint32_t sets = 0;     // live tag sets
    uint32_t tags = 0;     // live tags
};

// The C runtime's heap (new, malloc) and the system heaps (local and global
// memory), busy blocks only.
size_t RuntimeHeapBytes() {
    size_t bytes = 0;
    _HEAPINFO info{};
    while (_heapwalk(&info) == _HEAPOK) {
        if (info._useflag == _USEDENTRY) bytes += info._size;
    }
    return bytes;
}

size_t HeapBytesInUse() {
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    size_t bytes = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return bytes;
}

Use Measure() {
    Use use;
    GetProcessHandleCount(GetCurrentProcess(), &use.handles);
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    use.nextHandle = reinterpret_cast<uintptr_t>(probe);
    CloseHandle(probe);
    use.heapBytes = HeapBytesInUse() + RuntimeHeapBytes();
    KivtLiveCounts(&use.sets, &use.tags);
    return use;
}

// A valid header followed by a counting pattern: 4 KiB in all.
std::vector<uint8_t> Document() {
    std::vector<uint8_t> bytes = {0, 0, 1, 0, 0, 0, 0x06, 0xC0, 0, 0, 0x08, 0x98, 0, 0, 0, 0x80, 0, 0, 0, 0};
    for (size_t i = bytes.size(); i < 4096; ++i) bytes.push_back(static_cast<uint8_t>(i * 13));
    return bytes;
}

// One cycle; false (with the failure reported) when a step fails.
bool Cycle(const wchar_t* name, const std::vector<uint8_t>& document, std::vector<uint8_t>& readBack) {
    JBIGInstance* instance = nullptr;
    if (ZorAZUZNew(&instance) != 0) return false;
    KivtSet tags = ZorAZUZDocTags(instance);
    EXPECT_EQ(0, KivtTagPutTextW(KivtTagSetFind(tags, TAG_FILE_NAME), name));
    EXPECT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), OPEN_CREATE | OPEN_NO_EXISTING | 2));
    EXPECT_EQ(0, ZorAZUZDocOpen(instance));
    JBIGPage* page = nullptr;
    EXPECT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 1));
    if (page == nullptr) {
        ZorAZUZFree(instance);
        return false;
    }
    // Written in three pieces, read back in two.
    const int32_t first = 1000, second = 2000;
    const int32_t third = static_cast<int32_t>(document.size()) - first - second;
    EXPECT_EQ(first, ZorAZUZPageWrite(page, document.data(), first));
    EXPECT_EQ(second, ZorAZUZPageWrite(page, document.data() + first, second));
    EXPECT_EQ(third, ZorAZUZPageWrite(page, document.data() + first + second, third));
    EXPECT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ(0, ZorAZUZDocClose(instance));

    EXPECT_EQ(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), 0));
    EXPECT_EQ(0, ZorAZUZDocOpen(instance));
    page = nullptr;
    EXPECT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, 0));
    bool whole = false;
    if (page != nullptr) {
        int32_t a = ZorAZUZPageRead(page, readBack.data(), 3000);
        int32_t b = ZorAZUZPageRead(page, readBack.data() + 3000, static_cast<uint32_t>(readBack.size()) - 3000);
        whole = a == 3000 && b == static_cast<int32_t>(document.size()) - 3000 && readBack == document;
        EXPECT_TRUE(whole) << "read " << a << " and " << b << " bytes";
    }
    EXPECT_EQ(0, ZorAZUZFree(instance));
    return whole && !::testing::Test::HasFailure();
}

int Cycles() {
    const char* text = std::getenv("KIV_ENDURANCE_CYCLES");
    int cycles = text != nullptr && *text != '\0' ? std::atoi(text) : 10000;
    return cycles > WARM_UP_CYCLES ? cycles : WARM_UP_CYCLES + 1;
}

void RunCycles(const char* id, const std::wstring& name) {
    const std::vector<uint8_t> document = Document();
    std::vector<uint8_t> readBack(document.size());
    const int cycles = Cycles();
    Use warm{};
    for (int i = 1; i <= cycles; ++i) {
        ASSERT_TRUE(Cycle(name.c_str(), document, readBack)) << id << " cycle " << i;
        if (i == WARM_UP_CYCLES) warm = Measure();
    }
    Use last = Measure();
    std::printf("endurance %s: %d cycles; from cycle %d to the last: handles %lu -> %lu, next handle %#lx -> %#lx, "
                "heap bytes in use %lu -> %lu, live tag sets %u -> %u, tags %u -> %u\n",
                id, cycles, WARM_UP_CYCLES, warm.handles, last.handles, static_cast<unsigned long>(warm.nextHandle),
                static_cast<unsigned long>(last.nextHandle), static_cast<unsigned long>(warm.heapBytes),
                static_cast<unsigned long>(last.heapBytes), warm.sets, last.sets, warm.tags, last.tags);
    EXPECT_EQ(warm.handles, last.handles) << id;
    EXPECT_EQ(warm.nextHandle, last.nextHandle) << id;
    EXPECT_EQ(warm.sets, last.sets) << id;
    EXPECT_EQ(warm.tags, last.tags) << id;
    // The system takes a few bytes now and then for caches of its own (32
    // once, in the local runs); a leak of one small block a cycle adds up to
    // far more over the cycles that follow the warm-up. Under Wine's heap
    // checking freed blocks are held back a while, so the bytes say nothing.
    if (std::getenv("KIV_HEAP_CHECKING") == nullptr) {
        EXPECT_LE(last.heapBytes, warm.heapBytes + HEAP_SLACK_BYTES) << id;
    }
}

TEST(Endurance, LocalDocumentCyclesLeaveNothingBehind) {
    wchar_t folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    std::wstring name = std::wstring(folder) + L"kiv_endurance.jbg";
    RunCycles("local", name);
    DeleteFileW(name.c_str());
}

TEST(Endurance, MemoryDocumentCyclesLeaveNothingBehind) {
    RunCycles("mem", L"mem:endurance.jbg");
}

}  // namespace
