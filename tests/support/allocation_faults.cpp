/*
 * Serves the program's global operator new and delete from malloc and free. While armed, each
 * request passing through Allocate raises a shared counter, and the request whose number matches
 * the chosen one throws instead of reaching malloc.
 */
#include "allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<int> gAllocations{0};
std::atomic<int> gFailAt{0};

void* Allocate(std::size_t size) {
    if (gArmed.load()) {
        int nth = ++gAllocations;
        if (nth == gFailAt.load()) throw std::bad_alloc();
    }
    // malloc(0) may give null; operator new owes a distinct block.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

namespace allocfault {

void Arm(int nth) {
    gAllocations = 0;
    gFailAt = nth;
    // Set last, so that another thread's allocation is not counted before the count and the target
    // are in place.
    gArmed = true;
}

void Disarm() {
    gArmed = false;
}

int Allocations() {
    return gAllocations.load();
}

bool Failed() {
    int failAt = gFailAt.load();
    // After Arm(3), two allocations give false and three give true; a target of 0 is never
    // reached.
    return failAt > 0 && gAllocations.load() >= failAt;
}

}  // namespace allocfault

// The runtime's nothrow forms call these.
void* operator new(std::size_t size) {
    return Allocate(size);
}

void* operator new[](std::size_t size) {
    return Allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
