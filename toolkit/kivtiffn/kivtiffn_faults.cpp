// The fault controls of the test build of the tag library: every counted
// operation's calls, and the faults a test arms. Linked only into the
// fault-injecting build (KIVT_FAULTS); the shipped library holds none of it.
#include "kivtiffn_faults.h"

#include <cstddef>
#include <cstring>

#include "../../include/kivtiffn.h"
#include "fault_points.h"
#include "library_lock.h"

namespace {

#define KIVT_OPERATION_NAME(op, name) name,
const char* const kOpNames[] = {KIVT_OPERATIONS(KIVT_OPERATION_NAME)};
#undef KIVT_OPERATION_NAME
static_assert(sizeof kOpNames / sizeof kOpNames[0] == static_cast<size_t>(Op::Count));

struct ArmedFault {
    Op op;
    uint32_t nth;  // 0: every call
    int32_t code;
};

constexpr size_t MOST_ARMED = 64;
uint32_t calls[static_cast<size_t>(Op::Count)];
ArmedFault armed[MOST_ARMED];
size_t armedCount = 0;

int OpByName(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < static_cast<size_t>(Op::Count); ++i) {
        if (std::strcmp(kOpNames[i], name) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int32_t Injected(Op op) {
    uint32_t n = ++calls[static_cast<size_t>(op)];
    for (size_t i = 0; i < armedCount; ++i) {
        if (armed[i].op == op && (armed[i].nth == 0 || armed[i].nth == n)) return armed[i].code;
    }
    return 0;
}

extern "C" int32_t KIVAPI KivtFaultFail(const char* operation, uint32_t nth, int32_t code) {
    Guard guard;
    int op = OpByName(operation);
    if (op < 0 || code >= 0 || armedCount == MOST_ARMED) return KIVT_ERR_ARGUMENT;
    armed[armedCount++] = {static_cast<Op>(op), nth, code};
    return 0;
}

extern "C" int32_t KIVAPI KivtFaultReset(void) {
    Guard guard;
    armedCount = 0;
    for (uint32_t& count : calls) count = 0;
    return 0;
}

extern "C" int32_t KIVAPI KivtFaultCalls(const char* operation) {
    Guard guard;
    int op = OpByName(operation);
    if (op < 0) return KIVT_ERR_ARGUMENT;
    return static_cast<int32_t>(calls[op]);
}
