// Counting and naming the formats of a driver's catalogue, and describing a
// selection through the driver's callback.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "../../include/kivtiffn.h"

// Answers how many sub-formats and compressions a driver's catalogue lists and what each is
// called, in the ANSI code page or as UTF-16. Both name calls go through PrepareName, which checks
// the catalogue, lets ResolveName pick the text and, for a sub-format with a compression, has the
// driver's callback describe the selection. Results collect in locals and reach the caller's
// buffers only after the last step that can fail. The catalogue is only read, and no state is kept
// between calls.
static_assert(sizeof(KivtCompression) == 8);
static_assert(sizeof(KivtSubFormat) == 144);
static_assert(sizeof(KivtCatalogue) == 2332);
// The 2304 bytes from offset 28 to the end equal 16 entries of 144 bytes.
static_assert(offsetof(KivtCatalogue, subFormats) == 28);
static_assert(sizeof(KivtFormatSelection) == 28);
static_assert(offsetof(KivtFormatSelection, subFormatId) == 20);
static_assert(offsetof(KivtFormatSelection, compressionId) == 24);

namespace {

bool UsableCatalogue(const KivtCatalogue* catalogue, uint32_t revision) {
    // The null test must come first because the next operand reads through the pointer. The
    // revision is the caller's argument, not a catalogue field.
    return catalogue != nullptr && catalogue->leadWord == KIVT_CATALOGUE_SIGNATURE &&
           revision == KIVT_CATALOGUE_REVISION;
}

// The text a name request selects, with its length, checked against the
// catalogue; fills the selection record for a whole selection.
struct NameRequest {
    // Points into the catalogue's own strings, so it is valid only as long as they are; the length
    // excludes the terminator.
    const char*         text = nullptr;
    size_t              length = 0;
    bool                whole = false;  // sub-format and compression: to be described
    KivtFormatSelection selection{};
};

// The index-th string of the format's name list, read only within nameSize.
int32_t FindListString(const KivtCatalogue* catalogue, uint32_t index, NameRequest& request) {
    if (catalogue->name == nullptr) return KIVT_ERR_ARGUMENT;
    const char* at = catalogue->name;
    size_t left = catalogue->nameSize;
    // With the six bytes "AB\0C\0\0", index 1 skips three bytes and selects "C"; index 2 meets the
    // empty string and gives KIVT_ERR_RANGE. A list that runs out of bytes before its closing
    // empty string gives KIVT_ERR_ARGUMENT.
    for (uint32_t i = 0;; ++i) {
        const void* end = std::memchr(at, '\0', left);
        if (end == nullptr) return KIVT_ERR_ARGUMENT;
        size_t length = static_cast<const char*>(end) - at;
        // The empty string closes the list: there is no index-th string.
        if (length == 0) return KIVT_ERR_RANGE;
        if (i == index) {
            request.text = at;
            request.length = length;
            return 0;
        }
        at += length + 1;
        // Cannot wrap: the terminator was found within `left` bytes, so length + 1 is at most
        // `left`.
        left -= length + 1;
    }
}

int32_t ResolveName(uint32_t subFormat, uint32_t compression, const KivtCatalogue* catalogue,
                    NameRequest& request) {
    // Without a sub-format, `compression` serves as the index into the format's own name list, and
    // only 0 and 1 are accepted.
    if (subFormat == KIVT_SELECT_NONE) {
        if (compression > 1) return KIVT_ERR_RANGE;
        return FindListString(catalogue, compression, request);
    }
    // The count comes from the driver, so it is held against the array's capacity before it may
    // serve as the bound for the index.
    if (catalogue->subFormatCount > KIVT_CATALOGUE_SLOTS || subFormat >= catalogue->subFormatCount) {
        return KIVT_ERR_RANGE;
    }
    const KivtSubFormat& entry = catalogue->subFormats[subFormat];
    const char* text = entry.name;
    if (compression != KIVT_SELECT_NONE) {
        if (entry.compressionCount > KIVT_CATALOGUE_SLOTS || compression >= entry.compressionCount) {
            return KIVT_ERR_RANGE;
        }
        const KivtCompression& slot = entry.compressions[compression];
        text = slot.name;
        request.whole = true;
        request.selection = {sizeof(KivtFormatSelection), catalogue->formatId, subFormat, compression,
                             entry.flag, entry.subFormatId, slot.compressionId};
    }
    if (text == nullptr) return KIVT_ERR_ARGUMENT;
    request.text = text;
    // Unlike the name list, these names carry no size, so the driver must terminate them.
    request.length = std::strlen(text);
    return 0;
}

// Everything a name operation does except writing the name: the checks, the
// request, and the description in `described` (count 0 unless whole).
int32_t PrepareName(uint32_t subFormat, uint32_t compression, bool nameMissing,
                    const KivtFormatDescription* description, uint32_t revision, const KivtCatalogue* catalogue,
                    KivtDescribeProc describe, NameRequest& request, KivtFormatDescription& described) {
    if (!UsableCatalogue(catalogue, revision) || nameMissing) return KIVT_ERR_ARGUMENT;
    int32_t result = ResolveName(subFormat, compression, catalogue, request);
    if (result < 0) return result;
    described = {};
    // The callback is needed only here; a null `describe` is accepted when no description is
    // wanted or no compression was chosen.
    if (request.whole && description != nullptr) {
        if (describe == nullptr) return KIVT_ERR_ARGUMENT;
        result = describe(&request.selection, KIVT_DESCRIPTION_PAIRS, &described);
        if (result < 0) return result;
        // The callback's count is checked too, so a caller can use it to walk the pairs.
        if (described.count < 0 || described.count > KIVT_DESCRIPTION_PAIRS) return KIVT_ERR_RANGE;
    }
    return 0;
}

template <typename Char>
void CopyCut(Char* name, uint32_t nameSize, const Char* text, size_t length) {
    // Also keeps nameSize - 1 from wrapping, and allows a null name. Sizes count characters:
    // "Deflate" with nameSize 4 is stored as "Def" and a terminator.
    if (nameSize == 0) return;
    size_t kept = length < nameSize - 1 ? length : nameSize - 1;
    std::memcpy(name, text, kept * sizeof(Char));
    name[kept] = 0;
}

}  // namespace

extern "C" int32_t KIVAPI GetFormatCountProc(uint32_t what, uint32_t subFormat, uint16_t* count,
                                             uint32_t revision, const KivtCatalogue* catalogue) {
    if (!UsableCatalogue(catalogue, revision)) return KIVT_ERR_ARGUMENT;
    if (what != KIVT_COUNT_SUBFORMATS && what != KIVT_COUNT_COMPRESSIONS) return KIVT_ERR_ARGUMENT;
    uint32_t found = catalogue->subFormatCount;
    if (found > KIVT_CATALOGUE_SLOTS) return KIVT_ERR_RANGE;
    if (what == KIVT_COUNT_COMPRESSIONS) {
        if (subFormat >= found) return KIVT_ERR_RANGE;
        found = catalogue->subFormats[subFormat].compressionCount;
        if (found > KIVT_CATALOGUE_SLOTS) return KIVT_ERR_RANGE;
    }
    // The slot limit checked above keeps the count within 16 bits.
    if (count != nullptr) *count = static_cast<uint16_t>(found);
    return static_cast<int32_t>(found);
}

// Returns the full length even when the name was cut, so a result of nameSize or more means
// truncation. A null name with size 0 just asks for the length.
extern "C" int32_t KIVAPI GetFormatNameProc(uint32_t subFormat, uint32_t compression, char* name,
                                            uint32_t nameSize, KivtFormatDescription* description,
                                            uint32_t revision, const KivtCatalogue* catalogue,
                                            KivtDescribeProc describe) {
    NameRequest request;
    KivtFormatDescription described;
    int32_t result = PrepareName(subFormat, compression, name == nullptr && nameSize != 0, description, revision,
                                 catalogue, describe, request, described);
    if (result < 0) return result;
    CopyCut(name, nameSize, request.text, request.length);
    if (description != nullptr) *description = described;
    return static_cast<int32_t>(request.length);
}

extern "C" int32_t KIVAPI GetFormatNameProcExW(uint32_t subFormat, uint32_t compression, wchar_t* name,
                                               uint32_t nameSize, KivtFormatDescription* description,
                                               uint32_t revision, const KivtCatalogue* catalogue,
                                               KivtDescribeProc describe, uint32_t textForm) {
    if (textForm != KIVT_TEXT_UTF16) return KIVT_ERR_ARGUMENT;
    NameRequest request;
    KivtFormatDescription described;
    int32_t result = PrepareName(subFormat, compression, name == nullptr && nameSize != 0, description, revision,
                                 catalogue, describe, request, described);
    if (result < 0) return result;
    std::wstring wide;
    try {
        int bytes = static_cast<int>(request.length);
        // The first call measures and the second converts. Empty text skips both, since
        // MultiByteToWideChar treats a zero source length as an error.
        int units = bytes > 0 ? MultiByteToWideChar(CP_ACP, 0, request.text, bytes, nullptr, 0) : 0;
        wide.resize(units);
        if (units > 0) MultiByteToWideChar(CP_ACP, 0, request.text, bytes, wide.data(), units);
    } catch (const std::bad_alloc&) {
        // No exception may cross the C interface; name and description are still untouched here.
        return KIVT_ERR_MEMORY;
    }
    CopyCut(name, nameSize, wide.c_str(), wide.size());
    if (description != nullptr) *description = described;
    // Counted in UTF-16 units, which can differ from the byte length of the catalogue's text.
    return static_cast<int32_t>(wide.size());
}
