// Sizes and revision of the entry table.
#ifndef ENTRY_SETUP_H
#define ENTRY_SETUP_H

#include <cstdint>

constexpr int32_t INTERFACE_REVISION   = 482;  // reported to the host by setup
constexpr int32_t BASE_ENTRY_COUNT     = 23;   // entries 0 to 22, written by KivIFSetup
constexpr int32_t EXTENDED_ENTRY_COUNT = 26;   // entries 23 to 25, by KivIFSetupEx as room allows

#endif
