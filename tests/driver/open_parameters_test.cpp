// The open parameters as document open reads them from the document tags,
// and what reaches the stream functions' Open and Create.
#include <gtest/gtest.h>

#include <cwchar>

#include "../../driver/open_parameters.h"
#include "../support/allocation_faults.h"
#include "document_fixture.h"

namespace {

using recio::Call;

// Adds to the recording fixture a valid document of 20 header bytes and 10 data bytes, and a
// lookup in the call log.
class OpenParameters : public doctest::RecordedDocument {
protected:
    std::vector<uint8_t> valid = doctest::Document(doctest::HeaderFields{}, 10);

    // Gives the first record of that call, or null when the call was not made. The pointer leads
    // into io.log, so use it before the log changes, that is before the next Renew or driver call.
    const recio::Record* Find(Call call) const {
        for (const recio::Record& r : io.log) {
            if (r.call == call) return &r;
        }
        return nullptr;
    }
};

// One row of the flag table: what the tags and the stream functions are set to, and what the open
// must then do. Where `calls` has no Open, openFlags is not compared.
struct FlagCase {
    const char* id;
    uint32_t flags;          // tag 2314
    uint32_t formatId;       // tag 2311
    bool exists;             // whether Open finds the file
    int32_t openFault;       // Open's result instead, 0 for none
    int32_t createFault;     // Create's result instead, 0 for none
    int32_t result;          // of ZorAZUZDocOpen
    const char* calls;       // Open and Create as they came
    int32_t openFlags;       // what Open received
    int32_t pageCount;       // after a successful open
};

// Two bits steer the driver and are removed before Open sees the flags: 0x10000 permits creating
// and 0x20000 skips Open. So 0x10002 reaches Open as 2, and 0xFFFCFFFF, which has neither bit,
// arrives unchanged. With 0x10000 set, a failed Open leads on to creating even for
// ERR_ACCESS_DENIED, and there a format other than 0x120000 is refused before Create is called. An
// existing file opens whatever the format tag says.
const FlagCase kFlagCases[] = {
    {"default_existing", 0x10002, 0x120000, true, 0, 0, 0, "Open", 2, 1},
    {"default_missing_creates", 0x10002, 0x120000, false, 0, 0, 0, "Open Create", 2, 0},
    {"no_existing_with_create_always_creates", 0x30000, 0x120000, true, 0, 0, 0, "Create", 0, 0},
    {"no_existing_alone_opens_nothing", 0x20000, 0x120000, true, 0, 0, ERR_OPEN_FAILED, "", 0, 0},
    {"missing_without_create_gives_open_code", 0x00002, 0x120000, true, ERR_FILE_NOT_FOUND, 0,
     ERR_FILE_NOT_FOUND, "Open", 2, 0},
    {"access_and_sharing_pass_on", 0x100F3, 0x120000, true, 0, 0, 0, "Open", 0xF3, 1},
    {"every_other_bit_passes_on", 0xFFFCFFFF, 0x120000, true, 0, 0, 0, "Open", int32_t(0xFFFCFFFF), 1},
    {"driver_bits_removed", 0x10000, 0x120000, true, 0, 0, 0, "Open", 0, 1},
    {"foreign_format_opens_existing", 0x10002, 0x110000, true, 0, 0, 0, "Open", 2, 1},
    {"foreign_format_refuses_creating", 0x10002, 0x110000, true, ERR_ACCESS_DENIED, 0,
     ERR_UNSUPPORTED_DOCUMENT, "Open", 2, 0},
    {"foreign_format_no_existing", 0x30000, 0, true, 0, 0, ERR_UNSUPPORTED_DOCUMENT, "", 0, 0},
    {"create_fails", 0x10002, 0x120000, false, 0, ERR_CREATE_FAILED, ERR_CREATE_FAILED, "Open Create", 2, 0},
};

TEST_F(OpenParameters, FlagsChooseBetweenOpeningAndCreating) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.id);
        Renew();
        io.file = valid;
        io.exists = c.exists;
        if (c.openFault != 0) io.FailCall(Call::Open, 1, {c.openFault});
        if (c.createFault != 0) io.FailCall(Call::Create, 1, {c.createFault});
        doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, c.flags);
        doctest::PutDocumentValue(instance, TAG_FORMAT_ID, c.formatId);
        // A marker: a create that follows a failed Open counts as success and must not leave the
        // code of that Open in lastError.
        instance->lastError = 1234;

        EXPECT_EQ(c.result, ZorAZUZDocOpen(instance));
        std::string calls;
        for (const recio::Record& r : io.log) {
            // Seeks and reads are left out, as this table is about which of the two functions is
            // called and in what order.
            if (r.call != Call::Open && r.call != Call::Create) continue;
            if (!calls.empty()) calls += ' ';
            calls += recio::CallName(r.call);
        }
        EXPECT_EQ(c.calls, calls);
        if (const recio::Record* open = Find(Call::Open)) {
            EXPECT_EQ(L"doc.jbg", open->name);
            EXPECT_EQ(c.openFlags, open->flags);
            // Open gets the format the tag held before the open. The tag is rewritten to 0x120000
            // once the document is accepted, so for a foreign format the two differ.
            EXPECT_EQ(int32_t(c.formatId), open->formatId);
            EXPECT_EQ(int32_t(FILE_TYPE_KIVV), open->fileType);
            EXPECT_TRUE(open->baseNull);
        }
        if (const recio::Record* create = Find(Call::Create)) {
            EXPECT_EQ(L"doc.jbg", create->name);
            EXPECT_EQ(0x120000, create->formatId);
            // The access bits are not handed to Create: with 0x10002, Open receives 2 and Create
            // still receives 0.
            EXPECT_EQ(0, create->flags);
            EXPECT_EQ(int32_t(FILE_TYPE_KIVV), create->fileType);
            EXPECT_EQ(0u, create->baseWord);
        }
        if (c.result == 0) {
            EXPECT_EQ(1234, instance->lastError);
            EXPECT_EQ(c.pageCount, ZorAZUZDocPageCount(instance));
            // A document being created has no page yet, so `creating` is expected to be 1 exactly
            // where the page count is 0.
            EXPECT_EQ(c.pageCount == 0 ? 1 : 0, instance->creating);
            EXPECT_EQ(0x120000, doctest::TagValue(ZorAZUZDocTags(instance), TAG_FORMAT_ID));
        } else {
            EXPECT_EQ(c.result, instance->lastError);
            // After a failed open the stream field holds the error code itself and not -1.
            EXPECT_EQ(c.result, instance->stream);
            EXPECT_EQ(0, io.openStreams);
            // A failed open leaves the format tag as the host set it, so that a second try sees
            // the same request.
            EXPECT_EQ(int64_t(c.formatId), doctest::TagValue(ZorAZUZDocTags(instance), TAG_FORMAT_ID));
        }
    }
}

TEST_F(OpenParameters, FileTypeAndBaseLocationPassUnread) {
    const wchar_t base[] = L"http://example.invalid/docs/";
    // The tag holds a 32-bit word, so the address of `base` has to fit in 32 bits for the pointer
    // comparison below to hold. The text behind it is not looked at.
    uint32_t baseWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
    doctest::PutDocumentValue(instance, TAG_FILE_TYPE, 0x41424344);
    doctest::PutDocumentValue(instance, TAG_BASE_LOCATION, baseWord);
    // With the file missing and the default flags, one open passes through both Open and Create,
    // so both can be checked for the same values.
    io.exists = false;
    ASSERT_EQ(0, ZorAZUZDocOpen(instance));

    const recio::Record* open = Find(Call::Open);
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(0x41424344, open->fileType);
    EXPECT_FALSE(open->baseNull);
    EXPECT_EQ(base, open->base);
    const recio::Record* create = Find(Call::Create);
    ASSERT_NE(nullptr, create);
    EXPECT_EQ(0x41424344, create->fileType);
    // Create's record is compared as the tag's 32-bit word, whereas Open's is compared as a
    // pointer.
    EXPECT_EQ(baseWord, create->baseWord);
}

// One row of the name table. Either `narrow` or `wide` is filled, and a null `wide` selects the
// narrow bytes.
struct NameCase {
    const char* id;
    std::vector<char> narrow;   // stored with KivtTagPutData as ASCII, when not empty
    const wchar_t* wide;        // stored with KivtTagPutTextW otherwise
    std::wstring expected;      // the name Open receives
};

// A stored name ends at its first zero or, lacking one, at the end of the tag's data: the six
// bytes a b 0 c d 0 give "ab", and x y z without a zero gives "xyz".
const NameCase kNameCases[] = {
    {"narrow", {'a', '.', 'j', 'b', 'g', '\0'}, nullptr, L"a.jbg"},
    {"narrow_inner_nul_cuts", {'a', 'b', '\0', 'c', 'd', '\0'}, nullptr, L"ab"},
    {"narrow_without_terminator", {'x', 'y', 'z'}, nullptr, L"xyz"},
    // The ANSI code page is 1252 under Wine: E9 is e acute, 80 the euro sign.
    {"narrow_ansi", {'c', 'a', 'f', '\xE9', '\x80', '\0'}, nullptr, L"caf\u00E9\u20AC"},
    {"utf16", {}, L"C:\\\u6587\u66F8\\\u03A9mega.jbg", L"C:\\\u6587\u66F8\\\u03A9mega.jbg"},
    {"utf16_one_unit", {}, L"\u4E00", L"\u4E00"},
};

TEST_F(OpenParameters, NarrowAndUtf16NamesReachOpenAsUtf16) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.id);
        Renew();
        io.file = valid;
        KivtTag name = KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME);
        if (c.wide != nullptr) {
            ASSERT_EQ(0, KivtTagPutTextW(name, c.wide));
        } else {
            // Down to one byte first: data written at index 0 only grows the tag.
            ASSERT_EQ(0, KivtTagPutText(name, ""));
            // KivtTagPutData takes a byte count, so it can store an inner zero or leave out the
            // terminator, which KivtTagPutText with its zero-terminated argument cannot.
            ASSERT_EQ(0, KivtTagPutData(name, 0, KIVT_ASCII, uint32_t(c.narrow.size()), c.narrow.data()));
        }
        EXPECT_EQ(0, ZorAZUZDocOpen(instance));
        const recio::Record* open = Find(Call::Open);
        ASSERT_NE(nullptr, open);
        EXPECT_EQ(c.expected, open->name);
    }
}

TEST_F(OpenParameters, Utf16NameIsReadByItsExactUnitCount) {
    KivtTag name = KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME);
    const wchar_t text[] = L"d:\\\u00DF\u4E2D.jbg";
    ASSERT_EQ(0, KivtTagPutTextW(name, text));
    // std::size counts the terminator: nine characters and the zero make 10 units, and the tag's
    // length must include that zero.
    EXPECT_EQ(std::size(text), TagUnicodeLength(name));
    // The raw read keeps the terminator as a tenth unit in the string; ReadFileName below cuts it
    // off and gives nine.
    EXPECT_EQ(std::wstring(text, std::size(text)), ReadTagTextW(name));
    EXPECT_EQ(std::wstring(text), ReadFileName(ZorAZUZDocTags(instance)));
}

// One row for a tag set with a gap. Zero is no tag's number here, so 0 in either field switches
// that kind of gap off.
struct MissingCase {
    const char* id;
    uint32_t missing;         // the document tag left out of the set
    uint32_t withoutValue;    // a tag present without a value, 0 for none
    int32_t result;
};

// An absent tag gives the driver's ERR_TAG_MISSING, while a tag without a value passes on the tag
// library's own KIVT_ERR_NO_VALUE.
const MissingCase kMissingCases[] = {
    {"no_file_name", TAG_FILE_NAME, 0, ERR_TAG_MISSING},
    {"no_format_id", TAG_FORMAT_ID, 0, ERR_TAG_MISSING},
    {"no_file_type", TAG_FILE_TYPE, 0, ERR_TAG_MISSING},
    {"no_base_location", TAG_BASE_LOCATION, 0, ERR_TAG_MISSING},
    {"no_open_flags", TAG_OPEN_FLAGS, 0, ERR_TAG_MISSING},
    {"format_id_without_value", 0, TAG_FORMAT_ID, KIVT_ERR_NO_VALUE},
    {"open_flags_without_value", 0, TAG_OPEN_FLAGS, KIVT_ERR_NO_VALUE},
};

// A host's own set: the five document tags, one left out or without value.
KivtSet HostSet(const MissingCase& c) {
    KivtSet set = 0;
    EXPECT_EQ(0, KivtTagSetNew(&set));
    const uint32_t numbers[] = {TAG_FILE_NAME, TAG_FORMAT_ID, TAG_FILE_TYPE, TAG_BASE_LOCATION, TAG_OPEN_FLAGS};
    for (uint32_t number : numbers) {
        if (number == c.missing) continue;
        KivtTag tag = KivtTagNew(number, number == TAG_FILE_NAME ? KIVT_ASCII : KIVT_LONG, 0);
        EXPECT_EQ(0, KivtTagSetAdd(set, tag));
        // The tag joined the set before this point, so leaving now makes it present but without a
        // value, which differs from the absent tag skipped above.
        if (number == c.withoutValue) continue;
        if (number == TAG_FILE_NAME) {
            EXPECT_EQ(0, KivtTagPutText(tag, "doc.jbg"));
        } else {
            EXPECT_EQ(0, KivtTagPutValue(tag, number == TAG_OPEN_FLAGS ? DEFAULT_OPEN_FLAGS
                                              : number == TAG_FORMAT_ID ? JBIG_FORMAT_ID : 0));
        }
    }
    // The set belongs to the caller, who has to free it.
    return set;
}

TEST_F(OpenParameters, MissingOrUnreadableTagEndsTheOpenWithItsCode) {
    for (const MissingCase& c : kMissingCases) {
        SCOPED_TRACE(c.id);
        io.Reset();
        // With no file to find, an open that overlooked the bad tag would go on to Create. The
        // empty call sequence below therefore rules out both functions.
        io.exists = false;
        KivtSet set = HostSet(c);
        JBIGInstance* host = nullptr;
        ASSERT_EQ(0, ZorAZUZNew2(&host, set));
        IOFuncs table = io.Table();
        ASSERT_EQ(0, ZorAZUZSetIOFns(host, &table));

        // Both steps are called by themselves as well as through the document open, because each
        // must check the tags on its own. Even the create step fails on a missing open flags or
        // base location tag.
        EXPECT_EQ(c.result, OpenDocumentStream(&host->io, set));
        // The tag's code must come back, not the ERR_OPEN_FAILED handed in as the third argument.
        EXPECT_EQ(c.result, CreateDocumentStream(&host->io, set, ERR_OPEN_FAILED));
        EXPECT_EQ(c.result, ZorAZUZDocOpen(host));
        EXPECT_EQ(c.result, ZorAZUZError(host));
        EXPECT_EQ("", io.Sequence());
        // The instance works on the host's set, so it is freed first and the set after it.
        ASSERT_EQ(0, ZorAZUZFree(host));
        // The host's set outlives the instance.
        EXPECT_EQ(0, KivtTagSetFree(set));
    }
}

struct VetoCase {
    const char* id;
    uint32_t type;         // of tag 2329, 0 for no tag
    bool withValue;
    uint32_t value;
    bool vetoes;
};

// A veto needs a number that can be read and is not zero. A tag without a value or with text, even
// the text "1" stored below, does not stop the open.
const VetoCase kVetoCases[] = {
    {"no_tag", 0, false, 0, false},
    {"zero", KIVT_LONG, true, 0, false},
    {"one", KIVT_LONG, true, 1, true},
    {"any_non_zero", KIVT_SHORT, true, 0x8000, true},
    {"without_value", KIVT_LONG, false, 0, false},
    {"text_cannot_be_read", KIVT_ASCII, true, 0, false},
};

TEST_F(OpenParameters, NonZeroVetoRefusesBeforeAnythingOpens) {
    for (const VetoCase& c : kVetoCases) {
        SCOPED_TRACE(c.id);
        Renew();
        io.file = valid;
        if (c.type != 0) {
            KivtTag veto = KivtTagNew(TAG_OPEN_VETO, c.type, 0);
            ASSERT_EQ(0, KivtTagSetAdd(ZorAZUZDocTags(instance), veto));
            if (c.withValue && c.type == KIVT_ASCII) {
                ASSERT_EQ(0, KivtTagPutText(veto, "1"));
            }
            if (c.withValue && c.type != KIVT_ASCII) {
                ASSERT_EQ(0, KivtTagPutValue(veto, c.value));
            }
        }
        instance->lastError = 1234;
        if (c.vetoes) {
            EXPECT_EQ(ERR_UNSUPPORTED_DOCUMENT, ZorAZUZDocOpen(instance));
            // Unlike the other refusals in these tests, a veto is returned without being recorded:
            // lastError keeps its marker and the stream stays at -1.
            EXPECT_EQ(1234, instance->lastError);
            EXPECT_EQ("", io.Sequence());
            EXPECT_EQ(-1, instance->stream);
        } else {
            EXPECT_EQ(0, ZorAZUZDocOpen(instance));
            EXPECT_EQ(io.handle, instance->stream);
        }
    }
}

// Open and Create slots that take no memory of the test program, so that
// every allocation counted during an open is the driver's.
struct QuietSlots {
    // The slots are plain function pointers without a context argument, so their counts and the
    // received name are static and have to be reset before a run.
    static inline int opens = 0;
    static inline int creates = 0;
    static inline wchar_t name[64] = {};

    static int32_t KIVAPI Open(const void* text, int32_t, int32_t, const void*, int32_t) {
        ++opens;
        // Copies at most 63 units. The last element is not written and keeps its initial zero, so
        // the text is terminated even if a longer name is cut.
        std::wcsncpy(name, static_cast<const wchar_t*>(text), std::size(name) - 1);
        return ERR_FILE_NOT_FOUND;
    }
    static int32_t KIVAPI Create(const void*, int32_t, int32_t, const void*, int32_t) {
        ++creates;
        return ERR_CREATE_FAILED;
    }
};

struct RefusedCase {
    const char* id;
    bool utf16;      // the name tag holds UTF-16 text, else narrow text
    // A lower bound, since the rest of the open may allocate too.
    int atLeast;     // allocations the name takes
};

// A narrow name: its buffer, then the owner of the converted block and the
// wide copy; a UTF-16 name: its buffer.
const RefusedCase kRefusedCases[] = {
    {"narrow_name", false, 3},
    {"utf16_name", true, 1},
};

// 31 characters, more than the usual string classes keep inside the object, so reading this name
// has to allocate and the refusals have something to hit.
const wchar_t kLongName[] = L"C:\\scans\\first page of many.jbg";

// Every C++ allocation of an open refused in turn: the open ends with
// ERR_OUT_OF_MEMORY before or after the one Open, never with an exception,
// and the instance is left to close and free as after any failed open.
TEST_F(OpenParameters, EachAllocationOfReadingTheNameRefusedInTurn) {
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.id);
        // Builds the same starting state for a run, as an open leaves its traces in the instance
        // and the counters. Just Open and Create are replaced; the other slots stay those of `io`.
        auto prepare = [&] {
            Renew();
            IOFuncs table = io.Table();
            table.Open = &QuietSlots::Open;
            table.Create = &QuietSlots::Create;
            ASSERT_EQ(0, ZorAZUZSetIOFns(instance, &table));
            KivtTag name = KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME);
            if (c.utf16) {
                ASSERT_EQ(0, KivtTagPutTextW(name, kLongName));
            } else {
                // Builds the narrow text unit by unit without the terminator, which is correct
                // because the name is plain ASCII.
                ASSERT_EQ(0, KivtTagPutText(name, std::string(kLongName, std::end(kLongName) - 1).c_str()));
            }
            // An existing document only: a failed Open is the end.
            doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, 0x00002);
            QuietSlots::opens = QuietSlots::creates = 0;
            QuietSlots::name[0] = L'\0';
        };
        // Prepares the first run; the check below prepares the following ones after it has closed
        // the instance.
        prepare();
        int32_t result = 0;
        int refused = allocfault::FailEachInTurn(
            [&] { result = ZorAZUZDocOpen(instance); },
            [&](int nth) {
                // A positive nth is the allocation that was refused. Otherwise the run had none
                // refused and must end with Open's own code and the whole name delivered.
                if (nth > 0) {
                    EXPECT_EQ(ERR_OUT_OF_MEMORY, result) << "allocation " << nth;
                    // One Open is permitted, not required, because the refused allocation may come
                    // before or after that call.
                    EXPECT_LE(QuietSlots::opens, 1) << "allocation " << nth;
                } else {
                    EXPECT_EQ(ERR_FILE_NOT_FOUND, result);
                    EXPECT_EQ(1, QuietSlots::opens);
                    EXPECT_STREQ(kLongName, QuietSlots::name);
                }
                EXPECT_EQ(result, ZorAZUZError(instance)) << "allocation " << nth;
                EXPECT_EQ(0, QuietSlots::creates) << "allocation " << nth;
                EXPECT_EQ(0, ZorAZUZDocClose(instance)) << "allocation " << nth;
                prepare();
            });
        // Guards against a test that passes without testing: if the name were read with fewer
        // allocations than listed, too few refusals would have been tried.
        EXPECT_GE(refused, c.atLeast);
    }
}

}  // namespace
