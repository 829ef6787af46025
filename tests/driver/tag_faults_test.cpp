// Tag library failures while document open reads its parameters and while
// page open builds the page's tags. Runs beside the fault-injecting build
// of the tag library.
#include <gtest/gtest.h>

#include "../../toolkit/kivtiffn/kivtiffn_faults.h"
#include "document_fixture.h"

namespace {

using doctest::HeaderFields;

class TagFaults : public doctest::RecordedDocument {
protected:
    KivtFaults faults = KivtFaults::Load();

    void SetUp() override {
        ASSERT_TRUE(faults.Present()) << "needs the fault-injecting tag library beside the program";
        faults.reset();
        doctest::RecordedDocument::SetUp();
    }

    void TearDown() override {
        faults.reset();
        doctest::RecordedDocument::TearDown();
    }

    // Arms one fault counted from now.
    void Arm(const char* operation, uint32_t nth) {
        faults.reset();
        ASSERT_EQ(0, faults.fail(operation, nth, KIVT_ERR_FAULT));
    }

    // The numbers of a set's tags in order, as "262 258 ...".
    static std::string Numbers(KivtSet set) {
        std::string out;
        for (uint32_t i = 0; KivtTag tag = KivtTagSetItem(set, i); ++i) {
            uint32_t number = 0;
            KivtTagGetNumber(tag, &number);
            if (!out.empty()) out += ' ';
            out += std::to_string(number);
        }
        return out;
    }
};

struct AddCase {
    const char* id;
    uint32_t failingAdd;     // 1 to 9: the row of the page's tag table
    int adds;                // tags made and added (or tried)
    int32_t result;          // of ZorAZUZPageOpen
    const char* tags;        // the page's tags afterwards
    bool resolutions;        // whether both resolutions hold 75/1
};

const AddCase kAddCases[] = {
    {"photometric", 1, 4, 0, "257 274 259", false},
    {"bits_per_sample", 2, 5, 0, "262 257 274 259", false},
    {"x_resolution", 3, 6, 0, "262 258 257 274 259", false},
    {"y_resolution", 4, 7, 0, "262 258 282 257 274 259", false},
    {"samples_per_pixel", 5, 8, 0, "262 258 282 283 257 274 259", true},
    {"image_width", 6, 9, 0, "262 258 282 283 277 257 274 259", true},
    {"image_length", 7, 9, 0, "262 258 282 283 277 256 274 259", true},
    {"orientation", 8, 8, KIVT_ERR_FAULT, "", false},
    {"compression", 9, 9, KIVT_ERR_FAULT, "", false},
};

TEST_F(TagFaults, FailedAddEndsTheChainIsIgnoredOrFailsTheOpenByItsRow) {
    HeaderFields fields;
    fields.xd = 640, fields.yd = 480, fields.l0 = 16;
    for (const AddCase& c : kAddCases) {
        SCOPED_TRACE(c.id);
        TearDown();
        LiveCounts before = LiveNow();
        SetUp();
        OpenExisting(doctest::Document(fields, 10));
        instance->lastError = 1234;
        Arm("KivtTagSetAdd", c.failingAdd);
        JBIGPage* untouched = reinterpret_cast<JBIGPage*>(0x1234);
        JBIGPage* page = untouched;
        EXPECT_EQ(c.result, ZorAZUZPageOpen(instance, &page, 0, 0));
        // The chain's tags after a failed add are not even made.
        EXPECT_EQ(c.adds, faults.calls("KivtTagSetAdd"));
        EXPECT_EQ(c.adds, faults.calls("KivtTagNew"));
        if (c.result != 0) {
            EXPECT_EQ(untouched, page);
            EXPECT_EQ(c.result, instance->lastError);
            EXPECT_EQ(instance->pages.next, &instance->pages);
        } else {
            ASSERT_NE(untouched, page);
            EXPECT_EQ(1234, instance->lastError);
            KivtSet tags = doctest::PageTags(page);
            EXPECT_EQ(c.tags, Numbers(tags));
            auto rational = c.resolutions ? std::make_pair(int64_t(75), int64_t(1))
                                          : std::make_pair(int64_t(-1), int64_t(-1));
            EXPECT_EQ(rational, doctest::TagRational(tags, 282));
            EXPECT_EQ(rational, doctest::TagRational(tags, 283));
            if (c.failingAdd != 7) {
                EXPECT_EQ(480, doctest::TagValue(tags, 257));
            }
            EXPECT_EQ(34661, doctest::TagValue(tags, 259));
        }
        ASSERT_EQ(0, ZorAZUZFree(instance));
        instance = nullptr;
        EXPECT_EQ(before, LiveNow());
    }
}

TEST_F(TagFaults, PageWithoutImageLengthPatchesOnlyTheWidth) {
    OpenCreated();
    Arm("KivtTagSetAdd", 7);
    JBIGPage* page = OpenPage(1);
    ASSERT_NE(nullptr, page);
    std::vector<uint8_t> data(30, 0xAB);
    ASSERT_EQ(30, ZorAZUZPageWrite(page, data.data(), 30));
    io.Reset();
    EXPECT_EQ(0, ZorAZUZPageClose(page));
    EXPECT_EQ("Seek(4,0) Write(4)", Calls());
    std::vector<uint8_t> expected = data;
    expected[4] = 0, expected[5] = 0, expected[6] = 0x06, expected[7] = 0xC0;
    EXPECT_EQ(expected, io.file);
}

TEST_F(TagFaults, PageTagSetThatCannotBeMadeFailsTheOpen) {
    TearDown();
    LiveCounts before = LiveNow();
    SetUp();
    OpenExisting(doctest::Document(HeaderFields{}, 10));
    Arm("KivtTagSetNew", 1);
    JBIGPage* page = nullptr;
    EXPECT_EQ(KIVT_ERR_FAULT, ZorAZUZPageOpen(instance, &page, 0, 0));
    EXPECT_EQ(nullptr, page);
    EXPECT_EQ(KIVT_ERR_FAULT, instance->lastError);
    EXPECT_EQ(0, faults.calls("KivtTagNew"));
    ASSERT_EQ(0, ZorAZUZFree(instance));
    instance = nullptr;
    EXPECT_EQ(before, LiveNow());
}

struct ReadCase {
    const char* id;
    const char* operation;
    uint32_t nth;            // counted from the start of ZorAZUZDocOpen
    bool utf16Name;
    bool veto;               // tag 2329 holds 1
    uint32_t flags;          // tag 2314
    bool exists;             // whether the file can be opened
    int32_t result;
    const char* calls;       // stream calls
};

// Without OPEN_CREATE, a failure of the first reading comes back from the
// create step as the open's code.
constexpr uint32_t NO_CREATE = 0x00002;

const ReadCase kReadCases[] = {
    {"veto_unreadable_lets_the_open_go_on", "KivtTagGetValue", 1, false, true, NO_CREATE, true, 0,
     "Open Seek Seek Read Seek"},
    {"name_info", "KivtTagGetInfo", 1, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"name_count", "KivtTagGetCount", 1, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"name_data", "KivtTagGetData", 1, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"utf16_name_length", "KivtTagUnicodeGetCount", 1, true, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"utf16_name_data", "KivtTagGetData", 1, true, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"format_id", "KivtTagGetValue", 2, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"file_type", "KivtTagGetValue", 3, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"base_location", "KivtTagGetValue", 4, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"open_flags", "KivtTagGetValue", 5, false, false, NO_CREATE, true, KIVT_ERR_FAULT, ""},
    {"name_not_found", "KivtTagSetFind", 2, false, false, NO_CREATE, true, ERR_TAG_MISSING, ""},
    // With OPEN_CREATE a failed first reading counts as a failed open: the
    // second reading succeeds and the document is created.
    {"first_reading_fails_then_creates", "KivtTagGetInfo", 1, false, false, DEFAULT_OPEN_FLAGS, true, 0,
     "Create"},
    {"second_reading_for_create", "KivtTagGetValue", 6, false, false, DEFAULT_OPEN_FLAGS, false,
     KIVT_ERR_FAULT, "Open"},
    {"second_name_for_create", "KivtTagGetInfo", 2, false, false, DEFAULT_OPEN_FLAGS, false, KIVT_ERR_FAULT,
     "Open"},
    // Setting the format id is not checked.
    {"format_id_not_set", "KivtTagPutValue", 1, false, false, NO_CREATE, true, 0, "Open Seek Seek Read Seek"},
};

TEST_F(TagFaults, ParameterReadsEndTheOpenWithTheLibrarysCode) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.id);
        Renew();
        if (c.utf16Name) {
            ASSERT_EQ(0, KivtTagPutTextW(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), L"doc.jbg"));
        }
        if (c.veto) {
            KivtTag veto = KivtTagNew(TAG_OPEN_VETO, KIVT_LONG, 0);
            ASSERT_EQ(0, KivtTagSetAdd(ZorAZUZDocTags(instance), veto));
            ASSERT_EQ(0, KivtTagPutValue(veto, 1));
        }
        doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, c.flags);
        io.file = doctest::Document(HeaderFields{}, 10);
        io.exists = c.exists;
        instance->lastError = 1234;
        Arm(c.operation, c.nth);
        EXPECT_EQ(c.result, ZorAZUZDocOpen(instance));
        EXPECT_EQ(c.result == 0 ? 1234 : c.result, instance->lastError);
        EXPECT_EQ(c.calls, io.Sequence());
        EXPECT_EQ(c.result == 0 ? 1 : 0, io.openStreams);
    }
}

}  // namespace
