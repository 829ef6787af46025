// The generational handle table of the tag library: objects behind 32-bit
// handles that carry the table's kind (bit 31: HANDLE_SET_BIT or 0), the
// slot index (bits 0-18) and the slot's generation (bits 19-30, never 0), so
// that a handle of a freed object, a made-up value or a handle of the other
// kind is refused instead of followed. Freed slots are reused first in,
// first out, which keeps a stale handle from meeting a new object of the
// same generation for as long as possible. No lock and no system calls: the
// library's lock guards its tables.
#ifndef TOOLKIT_KIVTIFFN_HANDLE_TABLE_H
#define TOOLKIT_KIVTIFFN_HANDLE_TABLE_H

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

constexpr uint32_t HANDLE_INDEX_BITS = 19;
constexpr uint32_t HANDLE_INDEX_MASK = (1u << HANDLE_INDEX_BITS) - 1;
constexpr uint32_t HANDLE_GENERATION_MASK = 0xFFF;
constexpr uint32_t HANDLE_SET_BIT = 0x80000000u;  // the kind bit of set handles; tags have 0
constexpr uint32_t HANDLE_NO_SLOT = 0xFFFFFFFFu;  // the end of the list of freed slots

template <typename T>
class HandleTable {
public:
    explicit HandleTable(uint32_t kindBit) : kindBit_(kindBit) {}

    // The new object's handle, or 0 when no slot or memory is left.
    uint32_t Insert(std::unique_ptr<T> object) {
        uint32_t index = freeHead_;
        if (index == HANDLE_NO_SLOT) {
            if (slots_.size() > HANDLE_INDEX_MASK) return 0;
            try {
                slots_.emplace_back();
            } catch (const std::bad_alloc&) {
                return 0;
            }
            index = static_cast<uint32_t>(slots_.size() - 1);
        } else {
            freeHead_ = slots_[index].nextFree;
            if (freeHead_ == HANDLE_NO_SLOT) freeTail_ = HANDLE_NO_SLOT;
        }
        Slot& slot = slots_[index];
        slot.object = std::move(object);
        slot.nextFree = HANDLE_NO_SLOT;
        ++live_;
        return kindBit_ | (slot.generation << HANDLE_INDEX_BITS) | index;
    }

    T* Find(uint32_t handle) const {
        if ((handle & HANDLE_SET_BIT) != kindBit_) return nullptr;
        uint32_t index = handle & HANDLE_INDEX_MASK;
        uint32_t generation = (handle >> HANDLE_INDEX_BITS) & HANDLE_GENERATION_MASK;
        if (index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[index];
        if (!slot.object || slot.generation != generation) return nullptr;
        return slot.object.get();
    }

    // The handle must be one that Find accepts.
    void Remove(uint32_t handle) {
        uint32_t index = handle & HANDLE_INDEX_MASK;
        Slot& slot = slots_[index];
        slot.object.reset();
        slot.generation = slot.generation == HANDLE_GENERATION_MASK ? 1 : slot.generation + 1;
        if (freeTail_ == HANDLE_NO_SLOT) {
            freeHead_ = index;
        } else {
            slots_[freeTail_].nextFree = index;
        }
        freeTail_ = index;
        --live_;
    }

    uint32_t Live() const { return live_; }

private:
    struct Slot {
        std::unique_ptr<T> object;
        uint32_t generation = 1;
        uint32_t nextFree = HANDLE_NO_SLOT;
    };

    uint32_t kindBit_;
    std::vector<Slot> slots_;
    uint32_t freeHead_ = HANDLE_NO_SLOT;  // oldest freed slot
    uint32_t freeTail_ = HANDLE_NO_SLOT;  // newest freed slot
    uint32_t live_ = 0;
};

#endif
