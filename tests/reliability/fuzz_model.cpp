/*
 * Builds random page documents for fuzz runs and judges them by rules written here apart from the
 * driver. StartingDocument and PageBytes fill a buffer with noise, then lay a valid header over
 * it, and StartingDocument may spoil one field afterwards. HeaderPasses and FieldsOf read the same
 * offsets back through BigEndian, so generator and judge must change together. The code predicates
 * sort results by library, and ExpectedFiles::Overlay replays writes onto the expected bytes.
 */
#include "fuzz_model.h"

#include <cstring>

#include "../../hosting/result_codes.h"
#include "../../include/kivtiffn.h"

namespace fuzz {

namespace {

// The start of a Windows icon file of one 32 by 32 image in 16 colours,
// which passes every rule and is refused all the same.
const uint8_t kIcon[16] = {0, 0, 1, 0, 1, 0, 0x20, 0x20, 0x10, 0, 0, 0, 0, 0, 0xE8, 2};

void ValidHeader(Random& random, uint8_t* h) {
    for (size_t i = 0; i < HEADER_BYTES; ++i) h[i] = static_cast<uint8_t>(random.Next());
    // D is drawn before DL because DL must lie in 0 to D.
    h[1] = static_cast<uint8_t>(random.Below(7));        // D
    h[0] = static_cast<uint8_t>(random.Below(h[1] + 1u));  // DL
    h[2] = static_cast<uint8_t>(1 + random.Below(8));    // P
    h[3] = 0;                                            // fill
    PutBigEndian(h + 4, random.OneIn(2) ? 1728 : 16 + random.Below(6000));
    uint32_t yd = random.Below(5000);
    PutBigEndian(h + 8, yd);
    // L0 may equal YD, hence the + 1; a YD of 0 leaves 0 as the one allowed value.
    PutBigEndian(h + 12, yd == 0 ? 0 : random.Below(yd + 1));
    h[17] = 0;                                           // MY
}

// Expects a header that ValidHeader has just filled: DL and L0 are broken relative to the D and YD
// already there, so a D of 6 gives a DL of 7.
void BreakOneRule(Random& random, uint8_t* h) {
    switch (random.Below(7)) {
        case 0: h[0] = static_cast<uint8_t>(h[1] + 1); break;                 // DL above D
        case 1: h[1] = static_cast<uint8_t>(7 + random.Below(249)); break;    // D above 6
        case 2: h[2] = random.OneIn(2) ? 0 : static_cast<uint8_t>(9 + random.Below(247)); break;  // P
        case 3: h[3] = static_cast<uint8_t>(1 + random.Below(255)); break;    // fill
        case 4: PutBigEndian(h + 4, random.Below(16)); break;                 // XD below 16
        case 5: PutBigEndian(h + 12, BigEndian(h + 8) + 1); break;            // L0 above YD
        default: h[17] = static_cast<uint8_t>(1 + random.Below(255)); break;  // MY
    }
}

}  // namespace

uint32_t BigEndian(const uint8_t* b) {
    // The casts come before the shifts so that a high first byte does not shift into the sign bit
    // of an int.
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

void PutBigEndian(uint8_t* b, uint32_t value) {
    b[0] = static_cast<uint8_t>(value >> 24);
    b[1] = static_cast<uint8_t>(value >> 16);
    b[2] = static_cast<uint8_t>(value >> 8);
    b[3] = static_cast<uint8_t>(value);
}

HeaderFields FieldsOf(const std::vector<uint8_t>& document) {
    HeaderFields fields;
    // Too short for a header: known stays false and the fields stay 0.
    if (document.size() < HEADER_BYTES) return fields;
    fields.known = true;
    fields.p = document[2];
    fields.xd = BigEndian(document.data() + 4);
    fields.yd = BigEndian(document.data() + 8);
    return fields;
}

HeaderFields DefaultPageHeader() {
    HeaderFields fields;
    fields.known = true;
    fields.xd = 1728;
    fields.yd = 2200;
    fields.p = 1;
    return fields;
}

bool HeaderPasses(const std::vector<uint8_t>& document) {
    if (document.size() < HEADER_BYTES) return false;
    const uint8_t* h = document.data();
    uint8_t dl = h[0], d = h[1], p = h[2], fill = h[3], my = h[17];
    uint32_t xd = BigEndian(h + 4), yd = BigEndian(h + 8), l0 = BigEndian(h + 12);
    if (!(dl <= d && d <= 6 && fill == 0 && p >= 1 && p <= 8 && xd >= 16 && l0 <= yd && my == 0)) return false;
    // Read as a header, the icon has DL 0, D 0, P 1 and an L0 of 59394 below its YD, so only this
    // comparison refuses it.
    return std::memcmp(h, kIcon, sizeof kIcon) != 0;
}

std::vector<uint8_t> StartingDocument(Random& random) {
    size_t size = random.OneIn(8) ? HEADER_BYTES + random.Below(60000)
                                  : random.OneIn(8) ? HEADER_BYTES : HEADER_BYTES + random.Below(4000);
    // Drawn last, so it overrides the sizes above with 0 to 19 bytes, and no header is written.
    if (random.OneIn(8)) size = random.Below(HEADER_BYTES);
    std::vector<uint8_t> document(size);
    for (uint8_t& byte : document) byte = static_cast<uint8_t>(random.Next());
    if (size >= HEADER_BYTES) {
        ValidHeader(random, document.data());
        if (random.OneIn(4)) BreakOneRule(random, document.data());
    }
    return document;
}

std::vector<uint8_t> PageBytes(Random& random, int32_t position, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random.Next());
    if (position == 0 && count >= HEADER_BYTES && !random.OneIn(4)) ValidHeader(random, bytes.data());
    return bytes;
}

bool IsDriverCode(int32_t code) {
    return ResultCodeName(code) != nullptr;
}

bool IsTagCode(int32_t code) {
    // The codes count downwards, so KIVT_ERR_HANDLE is the upper end of the range.
    return (code <= KIVT_ERR_HANDLE && code >= KIVT_ERR_ARGUMENT) || code == KIVT_ERR_FAULT;
}

void ExpectedFiles::Overlay(const std::wstring& file, int32_t at, const uint8_t* bytes, size_t count) {
    // An empty write neither creates an entry nor lengthens the content.
    if (at < 0 || count == 0) return;
    std::vector<uint8_t>& content = files_[file];
    size_t end = static_cast<size_t>(at) + count;
    // Growth only: 2 bytes at 6 over a content of 4 make it 8 long with zeros at 4 and 5, while a
    // write inside keeps the tail.
    if (content.size() < end) content.resize(end, 0);
    std::memcpy(content.data() + at, bytes, count);
}

}  // namespace fuzz
