// The header rules as document open applies them, the resolution rules,
// and the texts that name rules and result codes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "../../format/bih.h"
#include "../../driver/resolution.h"
#include "../../hosting/result_codes.h"
#include "document_fixture.h"

namespace {

using doctest::HeaderFields;

// One row of the header table. A row says just what it changes in a header that passes, so a
// broken rule comes from `change` alone; the row "valid", whose change does nothing, proves that
// starting point.
struct RuleCase {
    const char* id;
    std::function<void(HeaderFields&)> change;  // applied to a valid A4 fax header
    BihRule rule;                               // first rule broken, or Accepted
};

// The 16 bytes that begin a Windows icon file with one 32 by 32 image in 16
// colours, read as a header.
void MakeIcon(HeaderFields& h) {
    // In file order these fields give the bytes 00 00 01 00, 01 00 20 20, 10 00 00 00 and 00 00 E8
    // 02, since the 32-bit fields are stored big-endian. The last four header bytes are left as
    // they were, so that a row can vary them after this call.
    h.dl = 0, h.d = 0, h.p = 1, h.fill = 0;
    h.xd = 0x01002020, h.yd = 0x10000000, h.l0 = 0x0000E802;
}

// Rows that break two rules at once pin the order of the checks: DL against D, then the layer
// limit, then fill, planes and width, with MY after width. With DL 8 and D 7 both layer rules are
// broken and LayersOrder must be the one reported. The icon rows that move one field by a single
// step must be accepted again, so the icon rule has to compare exact values and not ranges.
const RuleCase kRuleCases[] = {
    {"valid", [](HeaderFields&) {}, BihRule::Accepted},
    {"d6", [](HeaderFields& h) { h.d = 6; }, BihRule::Accepted},
    {"d7", [](HeaderFields& h) { h.d = 7; }, BihRule::TooManyLayers},
    {"dl_equals_d", [](HeaderFields& h) { h.dl = 3, h.d = 3; }, BihRule::Accepted},
    {"dl_above_d", [](HeaderFields& h) { h.dl = 4, h.d = 3; }, BihRule::LayersOrder},
    {"dl_above_d7_reports_order_first", [](HeaderFields& h) { h.dl = 8, h.d = 7; }, BihRule::LayersOrder},
    {"d7_fill_reports_layers_first", [](HeaderFields& h) { h.d = 7, h.fill = 1; }, BihRule::TooManyLayers},
    {"p1", [](HeaderFields& h) { h.p = 1; }, BihRule::Accepted},
    {"p8", [](HeaderFields& h) { h.p = 8; }, BihRule::Accepted},
    {"p0", [](HeaderFields& h) { h.p = 0; }, BihRule::NoPlanes},
    {"p9", [](HeaderFields& h) { h.p = 9; }, BihRule::TooManyPlanes},
    {"p255_fill_reports_fill_first", [](HeaderFields& h) { h.p = 255, h.fill = 1; }, BihRule::FillNotZero},
    {"fill1", [](HeaderFields& h) { h.fill = 1; }, BihRule::FillNotZero},
    {"fill128", [](HeaderFields& h) { h.fill = 0x80; }, BihRule::FillNotZero},
    {"xd16", [](HeaderFields& h) { h.xd = 16; }, BihRule::Accepted},
    {"xd15", [](HeaderFields& h) { h.xd = 15; }, BihRule::TooNarrow},
    {"xd0_p0_reports_planes_first", [](HeaderFields& h) { h.xd = 0, h.p = 0; }, BihRule::NoPlanes},
    // Read big-endian: as little-endian these bytes would be 15 and refused.
    {"xd_big_endian", [](HeaderFields& h) { h.xd = 0x0F000000; }, BihRule::Accepted},
    {"l0_equals_yd", [](HeaderFields& h) { h.l0 = h.yd; }, BihRule::Accepted},
    {"l0_above_yd", [](HeaderFields& h) { h.l0 = h.yd + 1; }, BihRule::StripeTooLong},
    // Unsigned and big-endian: YD 0x00010000 holds L0 0x00000100, while the
    // little-endian readings (0x100 and 0x10000) would refuse it.
    {"yd_l0_big_endian", [](HeaderFields& h) { h.yd = 0x00010000, h.l0 = 0x00000100; }, BihRule::Accepted},
    // Unsigned: taken as signed, these would pass.
    {"l0_unsigned", [](HeaderFields& h) { h.yd = 0x7FFFFFFF, h.l0 = 0x80000000; }, BihRule::StripeTooLong},
    {"xd_unsigned", [](HeaderFields& h) { h.xd = 0x80000000; }, BihRule::Accepted},
    {"my1", [](HeaderFields& h) { h.my = 1; }, BihRule::MyNotZero},
    {"my255_narrow_reports_width_first", [](HeaderFields& h) { h.my = 255, h.xd = 1; }, BihRule::TooNarrow},
    {"mx_order_options_any", [](HeaderFields& h) { h.mx = 0xFF, h.order = 0xFF, h.options = 0xFF; },
     BihRule::Accepted},
    {"mx_order_options_zero", [](HeaderFields& h) { h.mx = 0, h.order = 0, h.options = 0; },
     BihRule::Accepted},
    {"icon_tail_zero", [](HeaderFields& h) { MakeIcon(h), h.mx = 0, h.order = 0, h.options = 0; },
     BihRule::IconHeader},
    {"icon_tail_any", [](HeaderFields& h) { MakeIcon(h), h.mx = 0xFF, h.order = 0x28, h.options = 0x01; },
     BihRule::IconHeader},
    {"icon_byte17_set", [](HeaderFields& h) { MakeIcon(h), h.my = 1; }, BihRule::MyNotZero},
    {"icon_wider_by_one", [](HeaderFields& h) { MakeIcon(h), h.xd += 1; }, BihRule::Accepted},
    {"icon_longer_by_one", [](HeaderFields& h) { MakeIcon(h), h.yd += 1; }, BihRule::Accepted},
    {"icon_other_stripe", [](HeaderFields& h) { MakeIcon(h), h.l0 -= 1; }, BihRule::Accepted},
    {"icon_two_planes", [](HeaderFields& h) { MakeIcon(h), h.p = 2; }, BihRule::Accepted},
    {"icon_one_layer", [](HeaderFields& h) { MakeIcon(h), h.d = 1; }, BihRule::Accepted},
};

// Supplies the driver instance and `io`, the stream functions that hold the file in memory and
// record the calls made to them.
class HeaderRules : public doctest::RecordedDocument {};

// Takes a row through the rules twice: directly with DecodeBih and CheckBih, then with
// ZorAZUZDocOpen on the same bytes. The second half catches an open that skips a rule the checker
// knows.
TEST_F(HeaderRules, EachRuleAcceptsItsBoundaryAndRefusesBeyond) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.id);
        HeaderFields fields;
        c.change(fields);
        // 20 header bytes and 30 bytes of data make the 50 that fileSize must show after the open.
        std::vector<uint8_t> file = doctest::Document(fields, 30);

        uint8_t header[BIH_SIZE];
        std::memcpy(header, file.data(), BIH_SIZE);
        // The rules are applied to what is decoded from the bytes, not to `fields`, so a wrong
        // byte order in DecodeBih already fails here and not just in the open.
        Bih decoded = DecodeBih(header);
        EXPECT_EQ(c.rule, CheckBih(decoded)) << BihRuleText(CheckBih(decoded));

        Renew();
        // A marker that tells an untouched lastError from a cleared one: a successful open must
        // leave 1234 in place, a refusal must replace it.
        instance->lastError = 1234;
        io.file = file;
        int32_t result = ZorAZUZDocOpen(instance);
        if (c.rule == BihRule::Accepted) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(1234, instance->lastError);
            // The open has read 20 bytes by now, but the document has to start at offset 0 again,
            // because the header is part of what a page delivers.
            EXPECT_EQ(0, instance->position);
            EXPECT_EQ(50, instance->fileSize);
            EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
            EXPECT_EQ(fields.xd, instance->bih.xd);
            EXPECT_EQ(fields.yd, instance->bih.yd);
            EXPECT_EQ(fields.l0, instance->bih.l0);
            EXPECT_EQ(0x120000, doctest::TagValue(ZorAZUZDocTags(instance), TAG_FORMAT_ID));
        } else {
            // The open gives one code for whichever rule was broken. That is why the rule itself
            // is compared through CheckBih above.
            EXPECT_EQ(ERR_UNSUPPORTED_DOCUMENT, result);
            EXPECT_EQ(ERR_UNSUPPORTED_DOCUMENT, instance->lastError);
            // A refused document keeps its stream until it is closed.
            EXPECT_EQ(io.handle, instance->stream);
            EXPECT_EQ(1, io.openStreams);
        }
        // Closing has to succeed after a refusal too, as it is what releases the stream and sets
        // the handle back to -1.
        ASSERT_EQ(0, ZorAZUZDocClose(instance));
        EXPECT_EQ(0, io.openStreams);
        EXPECT_EQ(-1, instance->stream);
    }
}

struct SizeCase {
    const char* id;
    size_t size;           // bytes of a valid document kept in the file
    bool endSeekFails;     // the seek to the end gives -1
    int32_t result;        // of ZorAZUZDocOpen
    const char* calls;     // the stream calls after Open
};

// The limit is the 20-byte header. At 19 bytes the size alone refuses the file and no Read
// appears; at 20 a header without data is accepted. Size 0 stops after the first seek, without
// going back to the start. When the end seek fails, 19 bytes get past the size check and the Read
// comes up short, hence ERR_SHORT_READ in place of ERR_UNSUPPORTED_DOCUMENT.
const SizeCase kSizeCases[] = {
    {"empty", 0, false, ERR_UNSUPPORTED_DOCUMENT, "Seek(0,2)"},
    {"19_bytes", 19, false, ERR_UNSUPPORTED_DOCUMENT, "Seek(0,2) Seek(0,0)"},
    {"20_bytes", 20, false, 0, "Seek(0,2) Seek(0,0) Read(20) Seek(0,0)"},
    {"21_bytes", 21, false, 0, "Seek(0,2) Seek(0,0) Read(20) Seek(0,0)"},
    // A size that cannot be learnt is no reason to refuse: taken unsigned it
    // is large, and the header read and the rules decide.
    {"end_unknown_valid", 40, true, 0, "Seek(0,2) Seek(0,0) Read(20) Seek(0,0)"},
    {"end_unknown_19_bytes", 19, true, ERR_SHORT_READ, "Seek(0,2) Seek(0,0) Read(20)"},
};

// The whole call sequence is compared, not just the result, because a refusal after a needless
// Read would return the same code.
TEST_F(HeaderRules, FileSizeDecidesBeforeTheHeaderIsRead) {
    std::vector<uint8_t> valid = doctest::Document(HeaderFields{}, 30);
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.id);
        Renew();
        // `valid` holds 50 bytes, so a size in the table must not exceed 50, or the end iterator
        // would pass the end of the vector.
        io.file.assign(valid.begin(), valid.begin() + c.size);
        // The first Seek is the one to the end. Failing that one alone leaves the Seek(0,0) calls
        // after it working.
        if (c.endSeekFails) io.FailCall(recio::Call::Seek, 1, {-1});
        EXPECT_EQ(c.result, ZorAZUZDocOpen(instance));
        EXPECT_EQ(std::string("Open ") + c.calls, Calls());
        if (c.result != 0) {
            EXPECT_EQ(c.result, instance->lastError);
        } else {
            EXPECT_EQ(1, ZorAZUZDocPageCount(instance));
            // The -1 of the failed seek stays in fileSize as the mark of an unknown size; the
            // bytes read later do not replace it.
            EXPECT_EQ(c.endSeekFails ? -1 : int32_t(c.size), instance->fileSize);
        }
    }
}

struct ResolutionCase {
    const char* id;
    int32_t width, length;
    int32_t x, y;
};

// The rows fit a page 8.5 inches wide, give or take 32 pixels: at 200 per inch that is 1700, so
// 1668 and 1732 match while 1667 and 1733 do not. In the 200 row, a length less than a tenth away
// from 1100 or 1400 lines gives y = 100, which makes the bands 991 to 1209 and 1261 to 1539. A
// width that fits no row gives 200 by 200.
const ResolutionCase kResolutionCases[] = {
    {"fax_standard_11in", 1728, 1100, 200, 100},
    {"fax_fine_11in", 1728, 2200, 200, 200},
    {"fax_standard_low_edge", 1728, 991, 200, 100},
    {"fax_standard_high_edge", 1728, 1209, 200, 100},
    {"fax_below_11in_band", 1728, 990, 200, 200},
    {"fax_above_11in_band", 1728, 1210, 200, 200},
    {"fax_14in_low_edge", 1728, 1261, 200, 100},
    {"fax_14in", 1728, 1400, 200, 100},
    {"fax_14in_high_edge", 1728, 1539, 200, 100},
    {"fax_below_14in_band", 1728, 1260, 200, 200},
    {"fax_above_14in_band", 1728, 1540, 200, 200},
    {"row_200_lower_edge", 1668, 1100, 200, 100},
    {"row_200_upper_edge", 1732, 2200, 200, 200},
    {"no_row_below_200", 1667, 1100, 200, 200},
    {"no_row_above_200", 1733, 1100, 200, 200},
    {"row_75", 637, 1100, 75, 75},
    {"row_75_lower_edge", 605, 0, 75, 75},
    {"row_100", 850, 1100, 100, 100},
    {"row_120", 1020, 1400, 120, 120},
    {"row_150", 1275, 1650, 150, 150},
    {"row_240", 2040, 1100, 240, 240},
    {"row_300_any_length", 2550, 1100, 300, 300},
    {"row_300_long", 2550, 3300, 300, 300},
    {"row_400", 3400, 4400, 400, 400},
    {"row_600_upper_edge", 5132, 1100, 600, 600},
    {"past_row_600", 5133, 1100, 200, 200},
    {"between_rows", 750, 1100, 200, 200},
    {"tiny", 16, 16, 200, 200},
    {"negative_width", -1700, 1100, 200, 200},
    {"extreme_width", INT32_MIN, INT32_MAX, 200, 200},
    {"extreme_length", 1700, INT32_MIN, 200, 200},
};

// Halving belongs to the 200 row: 2550 by 1100 stays 300 by 300 although 1100 lies in the 11 inch
// band. The INT32_MIN and INT32_MAX rows cover sizes where a difference taken in 32 bits would
// overflow.
TEST(Resolution, WidthPicksTheRowAndFaxLengthsHalveTheLines) {
    for (const ResolutionCase& c : kResolutionCases) {
        Resolution r = ResolutionFromSize(c.width, c.length);
        EXPECT_EQ(c.x, r.x) << c.id;
        EXPECT_EQ(c.y, r.y) << c.id;
    }
}

TEST(RuleTexts, EachRuleHasATextOfItsOwnAndOtherValuesAFallback) {
    std::set<std::string> texts;
    // Relies on the BihRule values running without a gap from Accepted to IconHeader. A rule added
    // after IconHeader would be passed over here, and its text would fail the fallback check
    // below, so both places have to move to the new last rule.
    for (int rule = int(BihRule::Accepted); rule <= int(BihRule::IconHeader); ++rule) {
        std::string text = BihRuleText(static_cast<BihRule>(rule));
        EXPECT_NE("unknown rule", text) << rule;
        // insert gives false in `second` when the set already holds the text, which is how two
        // rules sharing one text are found.
        EXPECT_TRUE(texts.insert(text).second) << rule << ": " << text;
    }
    // A value that no check gives, as a caller's cast could make.
    EXPECT_STREQ("unknown rule", BihRuleText(static_cast<BihRule>(int(BihRule::IconHeader) + 1)));
    EXPECT_STREQ("unknown rule", BihRuleText(static_cast<BihRule>(-1)));
}

struct CodeCase {
    const char* id;
    int32_t code;
    const char* name;  // null: not a result code
};

// Counts and tag library codes travel in the same int32_t as result codes, so such numbers must
// not be given a name. The value next to ERR_SHORT_READ catches a lookup by range; that row holds
// as long as no code takes the value.
const CodeCase kCodeCases[] = {
    {"short_read", ERR_SHORT_READ, "ERR_SHORT_READ"},
    {"out_of_memory", ERR_OUT_OF_MEMORY, "ERR_OUT_OF_MEMORY"},
    {"not_available", ERR_NOT_AVAILABLE, "ERR_NOT_AVAILABLE"},
    {"success", 0, nullptr},
    {"a_count", 20, nullptr},
    {"minus_one", -1, nullptr},
    {"beside_short_read", ERR_SHORT_READ + 1, nullptr},
    {"tag_library_code", KIVT_ERR_NO_VALUE, nullptr},
    {"lowest", INT32_MIN, nullptr},
    {"highest", INT32_MAX, nullptr},
};

TEST(ResultCodeTexts, ACodeHasItsNameAndMeaningAndAnyOtherValueNeither) {
    for (const CodeCase& c : kCodeCases) {
        SCOPED_TRACE(c.id);
        if (c.name == nullptr) {
            EXPECT_EQ(nullptr, ResultCodeName(c.code));
            EXPECT_EQ(nullptr, ResultCodeMeaning(c.code));
        } else {
            EXPECT_STREQ(c.name, ResultCodeName(c.code));
            // This has to stop the test on null: EXPECT_STRNE treats a null pointer as different
            // from "" and would let a missing meaning pass.
            ASSERT_NE(nullptr, ResultCodeMeaning(c.code));
            EXPECT_STRNE("", ResultCodeMeaning(c.code));
        }
    }
}

// Looked up by value, two codes of one value would give one code the
// other's name.
#define CODE_ROW(name, value, meaning) {#name, value, #name},
// The list macro applies CODE_ROW to its entries, so a code added to the list gets its row here
// without an edit. The meaning is dropped, and the name also serves as the id.
const CodeCase kEveryCode[] = {ZORAZUZ_RESULT_CODES(CODE_ROW)};
#undef CODE_ROW

TEST(ResultCodeTexts, EveryCodeIsFoundByItsValue) {
    for (const CodeCase& c : kEveryCode) {
        EXPECT_STREQ(c.name, ResultCodeName(c.code)) << c.id;
    }
}

}  // namespace
