// The last-error mapping, the flag tables and the result-code names on any
// value, against the tables written out here.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fuzzer/FuzzedDataProvider.h>

#include "../../hosting/result_codes.h"
#include "../../stream/error_table.h"
#include "../../stream/flag_tables.h"

namespace {

// The mapping is written out by value here, so a row changed in the library's table alone makes
// the two disagree. Error 18 gives -4514, while 0 has no row and returns defaultCode.
int32_t ModelError(uint32_t error, int32_t defaultCode) {
    switch (error) {
        case 1: case 87: return -4501;
        case 2: case 3: case 18: return -4514;
        case 4: case 8: case 16: case 26: case 109: case 206: case 234: return -4523;
        case 5: case 12: return -4513;
        case 6: return -4510;
        case 33: return -4542;
        case 36: return -4543;
        default: return defaultCode;
    }
}

// Only the second hex digit counts: 0x7FFF masks to 0xF0 and gives 3, as 0 and 0x40 do.
uint32_t ModelOpenShare(int32_t flags) {
    switch (flags & 0xF0) {
        case 0x10: return 0;
        case 0x20: return 1;
        case 0x30: return 2;
        default: return 3;
    }
}

void CheckFlags(int32_t flags) {
    // The low two bits choose the access; 2 and 3 both ask for read and write, and a negative
    // value such as -1 counts as 3.
    uint32_t access = (flags & 3) == 0 ? 0x80000000u : (flags & 3) == 1 ? 0x40000000u : 0xC0000000u;
    if (OpenAccess(flags) != access) __builtin_trap();
    if (OpenShareMode(flags) != ModelOpenShare(flags)) __builtin_trap();
    if (CreateAccess(flags) != ((flags & 1) ? 0x80000000u : 0xC0000000u)) __builtin_trap();
    // Bits 0 to 2 are carried over into the attributes, so flags of 5 must give 0x85.
    if (CreateAttributes(flags) != (0x80u | (static_cast<uint32_t>(flags) & 7u))) __builtin_trap();
    if (CreateDisposition(flags) != ((flags & 0x8000) ? 1u : 2u)) __builtin_trap();
}

const int32_t kCodes[] = {-4415, -4433, -4453, -4500, -4501, -4502, -4505, -4507, -4508, -4509, -4510, -4513,
                          -4514, -4515, -4517, -4518, -4522, -4523, -4524, -4542, -4543, -4546, -4594, -4607};

void CheckCodeName(int32_t code) {
    bool known = false;
    for (int32_t c : kCodes) known = known || c == code;
    const char* name = ResultCodeName(code);
    const char* meaning = ResultCodeMeaning(code);
    if (known != (name != nullptr) || known != (meaning != nullptr)) __builtin_trap();
    // Both pointers are non-null here, since the line before traps when a listed code lacks either
    // text.
    if (known && (std::strncmp(name, "ERR_", 4) != 0 || meaning[0] == '\0')) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Small values are where the table lives; any value may come.
    uint32_t error = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 300) : input.ConsumeIntegral<uint32_t>();
    int32_t defaultCode = input.ConsumeIntegral<int32_t>();
    if (ResultOfSystemError(error, defaultCode) != ModelError(error, defaultCode)) __builtin_trap();
    CheckFlags(input.ConsumeIntegral<int32_t>());
    // The range covers the listed codes and the gaps between them, so an unlisted neighbour such
    // as -4416 must give null.
    CheckCodeName(input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-4700, -4400) : input.ConsumeIntegral<int32_t>());
    return 0;
}
