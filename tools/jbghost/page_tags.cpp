/*
 * Reads the tags of a page or document into TagReading values, turns such a value into text, and
 * copies tags from a page into another set. The tag's number, type and element count come from the
 * tag library, while its data is fetched through the driver's PageGetData. The type decides which
 * field of a TagReading is filled: integers, rationals, text or bytes. A tag that cannot be read
 * keeps its failure code in its own reading, so the rest of the list is still read.
 */
#include "page_tags.h"

#include <cstring>

#include "../../hosting/result_codes.h"
#include "tiff_names.h"

namespace {

bool IsUnsignedInteger(uint32_t type) {
    return type == KIVT_BYTE || type == KIVT_SHORT || type == KIVT_LONG;
}

bool IsSignedInteger(uint32_t type) {
    return type == KIVT_SBYTE || type == KIVT_SSHORT || type == KIVT_SLONG;
}

bool IsRational(uint32_t type) { return type == KIVT_RATIONAL || type == KIVT_SRATIONAL; }

// The tag's data in its own type, as stored.
int32_t ReadRaw(const DriverEntries& entries, JBIGPage* page, KivtTag tag, uint32_t type,
                uint32_t count, std::vector<uint8_t>* raw) {
    // The count is widened before the multiplication, so that in a 64-bit build the product is not
    // cut to 32 bits. Three rationals of 8 bytes take 24.
    raw->assign(static_cast<size_t>(count) * TiffTypeSize(type), 0);
    // A tag without elements succeeds with an empty buffer, and the driver is not asked.
    if (count == 0) return 0;
    return entries.PageGetData(page, tag, 0, type, count, raw->data());
}

TagReading ReadTag(const DriverEntries& entries, JBIGPage* page, KivtTag tag) {
    TagReading reading;
    // Each query runs only if the one before it gave 0, so `code` holds the first failure.
    reading.code = KivtTagGetNumber(tag, &reading.number);
    if (reading.code == 0) reading.code = KivtTagGetType(tag, &reading.type);
    if (reading.code == 0) reading.code = KivtTagGetCount(tag, &reading.count);
    if (reading.code != 0) return reading;
    uint32_t type = reading.type;
    uint32_t count = reading.count;
    if (IsUnsignedInteger(type) || IsSignedInteger(type)) {
        // Integer types convert among each other: read every one as 32 bits.
        std::vector<uint32_t> values(count);
        // The signed form keeps the sign: an SBYTE of -1 arrives as 0xFFFFFFFF and is turned back
        // into -1 below. The same bits from a LONG stay 4294967295, which the 64-bit result can
        // hold.
        uint32_t as = IsSignedInteger(type) ? KIVT_SLONG : KIVT_LONG;
        if (count > 0) reading.code = entries.PageGetData(page, tag, 0, as, count, values.data());
        if (reading.code != 0) return reading;
        for (uint32_t v : values) {
            reading.integers.push_back(IsSignedInteger(type) ? int64_t{static_cast<int32_t>(v)}
                                                             : int64_t{v});
        }
        return reading;
    }
    std::vector<uint8_t> raw;
    reading.code = ReadRaw(entries, page, tag, type, count, &raw);
    if (reading.code != 0) return reading;
    if (IsRational(type)) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t pair[2];
            // Each rational is two 32-bit numbers, numerator first, so element 2 starts at byte
            // 16. They are copied out because a byte buffer may not be read through a uint32_t
            // pointer.
            std::memcpy(pair, raw.data() + 8 * i, sizeof pair);
            if (type == KIVT_SRATIONAL) {
                reading.rationals.emplace_back(static_cast<int32_t>(pair[0]), static_cast<int32_t>(pair[1]));
            } else {
                reading.rationals.emplace_back(pair[0], pair[1]);
            }
        }
    } else if (type == KIVT_ASCII) {
        // A TIFF text counts its terminating NUL as data. Only NULs at the end are dropped; those
        // between several strings stay.
        reading.text.assign(raw.begin(), raw.end());
        while (!reading.text.empty() && reading.text.back() == '\0') reading.text.pop_back();
    } else {
        reading.bytes = raw;
    }
    return reading;
}

std::vector<TagReading> ReadTags(const DriverEntries& entries, JBIGPage* page, KivtSet set) {
    std::vector<TagReading> tags;
    uint32_t count = 0;
    // A set that cannot be counted gives the same empty list as a set without tags.
    if (KivtTagSetCount(set, &count) != 0) return tags;
    for (uint32_t i = 0; i < count; ++i) tags.push_back(ReadTag(entries, page, KivtTagSetItem(set, i)));
    return tags;
}

}  // namespace

std::vector<TagReading> ReadPageTags(const DriverEntries& entries, JBIGPage* page) {
    return ReadTags(entries, page, entries.PageTags(page));
}

std::vector<TagReading> ReadDocumentTags(const DriverEntries& entries, JBIGInstance* instance) {
    // ZorAZUZPageGetData does not look at its page: no page is needed to
    // read the data of the document's tags through it.
    return ReadTags(entries, nullptr, entries.DocTags(instance));
}

// Stops at the first failure, and the tags copied until then stay in `to`. `carried` is added to,
// not reset, so the caller must set it beforehand.
int32_t CarryOverTags(const DriverEntries& entries, JBIGPage* from, KivtSet to, size_t* carried) {
    KivtSet set = entries.PageTags(from);
    uint32_t count = 0;
    int32_t result = KivtTagSetCount(set, &count);
    if (result != 0) return result;
    for (uint32_t i = 0; i < count; ++i) {
        KivtTag tag = KivtTagSetItem(set, i);
        uint32_t number = 0, type = 0, elements = 0;
        result = KivtTagGetNumber(tag, &number);
        if (result == 0) result = KivtTagGetType(tag, &type);
        if (result == 0) result = KivtTagGetCount(tag, &elements);
        if (result != 0) return result;
        std::vector<uint8_t> raw;
        // Read in the tag's own type, so the values reach the target without conversion.
        result = ReadRaw(entries, from, tag, type, elements, &raw);
        // Data that the driver does not hand out is not the host's to copy.
        if (result == ERR_TAG_DATA_UNAVAILABLE || elements == 0) continue;
        if (result != 0) return result;
        // A tag that the target set already holds is reused and its data written from element 0;
        // only a missing one is created and added.
        KivtTag target = KivtTagSetFind(to, number);
        if (target == 0) {
            target = KivtTagNew(number, type, 0);
            if (target == 0) return KIVT_ERR_MEMORY;
            result = KivtTagSetAdd(to, target);
            if (result != 0) return result;
        }
        result = KivtTagPutData(target, 0, type, elements, raw.data());
        if (result != 0) return result;
        // Reached only after the data was stored, so skipped tags do not count.
        ++*carried;
    }
    return 0;
}

std::string TagValueText(const TagReading& tag) {
    // Tested before the other codes, since withheld data is an expected answer and not a read
    // error.
    if (tag.code == ERR_TAG_DATA_UNAVAILABLE) return "not handed out";
    if (tag.code != 0) {
        const char* name = ResultCodeName(tag.code);
        return "unreadable (" + std::string(name ? name : std::to_string(tag.code)) + ")";
    }
    std::string text;
    auto separate = [&text] {
        if (!text.empty()) text += ", ";
    };
    for (int64_t v : tag.integers) {
        separate();
        text += std::to_string(v);
        const char* meaning = nullptr;
        // The range is checked first because the lookup takes 32 unsigned bits: -1 would be looked
        // up as 4294967295.
        if (v >= 0 && v <= UINT32_MAX) meaning = TiffValueName(tag.number, static_cast<uint32_t>(v));
        if (meaning) text += std::string(" (") + meaning + ")";
    }
    for (const auto& [numerator, denominator] : tag.rationals) {
        separate();
        text += std::to_string(numerator) + "/" + std::to_string(denominator);
    }
    // The quotes are added even around an empty text, which therefore shows as "" and not as "no
    // data".
    if (tag.type == KIVT_ASCII) text = "\"" + tag.text + "\"";
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t b : tag.bytes) {
        if (!text.empty()) text += ' ';
        // High half first: the byte 0x3f gives "3f", and a space parts it from the next.
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text.empty() ? "no data" : text;
}
