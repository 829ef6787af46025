// The tag library's contracts, as a host programs against kivtiffn.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../include/kivtiffn.h"
#include "../support/live_counts.h"

namespace {

// A set that is freed at the end of the test unless the test freed it.
class SetHolder {
public:
    // ASSERT macros return from the function and cannot be used in a constructor, so a failure is
    // only recorded here. The destructor skips a set_ that is still 0.
    SetHolder() { EXPECT_EQ(KivtTagSetNew(&set_), 0); }
    // Freeing the set frees the tags in it, so tests with a holder do not release their added
    // tags.
    ~SetHolder() {
        if (set_ != 0) (void)KivtTagSetFree(set_);
    }
    KivtSet get() const { return set_; }
    void Free() {
        EXPECT_EQ(KivtTagSetFree(set_), 0);
        set_ = 0;
    }

private:
    KivtSet set_ = 0;
};

// Makes a tag and hands it to the set, which owns it from then on. The returned handle stays
// usable until the set is freed. Failures are recorded without stopping the test, because a
// function that returns a value cannot use ASSERT.
KivtTag AddNew(KivtSet set, uint32_t number, uint32_t type) {
    KivtTag tag = KivtTagNew(number, type, 0);
    EXPECT_NE(tag, 0u);
    EXPECT_EQ(KivtTagSetAdd(set, tag), 0);
    return tag;
}

// Copies the raw memory of a value, so the bytes come out in the machine's own order, which is
// little-endian on Windows, as the tables below spell them.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Reads count elements from index 0 into a buffer with one guard byte more than they need. The
// elementSize must be the size in bytes of one element as the read type delivers it: three
// rationals of 8 bytes use a buffer of 25, of which 24 are returned.
std::vector<uint8_t> ReadAll(KivtTag tag, uint32_t type, uint32_t count, size_t elementSize) {
    std::vector<uint8_t> out(count * elementSize + 1, 0xCC);
    EXPECT_EQ(KivtTagGetData(tag, 0, type, count, out.data()), 0);
    EXPECT_EQ(out.back(), 0xCC) << "wrote past the elements asked for";
    // Drops the guard byte so that callers can compare the result with the expected bytes
    // directly.
    out.pop_back();
    return out;
}

}  // namespace

// Three elements of every TIFF type come back with their type and bytes.
TEST(TagLibrary, EveryTypeStoresAndReadsBack) {
    const uint8_t bytes[] = {0x01, 0xFE, 0x7F};
    const char ascii[] = {'a', 'b', 0};
    const uint16_t shorts[] = {1, 0xFFFF, 0x1234};
    const uint32_t longs[] = {0, 0xFFFFFFFF, 0x12345678};
    // A rational is a numerator followed by its denominator, so these six numbers are three
    // elements: 300/1, 1/3 and 0xFFFFFFFF/7.
    const uint32_t rationals[] = {300, 1, 1, 3, 0xFFFFFFFF, 7};
    const int8_t sbytes[] = {-128, 0, 127};
    const int16_t sshorts[] = {-32768, -1, 32767};
    const int32_t slongs[] = {INT32_MIN, -1, INT32_MAX};
    const int32_t srationals[] = {-1, 3, 5, -7, INT32_MIN, 1};
    const float floats[] = {-1.5f, 0.0f, 3.25e10f};
    const double doubles[] = {-2.5, 1e-300, 6.02e23};
    struct Case {
        const char* id;
        uint32_t type;
        const void* values;
        size_t elementSize;
    };
    const Case cases[] = {
        {"BYTE", KIVT_BYTE, bytes, 1},          {"ASCII", KIVT_ASCII, ascii, 1},
        {"SHORT", KIVT_SHORT, shorts, 2},       {"LONG", KIVT_LONG, longs, 4},
        {"RATIONAL", KIVT_RATIONAL, rationals, 8}, {"SBYTE", KIVT_SBYTE, sbytes, 1},
        {"UNDEFINED", KIVT_UNDEFINED, bytes, 1}, {"SSHORT", KIVT_SSHORT, sshorts, 2},
        {"SLONG", KIVT_SLONG, slongs, 4},       {"SRATIONAL", KIVT_SRATIONAL, srationals, 8},
        {"FLOAT", KIVT_FLOAT, floats, 4},       {"DOUBLE", KIVT_DOUBLE, doubles, 8},
    };
    SetHolder set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The number differs for each type, so the number check below cannot pass on a tag left
        // from an earlier case.
        KivtTag tag = AddNew(set.get(), 1000 + c.type, c.type);
        ASSERT_EQ(KivtTagPutData(tag, 0, c.type, 3, c.values), 0);
        // The info starts at 99 because its expected value is 0, which an untouched variable would
        // otherwise satisfy.
        uint32_t type = 0, count = 0, number = 0, info = 99;
        EXPECT_EQ(KivtTagGetType(tag, &type), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(KivtTagGetNumber(tag, &number), 0);
        EXPECT_EQ(number, 1000 + c.type);
        EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
        EXPECT_EQ(info, 0u);
        EXPECT_EQ(ReadAll(tag, c.type, 3, c.elementSize), Bytes(c.values, 3 * c.elementSize));
    }
}

// One value put into a tag of each type: what it stores and what it reads as.
TEST(TagLibrary, PutValueAndGetValueByType) {
    struct Case {
        const char* id;
        uint32_t type;
        uint32_t put;
        int32_t getResult;
        uint32_t get;
        std::vector<uint8_t> stored;  // element 0, little-endian
    };
    // For the two floating types the expected bytes come from the compiler's own representation
    // instead of being written out by hand.
    auto f32 = [](float f) { return Bytes(&f, 4); };
    auto f64 = [](double d) { return Bytes(&d, 8); };
    // Narrow types keep the low bits of the value: 70000 is 0x11170, whose low 16 bits are 0x1170,
    // so 4464 is read and 70 11 is stored. Signed types extend the sign to 32 bits on reading, so
    // 0x80 in an SBYTE reads as 0xFFFFFF80. For the signed and FLOAT types 0xFFFFFFFB is minus 5,
    // which is why the float row stores -5.0.
    const Case cases[] = {
        {"byte keeps low bits", KIVT_BYTE, 0x1FF, 0, 0xFF, {0xFF}},
        {"short keeps low bits", KIVT_SHORT, 70000, 0, 4464, {0x70, 0x11}},
        {"long", KIVT_LONG, 0x120000, 0, 0x120000, {0x00, 0x00, 0x12, 0x00}},
        {"sbyte reads sign-extended", KIVT_SBYTE, 0x80, 0, 0xFFFFFF80, {0x80}},
        {"sshort reads sign-extended", KIVT_SSHORT, 0xFFFE, 0, 0xFFFFFFFE, {0xFE, 0xFF}},
        {"slong", KIVT_SLONG, 0xFFFFFFFB, 0, 0xFFFFFFFB, {0xFB, 0xFF, 0xFF, 0xFF}},
        {"rational is value/1", KIVT_RATIONAL, 300, 0, 300, {0x2C, 0x01, 0, 0, 1, 0, 0, 0}},
        {"srational is value/1", KIVT_SRATIONAL, 0xFFFFFFFB, 0, 0xFFFFFFFB,
         {0xFB, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
        {"float from a signed value", KIVT_FLOAT, 0xFFFFFFFB, 0, 0xFFFFFFFB, f32(-5.0f)},
        {"double", KIVT_DOUBLE, 1234, 0, 1234, f64(1234.0)},
        {"ascii has no value", KIVT_ASCII, 1, KIVT_ERR_TYPE, 0, {}},
        {"undefined has no value", KIVT_UNDEFINED, 1, KIVT_ERR_TYPE, 0, {}},
    };
    SetHolder set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case adds another tag numbered 1 to the same set. That is allowed, and the test
        // works on the handle, not on a find by number.
        KivtTag tag = AddNew(set.get(), 1, c.type);
        int32_t put = KivtTagPutValue(tag, c.put);
        // A pattern that matches no expected value, so that an untouched output can be told from a
        // written one.
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(KivtTagGetValue(tag, &value), c.getResult);
        // The rows without a value expect the put to be refused as well as the get, and there is
        // nothing stored to compare.
        if (c.getResult != 0) {
            EXPECT_EQ(put, KIVT_ERR_TYPE);
            EXPECT_EQ(value, 0x5A5A5A5Au) << "output touched on failure";
            continue;
        }
        EXPECT_EQ(put, 0);
        EXPECT_EQ(value, c.get);
        // Putting a value into an empty tag leaves exactly one element.
        uint32_t count = 0;
        EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
        EXPECT_EQ(count, 1u);
        // With a single element, the length of the expected bytes is also the element size.
        EXPECT_EQ(ReadAll(tag, c.type, 1, c.stored.size()), c.stored);
    }
}

// GetValue of stored data that needs arithmetic, or that has none.
TEST(TagLibrary, GetValueOfStoredData) {
    const uint32_t sevenHalves[] = {7, 2};
    const uint32_t zeroDenominator[] = {1, 0};
    const int32_t minusSevenHalves[] = {-7, 2};
    // The quotient is 2147483648, one more than an int32_t holds, and a plain 32-bit signed
    // division of these two is undefined in C++.
    const int32_t overflowing[] = {INT32_MIN, -1};
    const float almostThree = 2.9f;
    const float minusTwoAndHalf = -2.5f;
    const double tooBig = 1e10;
    const double notANumber = std::nan("");
    const double largestUnsigned = 4294967295.0;
    struct Case {
        const char* id;
        uint32_t type;
        const void* data;  // one element, or null for none
        int32_t result;
        uint32_t value;
    };
    // Fractions are cut toward zero: 7/2 gives 3, -7/2 gives -3, returned as 0xFFFFFFFD, and -2.5
    // gives -2, returned as 0xFFFFFFFE. A double is accepted up to 4294967295, while 1e10 and NaN
    // are out of range. The srational overflow is no error: 2147483648 comes back as the bits
    // 0x80000000.
    const Case cases[] = {
        {"rational divides", KIVT_RATIONAL, sevenHalves, 0, 3},
        {"rational with zero denominator", KIVT_RATIONAL, zeroDenominator, KIVT_ERR_RANGE, 0},
        {"srational divides toward zero", KIVT_SRATIONAL, minusSevenHalves, 0, 0xFFFFFFFD},
        {"srational quotient past 32 bits wraps", KIVT_SRATIONAL, overflowing, 0, 0x80000000},
        {"float truncates", KIVT_FLOAT, &almostThree, 0, 2},
        {"negative float truncates toward zero", KIVT_FLOAT, &minusTwoAndHalf, 0, 0xFFFFFFFE},
        {"double beyond 32 bits", KIVT_DOUBLE, &tooBig, KIVT_ERR_RANGE, 0},
        {"double NaN", KIVT_DOUBLE, &notANumber, KIVT_ERR_RANGE, 0},
        {"largest unsigned double", KIVT_DOUBLE, &largestUnsigned, 0, 0xFFFFFFFF},
        {"no data yet", KIVT_LONG, nullptr, KIVT_ERR_NO_VALUE, 0},
    };
    SetHolder set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        KivtTag tag = AddNew(set.get(), 1, c.type);
        // A row without data skips the put, so its tag is still empty when it is read.
        if (c.data != nullptr) {
            ASSERT_EQ(KivtTagPutData(tag, 0, c.type, 1, c.data), 0);
        }
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(KivtTagGetValue(tag, &value), c.result);
        // On failure the pattern must survive, so the value column of a failing row is not looked
        // at.
        EXPECT_EQ(value, c.result == 0 ? c.value : 0x5A5A5A5Au);
    }
}

// Integers convert among the integer types, ASCII and UNDEFINED read as each
// other, and nothing else converts.
TEST(TagLibrary, TypeConversionsOfData) {
    const uint16_t shorts[] = {1, 65535};
    // 70000 is 0x11170, so a SHORT keeps 0x1170, stored as 70 11; 0xFFFFFFFF keeps 0xFFFF.
    const uint32_t bigLongs[] = {70000, 0xFFFFFFFF};
    const int8_t negative[] = {-1, -128};
    const uint8_t text[] = {'h', 'i', 0};
    const uint32_t rational[] = {72, 1};
    struct Case {
        const char* id;
        uint32_t tagType;
        uint32_t putType;
        const void* put;
        int32_t putResult;
        uint32_t getType;
        int32_t getResult;
        std::vector<uint8_t> got;  // two elements of getType (text: three bytes)
    };
    // Data can be converted twice: on the put from putType to the tag's type, and on the get from
    // the tag's type to getType. Widening follows the sign of the source type, so the SBYTE -128
    // becomes 80 FF as SSHORT, while the unsigned SHORT 65535 becomes FF FF 00 00 as LONG. Rows
    // whose put is refused stop before the read, so their read columns are only fillers.
    const Case cases[] = {
        {"short into long", KIVT_LONG, KIVT_SHORT, shorts, 0, KIVT_LONG, 0,
         {1, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
        {"long into short keeps low bits", KIVT_SHORT, KIVT_LONG, bigLongs, 0, KIVT_SHORT, 0,
         {0x70, 0x11, 0xFF, 0xFF}},
        {"sbyte into sshort sign-extends", KIVT_SSHORT, KIVT_SBYTE, negative, 0, KIVT_SSHORT, 0,
         {0xFF, 0xFF, 0x80, 0xFF}},
        {"sbyte read as long sign-extends", KIVT_SBYTE, KIVT_SBYTE, negative, 0, KIVT_LONG, 0,
         {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0xFF, 0xFF, 0xFF}},
        {"short read as byte keeps low bits", KIVT_SHORT, KIVT_SHORT, shorts, 0, KIVT_BYTE, 0,
         {1, 0xFF}},
        {"undefined into ascii", KIVT_ASCII, KIVT_UNDEFINED, text, 0, KIVT_ASCII, 0, {'h', 'i', 0}},
        {"ascii read as undefined", KIVT_ASCII, KIVT_ASCII, text, 0, KIVT_UNDEFINED, 0,
         {'h', 'i', 0}},
        {"rational into long refused", KIVT_LONG, KIVT_RATIONAL, rational, KIVT_ERR_TYPE, 0, 0, {}},
        {"rational read as long refused", KIVT_RATIONAL, KIVT_RATIONAL, rational, 0, KIVT_LONG,
         KIVT_ERR_TYPE, {}},
        {"byte into ascii refused", KIVT_ASCII, KIVT_BYTE, text, KIVT_ERR_TYPE, 0, 0, {}},
        {"long into float refused", KIVT_FLOAT, KIVT_LONG, shorts, KIVT_ERR_TYPE, 0, 0, {}},
        {"unknown type refused", KIVT_LONG, 13, shorts, KIVT_ERR_TYPE, 0, 0, {}},
        {"unknown read type refused", KIVT_LONG, KIVT_SHORT, shorts, 0, 0, KIVT_ERR_TYPE, {}},
    };
    SetHolder set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        KivtTag tag = AddNew(set.get(), 1, c.tagType);
        // Text rows move three elements, the terminator included; the others move two.
        uint32_t n = c.tagType == KIVT_ASCII ? 3 : 2;
        EXPECT_EQ(KivtTagPutData(tag, 0, c.putType, n, c.put), c.putResult);
        // A refused put must leave the new tag empty, and the count starts at 9 so that the 0 has
        // to be written.
        if (c.putResult != 0) {
            uint32_t count = 9;
            EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
            EXPECT_EQ(count, 0u) << "a refused put stored something";
            continue;
        }
        // Sixteen bytes exceed the longest expected result, two LONGs of 4 bytes, and show on a
        // refused read whether anything was written.
        std::vector<uint8_t> got(16, 0xCC);
        EXPECT_EQ(KivtTagGetData(tag, 0, c.getType, n, got.data()), c.getResult);
        if (c.getResult != 0) {
            EXPECT_EQ(got, std::vector<uint8_t>(16, 0xCC)) << "buffer touched on failure";
            continue;
        }
        // Cuts off the filler behind the result, so two LONGs compare 8 of the 16 bytes.
        got.resize(c.got.size());
        EXPECT_EQ(got, c.got);
    }
}

// PutData writes at an index within or at the end of the data; GetData
// reads any run inside it.
TEST(TagLibrary, DataIndexAndCount) {
    SetHolder set;
    KivtTag tag = AddNew(set.get(), 1, KIVT_SHORT);
    const uint16_t first[] = {10, 20, 30};
    const uint16_t middle[] = {21};
    const uint16_t appended[] = {40, 50};
    // The puts build on each other: 10 20 30 becomes 10 21 30, then the put at index 3, right at
    // the end, extends it to 10 21 30 40 50. Index 6 is refused because element 5 would be left
    // without a value.
    ASSERT_EQ(KivtTagPutData(tag, 0, KIVT_SHORT, 3, first), 0);
    EXPECT_EQ(KivtTagPutData(tag, 1, KIVT_SHORT, 1, middle), 0);
    EXPECT_EQ(KivtTagPutData(tag, 3, KIVT_SHORT, 2, appended), 0);
    EXPECT_EQ(KivtTagPutData(tag, 6, KIVT_SHORT, 1, middle), KIVT_ERR_RANGE) << "gap after the data";
    EXPECT_EQ(KivtTagPutData(tag, 0, KIVT_SHORT, 1, nullptr), KIVT_ERR_ARGUMENT);
    // A null pointer is accepted only because the count is 0; the put just before, with count 1,
    // is refused for it.
    EXPECT_EQ(KivtTagPutData(tag, 5, KIVT_SHORT, 0, nullptr), 0) << "nothing to put";

    struct Read {
        const char* id;
        uint32_t index;
        uint32_t count;
        int32_t result;
        std::vector<uint16_t> values;
    };
    // The index may equal the count of 5 when nothing is read, but index 6 is refused even then.
    // In the last row 1 + 0xFFFFFFFF is 0 in 32 bits, so a range check that simply added the two
    // would let the read through.
    const Read reads[] = {
        {"whole", 0, 5, 0, {10, 21, 30, 40, 50}},
        {"inner run", 2, 2, 0, {30, 40}},
        {"last", 4, 1, 0, {50}},
        {"nothing at the end", 5, 0, 0, {}},
        {"one past the end", 4, 2, KIVT_ERR_RANGE, {}},
        {"start beyond the end", 6, 0, KIVT_ERR_RANGE, {}},
        {"count wrapping 32 bits", 1, 0xFFFFFFFF, KIVT_ERR_RANGE, {}},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.id);
        // There is room for more than the five stored elements, and the fill shows whether a
        // refused read wrote anything.
        std::vector<uint16_t> got(8, 0xCCCC);
        EXPECT_EQ(KivtTagGetData(tag, r.index, KIVT_SHORT, r.count, got.data()), r.result);
        if (r.result == 0) {
            got.resize(r.values.size());
            EXPECT_EQ(got, r.values);
        } else {
            EXPECT_EQ(got, std::vector<uint16_t>(8, 0xCCCC));
        }
    }
    uint16_t one;
    // A tag without any data answers with KIVT_ERR_NO_VALUE, not with the range error that a read
    // past existing data gets.
    KivtTag empty = AddNew(set.get(), 2, KIVT_SHORT);
    EXPECT_EQ(KivtTagGetData(empty, 0, KIVT_SHORT, 1, &one), KIVT_ERR_NO_VALUE);
    EXPECT_EQ(KivtTagGetData(tag, 0, KIVT_SHORT, 1, nullptr), KIVT_ERR_ARGUMENT);
}

// Narrow text counts bytes; UTF-16 text sets bit 0x10, counts bytes for
// GetCount, units for KivtTagUnicodeGetCount and for reads as UNDEFINED.
TEST(TagLibrary, NarrowAndUtf16Text) {
    SetHolder set;
    KivtTag tag = AddNew(set.get(), 4104, KIVT_ASCII);
    uint32_t info = 0, count = 0, units = 0;

    // The z is no hex digit, so it ends the escape: the text is the bytes 61 E9 7A and a
    // terminator, 4 in all.
    ASSERT_EQ(KivtTagPutText(tag, "a\xE9z"), 0);
    EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
    EXPECT_EQ(info & KIVT_INFO_UTF16, 0u);
    EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(KivtTagUnicodeGetCount(tag, &units), 0);
    EXPECT_EQ(units, 4u);
    EXPECT_EQ(ReadAll(tag, KIVT_ASCII, 4, 1), Bytes("a\xE9z", 4));

    const wchar_t name[] = L"Z\u00FCrich\u20AC";  // 8 units with the terminator
    ASSERT_EQ(KivtTagPutTextW(tag, name), 0);
    EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
    EXPECT_EQ(info & KIVT_INFO_UTF16, static_cast<uint32_t>(KIVT_INFO_UTF16));
    EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
    // On Windows a wchar_t has 2 bytes, so the 8 units make a count of 16, while
    // KivtTagUnicodeGetCount answers 8.
    EXPECT_EQ(count, sizeof name);
    EXPECT_EQ(KivtTagUnicodeGetCount(tag, &units), 0);
    EXPECT_EQ(units, 8u);
    // For UTF-16 text an UNDEFINED element is one unit, hence count 8 with element size 2. The
    // ASCII read below takes the same memory as 16 elements of 1 byte.
    EXPECT_EQ(ReadAll(tag, KIVT_UNDEFINED, 8, 2), Bytes(name, sizeof name));
    EXPECT_EQ(ReadAll(tag, KIVT_ASCII, sizeof name, 1), Bytes(name, sizeof name)) << "ASCII reads bytes";
    // Only two units are read into it, and the zeroed third one ends the string for the
    // comparison.
    wchar_t part[3] = {};
    EXPECT_EQ(KivtTagGetData(tag, 1, KIVT_UNDEFINED, 2, part), 0);
    EXPECT_EQ(std::wstring(part), L"\u00FCr");
    // Index and count are both in units here: 1 + 8 is 9, one more than the text has.
    EXPECT_EQ(KivtTagGetData(tag, 1, KIVT_UNDEFINED, 8, part), KIVT_ERR_RANGE);

    // An empty text still stores its terminator, which is why the count below is 1 and not 0.
    ASSERT_EQ(KivtTagPutText(tag, ""), 0);
    EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
    EXPECT_EQ(info & KIVT_INFO_UTF16, 0u) << "narrow text clears the bit";
    EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
    EXPECT_EQ(count, 1u);

    EXPECT_EQ(KivtTagPutText(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagPutTextW(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
    EXPECT_EQ(count, 1u) << "a refused text changed the tag";
}

// Text stored in a tag of another type reads as text until a value or data
// of the tag's own type replaces it.
TEST(TagLibrary, TextInATagOfAnotherType) {
    SetHolder set;
    KivtTag tag = AddNew(set.get(), 2311, KIVT_LONG);
    uint32_t value = 0, type = 0, count = 0, info = 0, units = 0;
    // The tag keeps its type LONG while it holds text, so the type alone does not tell what is
    // stored. The count of 3 units below is the two letters and the terminator.
    ASSERT_EQ(KivtTagPutTextW(tag, L"ab"), 0);
    EXPECT_EQ(KivtTagGetType(tag, &type), 0);
    EXPECT_EQ(type, static_cast<uint32_t>(KIVT_LONG));
    EXPECT_EQ(KivtTagGetValue(tag, &value), KIVT_ERR_TYPE);
    EXPECT_EQ(KivtTagUnicodeGetCount(tag, &units), 0);
    EXPECT_EQ(units, 3u);

    const uint32_t longs[] = {7};
    // Index 1 lies inside the stored text, yet it is refused: numbers replace text as a whole, so
    // they must start at index 0.
    EXPECT_EQ(KivtTagPutData(tag, 1, KIVT_LONG, 1, longs), KIVT_ERR_RANGE) << "text is not extended";
    ASSERT_EQ(KivtTagPutData(tag, 0, KIVT_LONG, 1, longs), 0);
    EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(KivtTagGetValue(tag, &value), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
    EXPECT_EQ(info, 0u);
    EXPECT_EQ(KivtTagUnicodeGetCount(tag, &units), KIVT_ERR_TYPE) << "no text any more";

    // Second round, with narrow text replaced by a single value instead of data. PutValue needs no
    // index and succeeds at once.
    ASSERT_EQ(KivtTagPutText(tag, "x"), 0);
    ASSERT_EQ(KivtTagPutValue(tag, 0x10002), 0);
    EXPECT_EQ(KivtTagGetValue(tag, &value), 0);
    EXPECT_EQ(value, 0x10002u);
}

// Only the hidden bit is the caller's; it changes nothing the library hands out.
TEST(TagLibrary, HiddenBit) {
    SetHolder set;
    KivtTag tag = AddNew(set.get(), 273, KIVT_ASCII);
    // Storing UTF-16 text first turns the text bit on, so each step can show that changing the
    // hidden bit leaves it alone.
    ASSERT_EQ(KivtTagPutTextW(tag, L"x"), 0);
    uint32_t info = 0;
    struct Step {
        const char* id;
        uint32_t bits;
        uint32_t on;
        int32_t result;
        uint32_t info;
    };
    // Each step starts from the state the one before left, so their order matters. Any nonzero
    // value of on sets the bit, as the 7 shows. A mask that holds a bit other than the hidden one
    // is refused as a whole, even when the hidden bit is in it too.
    const Step steps[] = {
        {"set hidden", KIVT_INFO_HIDDEN, 1, 0, KIVT_INFO_HIDDEN | KIVT_INFO_UTF16},
        {"set again", KIVT_INFO_HIDDEN, 7, 0, KIVT_INFO_HIDDEN | KIVT_INFO_UTF16},
        {"text bit is not the caller's", KIVT_INFO_UTF16, 0, KIVT_ERR_ARGUMENT,
         KIVT_INFO_HIDDEN | KIVT_INFO_UTF16},
        {"other bits refused", KIVT_INFO_HIDDEN | 0x100, 1, KIVT_ERR_ARGUMENT,
         KIVT_INFO_HIDDEN | KIVT_INFO_UTF16},
        {"clear hidden", KIVT_INFO_HIDDEN, 0, 0, KIVT_INFO_UTF16},
        {"set hidden for the reads below", KIVT_INFO_HIDDEN, 1, 0, KIVT_INFO_HIDDEN | KIVT_INFO_UTF16},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(KivtTagSetInfo(tag, s.bits, s.on), s.result);
        EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
        EXPECT_EQ(info, s.info);
    }
    // Room for the x and its terminator, read as two units although the hidden bit is set.
    wchar_t text[2] = {};
    EXPECT_EQ(KivtTagGetData(tag, 0, KIVT_UNDEFINED, 2, text), 0);
    EXPECT_EQ(std::wstring(text), L"x");
    ASSERT_EQ(KivtTagPutText(tag, "y"), 0);
    EXPECT_EQ(KivtTagGetInfo(tag, &info), 0);
    EXPECT_EQ(info, static_cast<uint32_t>(KIVT_INFO_HIDDEN)) << "new text keeps the hidden bit";
}

// A set hands out its tags in the order of adding and finds the first of a number.
TEST(TagLibrary, Enumeration) {
    SetHolder set;
    // Starts at 99 so that the 0 expected from the empty set must have been written.
    uint32_t count = 99;
    EXPECT_EQ(KivtTagSetCount(set.get(), &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(KivtTagSetItem(set.get(), 0), 0u);
    EXPECT_EQ(KivtTagSetFind(set.get(), 256), 0u);

    // 256 appears twice to show which one a find returns. 0 and 0xFFFFFFFF are ordinary tag
    // numbers, not markers for a missing tag: a find reports that with handle 0.
    const uint32_t numbers[] = {256, 257, 256, 0, 0xFFFFFFFF};
    std::vector<KivtTag> added;
    for (uint32_t n : numbers) added.push_back(AddNew(set.get(), n, KIVT_LONG));
    EXPECT_EQ(KivtTagSetCount(set.get(), &count), 0);
    EXPECT_EQ(count, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(KivtTagSetItem(set.get(), i), added[i]) << "item " << i;
        uint32_t number = 1;
        EXPECT_EQ(KivtTagGetNumber(added[i], &number), 0);
        EXPECT_EQ(number, numbers[i]);
    }
    // One past the last item gives handle 0, which is also how a caller can tell the end of an
    // enumeration.
    EXPECT_EQ(KivtTagSetItem(set.get(), 5), 0u);
    EXPECT_EQ(KivtTagSetFind(set.get(), 256), added[0]) << "the first of two";
    EXPECT_EQ(KivtTagSetFind(set.get(), 0), added[3]);
    EXPECT_EQ(KivtTagSetFind(set.get(), 0xFFFFFFFF), added[4]);
    EXPECT_EQ(KivtTagSetFind(set.get(), 258), 0u);

    // The first set holds a tag 257, so a find across sets would return it here.
    SetHolder other;
    EXPECT_EQ(KivtTagSetFind(other.get(), 257), 0u) << "sets do not share tags";
}

// Every operation refuses every kind of bad handle with a negative code (or
// handle 0) and touches no output.
TEST(TagLibrary, BadHandlesAreRefused) {
    // The live set and tag stand for what a bad handle must not reach. The second set is freed
    // together with its tag, so both of those handles are stale by the time the table is built.
    KivtSet liveSet = 0, freedSet = 0;
    ASSERT_EQ(KivtTagSetNew(&liveSet), 0);
    KivtTag liveTag = AddNew(liveSet, 5, KIVT_LONG);
    ASSERT_EQ(KivtTagSetNew(&freedSet), 0);
    KivtTag freedTag = AddNew(freedSet, 5, KIVT_LONG);
    ASSERT_EQ(KivtTagSetFree(freedSet), 0);
    // New objects may take the freed slots: the old handles must still fail.
    KivtSet reusedSet = 0;
    ASSERT_EQ(KivtTagSetNew(&reusedSet), 0);
    KivtTag reusedTag = AddNew(reusedSet, 5, KIVT_LONG);

    struct Bad {
        const char* id;
        KivtSet set;
        KivtTag tag;
    };
    // The last row swaps two live handles, a tag given as a set and a set given as a tag. Being
    // alive is therefore not enough: the library must also check the kind.
    const Bad bads[] = {
        {"null", 0, 0},
        {"freed", freedSet, freedTag},
        {"made up", 0x00012345, 0x7FFFFFFF},
        {"all bits", 0xFFFFFFFF, 0xFFFFFFFF},
        {"of the other kind", liveTag, liveSet},
    };
    struct Op {
        const char* name;
        // A std::function can hold the lambdas that capture something, such as handle or liveSet,
        // beside those that capture nothing.
        std::function<int32_t(KivtSet, KivtTag, uint32_t*)> call;  // result; 0 handles count as -1
    };
    // Handles are unsigned and report failure as 0. Mapping 0 to -1 lets one check for a negative
    // result serve all operations.
    auto handle = [](uint32_t h) { return h == 0 ? -1 : 0; };
    const Op ops[] = {
        {"SetFree", [](KivtSet s, KivtTag, uint32_t*) { return KivtTagSetFree(s); }},
        {"SetCount", [](KivtSet s, KivtTag, uint32_t* out) { return KivtTagSetCount(s, out); }},
        {"SetItem", [&](KivtSet s, KivtTag, uint32_t*) { return handle(KivtTagSetItem(s, 0)); }},
        {"SetFind", [&](KivtSet s, KivtTag, uint32_t*) { return handle(KivtTagSetFind(s, 5)); }},
        {"GetNumber", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagGetNumber(t, out); }},
        {"GetType", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagGetType(t, out); }},
        {"GetInfo", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagGetInfo(t, out); }},
        {"SetInfo", [](KivtSet, KivtTag t, uint32_t*) { return KivtTagSetInfo(t, KIVT_INFO_HIDDEN, 1); }},
        {"GetCount", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagGetCount(t, out); }},
        {"GetValue", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagGetValue(t, out); }},
        {"PutValue", [](KivtSet, KivtTag t, uint32_t*) { return KivtTagPutValue(t, 1); }},
        {"GetData", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagGetData(t, 0, KIVT_LONG, 1, out); }},
        {"PutData", [](KivtSet, KivtTag t, uint32_t*) {
             // The data is valid, so that only the handle can be the reason for the refusal.
             const uint32_t one = 1;
             return KivtTagPutData(t, 0, KIVT_LONG, 1, &one);
         }},
        {"PutText", [](KivtSet, KivtTag t, uint32_t*) { return KivtTagPutText(t, "x"); }},
        {"PutTextW", [](KivtSet, KivtTag t, uint32_t*) { return KivtTagPutTextW(t, L"x"); }},
        {"UnicodeGetCount", [](KivtSet, KivtTag t, uint32_t* out) { return KivtTagUnicodeGetCount(t, out); }},
        {"SetAdd bad set", [](KivtSet s, KivtTag, uint32_t*) {
             // The new tag's handle is not kept, so nothing here could free it afterwards. The
             // refused add has to, and the live counts below check it.
             return KivtTagSetAdd(s, KivtTagNew(9, KIVT_LONG, 0));
         }},
        {"SetAdd bad tag", [&](KivtSet, KivtTag t, uint32_t*) { return KivtTagSetAdd(liveSet, t); }},
    };
    // Taken after all the setup, so that the calls of the table must leave the counts exactly as
    // they are.
    LiveCounts before = LiveNow();
    for (const Bad& b : bads) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(b.id) + " / " + op.name);
            uint32_t out = 0x5A5A5A5A;
            // Only the sign is checked, because the handle operations have no error code of their
            // own to compare.
            EXPECT_LT(op.call(b.set, b.tag, &out), 0);
            EXPECT_EQ(out, 0x5A5A5A5Au);
        }
    }
    LiveCounts after = LiveNow();
    EXPECT_EQ(after.sets, before.sets);
    EXPECT_EQ(after.tags, before.tags) << "a refused add left its new tag behind";

    uint32_t count = 0, value = 0;
    EXPECT_EQ(KivtTagSetCount(liveSet, &count), 0);
    EXPECT_EQ(count, 1u) << "a bad tag reached the live set";
    // The table includes puts of values, data and text, and none of them may have ended up in this
    // tag, which never got a value.
    EXPECT_EQ(KivtTagGetValue(liveTag, &value), KIVT_ERR_NO_VALUE) << "the live tag was changed";
    EXPECT_EQ(KivtTagSetFree(liveSet), 0);
    EXPECT_EQ(KivtTagSetFree(reusedSet), 0);
    // The tag went with its set, so its handle is refused now as well.
    EXPECT_EQ(KivtTagGetNumber(reusedTag, &value), KIVT_ERR_HANDLE);
}

// Null output addresses and malformed new tags.
TEST(TagLibrary, NullOutputsAndMalformedTags) {
    EXPECT_EQ(KivtTagSetNew(nullptr), KIVT_ERR_ARGUMENT);
    SetHolder set;
    KivtTag tag = AddNew(set.get(), 1, KIVT_LONG);
    // With a value stored, the GetValue below can be refused only for its null output, not because
    // the tag is empty.
    ASSERT_EQ(KivtTagPutValue(tag, 3), 0);
    EXPECT_EQ(KivtTagSetCount(set.get(), nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagGetNumber(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagGetType(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagGetInfo(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagGetCount(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagGetValue(tag, nullptr), KIVT_ERR_ARGUMENT);
    EXPECT_EQ(KivtTagUnicodeGetCount(tag, nullptr), KIVT_ERR_ARGUMENT);

    LiveCounts before = LiveNow();
    // Type 0 and type 13 lie on either side of the TIFF types 1 to 12. KivtTagNew returns a
    // handle, so a refusal shows as 0 without a code, and the tag count below shows that no tag
    // stayed behind.
    EXPECT_EQ(KivtTagNew(1, 0, 0), 0u);
    EXPECT_EQ(KivtTagNew(1, 13, 0), 0u);
    EXPECT_EQ(KivtTagNew(1, KIVT_LONG, 1), 0u) << "reserved must be 0";
    LiveCounts after = LiveNow();
    EXPECT_EQ(after.tags, before.tags);
}

// Live counts follow sets and tags; adding consumes a free-standing tag
// even when the add fails; a tag belongs to one set only.
TEST(TagLibrary, OwnershipAndLiveCounts) {
    // All counts are compared with this start, so objects that were already alive do not matter.
    LiveCounts start = LiveNow();
    KivtSet a = 0, b = 0;
    ASSERT_EQ(KivtTagSetNew(&a), 0);
    ASSERT_EQ(KivtTagSetNew(&b), 0);
    KivtTag t1 = AddNew(a, 1, KIVT_LONG);
    AddNew(a, 2, KIVT_SHORT);
    // A tag that is in no set yet is counted too, which makes three tags with the two in a.
    KivtTag loose = KivtTagNew(3, KIVT_LONG, 0);
    LiveCounts now = LiveNow();
    EXPECT_EQ(now.sets, start.sets + 2);
    EXPECT_EQ(now.tags, start.tags + 3);

    // Adding a tag that already has a set fails without consuming it, unlike the free-standing tag
    // further down. Otherwise a would hold a handle to a freed tag.
    EXPECT_EQ(KivtTagSetAdd(b, t1), KIVT_ERR_ARGUMENT) << "already in a set";
    EXPECT_EQ(KivtTagSetFind(a, 1), t1) << "a refused move left it where it was";
    EXPECT_EQ(KivtTagSetFind(b, 1), 0u);

    EXPECT_EQ(KivtTagSetAdd(0, loose), KIVT_ERR_HANDLE);
    uint32_t number = 0;
    EXPECT_EQ(KivtTagGetNumber(loose, &number), KIVT_ERR_HANDLE) << "a failed add consumes the tag";
    // The two tags in a remain; the loose one is gone.
    EXPECT_EQ(LiveNow().tags, start.tags + 2);

    ASSERT_EQ(KivtTagSetFree(a), 0);
    EXPECT_EQ(KivtTagGetNumber(t1, &number), KIVT_ERR_HANDLE) << "freed with its set";
    // The second free gets an error code, so a stale set handle is recognised and not followed.
    EXPECT_EQ(KivtTagSetFree(a), KIVT_ERR_HANDLE) << "freed twice";
    ASSERT_EQ(KivtTagSetFree(b), 0);
    now = LiveNow();
    EXPECT_EQ(now.sets, start.sets);
    EXPECT_EQ(now.tags, start.tags);
    // Both outputs may be null: the call then just succeeds, unlike the getters above, which
    // refuse a null output.
    EXPECT_EQ(KivtLiveCounts(nullptr, nullptr), 0);
}

// Several threads building and freeing sets at once share one library.
TEST(TagLibrary, ThreadsShareTheLibrary) {
    LiveCounts start = LiveNow();
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run. The vector is captured by reference and outlives them because of the joins.
        threads.emplace_back([t, &failures] {
            for (uint32_t i = 0; i < 2000; ++i) {
                KivtSet set = 0;
                // Without a set the rest of the round would only repeat the same failure, so it is
                // skipped.
                if (KivtTagSetNew(&set) != 0) { ++failures[t]; continue; }
                for (uint32_t n = 0; n < 4; ++n) {
                    KivtTag tag = KivtTagNew(n, KIVT_LONG, 0);
                    // When the add fails the put is not tried, so one bad tag counts as one
                    // failure. The values differ in each round and tag, from 0 up to 1999 * 4 + 3
                    // = 7999.
                    if (KivtTagSetAdd(set, tag) != 0 || KivtTagPutValue(tag, i * 4 + n) != 0) ++failures[t];
                }
                uint32_t value = 0;
                // Looks the last tag up by number instead of using its handle, so the find is
                // exercised as well. In round 10 the value must be 43.
                if (KivtTagGetValue(KivtTagSetFind(set, 3), &value) != 0 || value != i * 4 + 3) ++failures[t];
                if (KivtTagSetFree(set) != 0) ++failures[t];
            }
        });
    }
    // Every thread must be joined before the vector goes out of scope, since destroying a joinable
    // std::thread ends the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    LiveCounts end = LiveNow();
    // The four threads made 8000 sets with 32000 tags between them, and with all of them freed
    // both counts must be back at the start.
    EXPECT_EQ(end.sets, start.sets);
    EXPECT_EQ(end.tags, start.tags);
}
