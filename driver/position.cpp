// Position bookkeeping rules of the instance.
#include "position.h"

#include "../stream/io_funcs.h"

namespace {

constexpr int32_t LOST = -1;

}  // namespace

int32_t BytesDelivered(int32_t result, int32_t asked) {
    // A short count passes unchanged, so ZorAZUZPageRead can detect it.
    return result > asked ? asked : result;
}

int32_t AdvancedPosition(int32_t position, int32_t count) {
    if (position < 0) return LOST;
    // Compared by subtraction because position + count could itself overflow; reaching the limit
    // exactly is allowed.
    if (count > IO_LARGEST_POSITION - position) return LOST;
    return position + count;
}
