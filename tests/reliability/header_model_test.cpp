// Document open's decision on a header, against a model of the rules
// written here from the rule list: headers random and biased toward each
// rule's boundary, in files of 20 bytes and more (and some shorter), opened
// through a stream table that serves one buffer in memory. Every accept or
// refusal must agree with the model. The headers come from DEFAULT_SEED, the
// same on every run. KIV_HEADER_COUNT sets how many (1,000,000 unless set),
// KIV_HEADER_SEED the seed, and KIV_HEADER_FIRST the first one opened (those
// before it are drawn and passed over), so that a disagreement prints the
// command that opens that one header alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "../../stream/io_funcs.h"

namespace {

// The one file the table serves.
struct MemoryFile {
    uint8_t bytes[24];
    int32_t size;
    int32_t position;
};
MemoryFile memoryFile;
constexpr int32_t FILE_HANDLE = 5;

int32_t KIVAPI MemoryOpen(const void*, int32_t, int32_t, const void*, int32_t) {
    memoryFile.position = 0;
    return FILE_HANDLE;
}
int32_t KIVAPI MemoryCreate(const void*, int32_t, int32_t, const void*, int32_t) {
    return ERR_CREATE_FAILED;
}
int32_t KIVAPI MemoryDelete(const void*, int32_t) { return ERR_DELETE_FAILED; }
int32_t KIVAPI MemoryClose(int32_t) { return 0; }
int32_t KIVAPI MemoryWrite(int32_t, const void*, int32_t) { return ERR_WRITE_FAILED; }
int32_t KIVAPI MemoryRead(int32_t, void* buffer, int32_t count) {
    int32_t n = std::min(count, memoryFile.size - memoryFile.position);
    if (n < 0) n = 0;
    std::memcpy(buffer, memoryFile.bytes + memoryFile.position, static_cast<size_t>(n));
    memoryFile.position += n;
    return n;
}
int32_t KIVAPI MemorySeek(int32_t, int32_t distance, int32_t method) {
    int32_t origin = method == SEEK_FROM_END ? memoryFile.size : method == SEEK_FROM_CURRENT ? memoryFile.position : 0;
    memoryFile.position = origin + distance;
    return memoryFile.position;
}

uint32_t BigEndian(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

void PutBigEndian(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
}

// The rules, as listed for opening an existing file.
bool ModelAccepts(const uint8_t* h, int32_t size) {
    if (size < 20) return false;
    uint8_t dl = h[0], d = h[1], p = h[2], fill = h[3], my = h[17];
    uint32_t xd = BigEndian(h + 4), yd = BigEndian(h + 8), l0 = BigEndian(h + 12);
    if (!(dl <= d && d <= 6 && fill == 0 && p >= 1 && p <= 8 && xd >= 16 && l0 <= yd && my == 0)) return false;
    // The start of a Windows icon file of one 32 by 32 image in 16 colours.
    const uint8_t icon[16] = {0, 0, 1, 0, 1, 0, 0x20, 0x20, 0x10, 0, 0, 0, 0, 0, 0xE8, 2};
    return std::memcmp(h, icon, 16) != 0;
}

// Headers that meet every rule, with one or two fields then moved to a
// value at or beside a rule's boundary, or to any value; now and then the
// icon's bytes, and files shorter than a header.
class HeaderSource {
public:
    explicit HeaderSource(uint32_t seed) : random_(seed) {}

    void Next(MemoryFile* file) {
        uint8_t* h = file->bytes;
        for (uint8_t& byte : file->bytes) byte = Byte();
        h[1] = static_cast<uint8_t>(random_() % 7);                  // D
        h[0] = static_cast<uint8_t>(random_() % (h[1] + 1u));        // DL
        h[2] = static_cast<uint8_t>(1 + random_() % 8);              // P
        h[3] = 0;                                                    // fill
        uint32_t yd = Word();
        PutBigEndian(h + 4, 16 + Word() % 0xFFFFFFF0u);              // XD
        PutBigEndian(h + 8, yd);
        PutBigEndian(h + 12, yd == 0 ? 0 : Word() % yd);             // L0
        h[17] = 0;                                                   // MY
        if (Chance(16)) {
            const uint8_t icon[16] = {0, 0, 1, 0, 1, 0, 0x20, 0x20, 0x10, 0, 0, 0, 0, 0, 0xE8, 2};
            std::memcpy(h, icon, 16);
        }
        for (uint32_t moves = random_() % 3; moves > 0; --moves) Move(h);
        file->size = Chance(16) ? static_cast<int32_t>(random_() % 20) : 20 + static_cast<int32_t>(random_() % 5);
    }

private:
    void Move(uint8_t* h) {
        bool edge = !Chance(4);
        switch (random_() % 8) {
            case 0: h[0] = edge ? static_cast<uint8_t>(h[1] + random_() % 3 - 1) : Byte(); break;  // DL
            case 1: h[1] = edge ? Pick({5, 6, 7, 255}) : Byte(); break;                           // D
            case 2: h[2] = edge ? Pick({0, 1, 8, 9, 255}) : Byte(); break;                        // P
            case 3: h[3] = edge ? Pick({1, 0x80, 255}) : Byte(); break;                           // fill
            case 4: PutBigEndian(h + 4, edge ? Pick32({0, 15, 16, 17, 0xFFFFFFFF}) : Word()); break;  // XD
            case 5: PutBigEndian(h + 8, edge ? BigEndian(h + 12) + Pick32({0, 1, 0xFFFFFFFF}) : Word()); break;  // YD
            case 6: PutBigEndian(h + 12, edge ? BigEndian(h + 8) + Pick32({0, 1, 0xFFFFFFFF}) : Word()); break;  // L0
            default: h[17] = edge ? Pick({1, 255}) : Byte(); break;                                // MY
        }
    }

    bool Chance(uint32_t oneIn) { return random_() % oneIn == 0; }
    uint8_t Byte() { return static_cast<uint8_t>(random_()); }
    uint32_t Word() { return static_cast<uint32_t>(random_()); }
    uint8_t Pick(std::initializer_list<uint8_t> values) { return values.begin()[random_() % values.size()]; }
    uint32_t Pick32(std::initializer_list<uint32_t> values) { return values.begin()[random_() % values.size()]; }

    std::mt19937 random_;
};

constexpr uint32_t DEFAULT_SEED = 1;

uint32_t EnvironmentNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST(HeaderModel, EveryDecisionAgreesWithTheRules) {
    const uint32_t count = EnvironmentNumber("KIV_HEADER_COUNT", 1000000);
    const uint32_t seed = EnvironmentNumber("KIV_HEADER_SEED", DEFAULT_SEED);
    const uint32_t first = std::min(EnvironmentNumber("KIV_HEADER_FIRST", 0), count);
    JBIGInstance* instance = nullptr;
    ASSERT_EQ(0, ZorAZUZNew(&instance));
    ASSERT_EQ(0, KivtTagPutText(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), "model.jbg"));
    ASSERT_EQ(0, KivtTagPutValue(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_OPEN_FLAGS), 0));
    IOFuncs table = StreamTable(IO_VERSION_WIDE, &MemoryCreate, &MemoryDelete, &MemoryOpen, &MemoryClose,
                                &MemoryWrite, &MemoryRead, &MemorySeek);
    ASSERT_EQ(0, ZorAZUZSetIOFns(instance, &table));

    HeaderSource source(seed);
    uint32_t accepted = 0, disagreements = 0;
    for (uint32_t i = 0; i < count; ++i) {
        source.Next(&memoryFile);
        if (i < first) continue;
        bool expected = ModelAccepts(memoryFile.bytes, memoryFile.size);
        instance->lastError = 0;
        int32_t result = ZorAZUZDocOpen(instance);
        bool agrees = expected ? result == 0 && instance->bih.xd == BigEndian(memoryFile.bytes + 4) &&
                                     instance->bih.yd == BigEndian(memoryFile.bytes + 8) &&
                                     instance->bih.l0 == BigEndian(memoryFile.bytes + 12) && instance->position == 0
                               : result == ERR_UNSUPPORTED_DOCUMENT && instance->lastError == ERR_UNSUPPORTED_DOCUMENT;
        if (!agrees && ++disagreements <= 10) {
            char bytes[64];
            for (int b = 0; b < 20; ++b) std::snprintf(bytes + 3 * b, 4, " %02X", memoryFile.bytes[b]);
            ADD_FAILURE() << "header " << i << " (size " << memoryFile.size << "):" << bytes << " gave " << result
                          << ", the rules say " << (expected ? "accept" : "refuse") << "; run it alone: KIV_HEADER_SEED="
                          << seed << " KIV_HEADER_FIRST=" << i << " KIV_HEADER_COUNT=" << i + 1
                          << " ctest --test-dir build -R '^reliability_header_model_test$' -V";
        }
        accepted += expected ? 1 : 0;
        ZorAZUZDocClose(instance);
    }
    ZorAZUZFree(instance);
    std::printf("header model: %u headers compared (%u accepted, %u refused), seed %u (KIV_HEADER_SEED), %u disagreements\n",
                count - first, accepted, count - first - accepted, seed, disagreements);
    EXPECT_EQ(0u, disagreements);
}

}  // namespace
