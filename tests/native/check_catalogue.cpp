// The format catalogue table and the driver name read natively, 32-bit as
// the host reads them, under the sanitizers: every text ends within its
// object, the entries and slots in use hold what the host is offered, and
// the rest is zero bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../../catalogue/format_catalogue.h"

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("catalogue: %s\n", what);
        ++failures;
    }
}

bool AllZero(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

}  // namespace

int main() {
    const FormatCatalogue& c = JBIG_FORMAT_CATALOGUE;
    Expect(std::memcmp(DRIVER_NAME_TEXT, "JBIG Files (*.JBG)\0*.jbg\0\0", 26) == 0, "driver name text");
    Expect(c.leadWord == 0xFFFF0001u && c.nameSize == 26 && c.name == DRIVER_NAME_TEXT, "header name fields");
    Expect(c.formatId == 0x00120000u && c.hostParamA == 1 && c.hostParamB == 0 && c.subFormatCount == 4,
           "header values");

    const char* names[] = {"Binary", "2 bit Gray", "3 bit Gray", "4 bit Gray"};
    const uint32_t ids[] = {0x00800000, 0x01000000, 0x02000000, 0x03000000};
    for (uint32_t i = 0; i < 4; ++i) {
        const SubFormatEntry& e = c.subFormats[i];
        Expect(e.flag == (i == 0 ? 1u : 0u), "entry flag");
        Expect(std::strcmp(e.name, names[i]) == 0 && e.subFormatId == ids[i], "entry name and id");
        Expect(e.compressionCount == 2, "entry compression count");
        Expect(std::strcmp(e.compressions[0].name, "JBIG") == 0 && e.compressions[0].compressionId == 34661,
               "first compression");
        Expect(std::strcmp(e.compressions[1].name, "Enhanced JBIG") == 0 && e.compressions[1].compressionId == 50011,
               "second compression");
        Expect(AllZero(&e.compressions[2], sizeof(CompressionEntry) * 14), "unused compression slots");
    }
    Expect(AllZero(&c.subFormats[4], sizeof(SubFormatEntry) * 12), "unused entries");
    std::printf("catalogue: %s\n", failures == 0 ? "every field as offered" : "FAILED");
    return failures == 0 ? 0 : 1;
}
