// Page open: the page record and the TIFF tags that describe the page.
#include "page.h"

#include <windows.h>

#include "document_stream.h"
#include "entry_points.h"
#include "resolution.h"

namespace {

constexpr int32_t LAST_PAGE_INDEX = 1;

// What a failed add of a tag to the page's set does to the open.
enum class AddFailure {
    EndsChain,  // the rest of the chain is skipped; the open goes on
    Ignored,    // the tag stays without value; the open goes on
    FailsOpen,  // the open fails with the add's code
};

struct PageTagRow {
    uint32_t number;                   // TIFF tag
    uint32_t type;                     // TIFF field type
    KivtTag JBIGPage::*handle;         // where the page keeps the tag
    AddFailure onFailure;              // what a failed add does
    uint32_t (*value)(const Bih& bih); // the value; null for the resolutions
};

uint32_t Photometric(const Bih& bih) {
    return bih.p == 1 ? PHOTOMETRIC_MIN_IS_WHITE : PHOTOMETRIC_MIN_IS_BLACK;
}
uint32_t Planes(const Bih& bih) { return bih.p; }
uint32_t OneSample(const Bih&) { return 1; }
uint32_t Width(const Bih& bih) { return bih.xd; }
uint32_t Length(const Bih& bih) { return bih.yd; }
uint32_t Orientation(const Bih&) { return ORIENTATION_TOP_LEFT; }
uint32_t Compression(const Bih&) { return COMPRESSION_JBIG; }

// In the order they are added. BitsPerSample, SamplesPerPixel and
// Compression are LONG, not SHORT as in TIFF files: hosts of this driver
// read them as LONG. What a failed add does is the driver's interface, kept
// as hosts have met it: the first six tags form a chain whose rest is
// skipped after a failed add, while the last three are still added and the
// open goes on; a failed ImageLength is passed over, the tag left without a
// value; a failed Orientation or Compression fails the open with the add's
// code.
const PageTagRow kPageTags[] = {
    {PAGE_TAG_PHOTOMETRIC, KIVT_SHORT, &JBIGPage::photometricTag, AddFailure::EndsChain, &Photometric},
    {PAGE_TAG_BITS_PER_SAMPLE, KIVT_LONG, &JBIGPage::bitsPerSampleTag, AddFailure::EndsChain, &Planes},
    {PAGE_TAG_X_RESOLUTION, KIVT_RATIONAL, &JBIGPage::xResolutionTag, AddFailure::EndsChain, nullptr},
    {PAGE_TAG_Y_RESOLUTION, KIVT_RATIONAL, &JBIGPage::yResolutionTag, AddFailure::EndsChain, nullptr},
    {PAGE_TAG_SAMPLES_PER_PIXEL, KIVT_LONG, &JBIGPage::samplesPerPixelTag, AddFailure::EndsChain, &OneSample},
    {PAGE_TAG_IMAGE_WIDTH, KIVT_LONG, &JBIGPage::imageWidthTag, AddFailure::EndsChain, &Width},
    {PAGE_TAG_IMAGE_LENGTH, KIVT_LONG, &JBIGPage::imageLengthTag, AddFailure::Ignored, &Length},
    {PAGE_TAG_ORIENTATION, KIVT_SHORT, &JBIGPage::orientationTag, AddFailure::FailsOpen, &Orientation},
    {PAGE_TAG_COMPRESSION, KIVT_LONG, &JBIGPage::compressionTag, AddFailure::FailsOpen, &Compression},
};

void PutRational(KivtTag tag, int32_t numerator) {
    const uint32_t rational[2] = {static_cast<uint32_t>(numerator), 1};
    (void)KivtTagPutData(tag, 0, KIVT_RATIONAL, 1, rational);
}

// Both resolutions are set once both tags are in the set.
void PutResolutions(JBIGPage* page, const Bih& bih) {
    Resolution resolution = ResolutionFromSize(static_cast<int32_t>(bih.xd), static_cast<int32_t>(bih.yd));
    PutRational(page->xResolutionTag, resolution.x);
    PutRational(page->yResolutionTag, resolution.y);
}

// Creates and adds the page's tags; 0, or the code of an add that fails the
// open. Values that cannot be set are not reported.
int32_t AddPageTags(JBIGPage* page, const Bih& bih) {
    bool chainEnded = false;
    for (const PageTagRow& row : kPageTags) {
        if (row.onFailure == AddFailure::EndsChain && chainEnded) continue;
        KivtTag tag = KivtTagNew(row.number, row.type, 0);
        page->*row.handle = tag;
        int32_t result = KivtTagSetAdd(page->tags, tag);
        if (result != 0) {
            if (row.onFailure == AddFailure::FailsOpen) return result;
            if (row.onFailure == AddFailure::EndsChain) chainEnded = true;
            continue;
        }
        if (row.value != nullptr) (void)KivtTagPutValue(tag, row.value(bih));
        if (row.number == PAGE_TAG_Y_RESOLUTION) PutResolutions(page, bih);
    }
    return 0;
}

bool IsNewPageMode(uint32_t mode) {
    uint32_t kind = mode & PAGE_MODE_KIND_MASK;
    return kind == PAGE_MODE_NEW || kind == PAGE_MODE_APPEND;
}

}  // namespace

void ReleasePage(JBIGPage* page) {
    if (page->tags != 0) (void)KivtTagSetFree(page->tags);
    LocalFree(page);
}

extern "C" int32_t KIVAPI ZorAZUZPageOpen(JBIGInstance* instance, JBIGPage** out, int32_t index,
                                          uint32_t mode) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    if (out == nullptr) return ERR_INVALID_PARAMETER;
    if (index > LAST_PAGE_INDEX) return ERR_NO_SUCH_PAGE;

    // A new document whose page has been written and closed: its header now
    // holds the page's real size. From here on it counts as read.
    if (instance->creating == 1 && instance->pageWritten == 1) {
        RewindDocument(instance);
        instance->creating = 0;
        int32_t result = ReadDocumentHeader(instance);
        if (result != 0) return result;
    }

    auto* page = static_cast<JBIGPage*>(LocalAlloc(LMEM_FIXED, sizeof(JBIGPage)));
    if (page == nullptr) {
        instance->lastError = ERR_OUT_OF_MEMORY;
        return ERR_OUT_OF_MEMORY;
    }
    *page = JBIGPage{};
    page->link.next = &page->link;
    page->link.prev = &page->link;
    page->owner = instance;

    RewindDocument(instance);
    if (IsNewPageMode(mode)) instance->bih = DEFAULT_BIH;

    int32_t result = KivtTagSetNew(&page->tags);
    if (result == 0) result = AddPageTags(page, instance->bih);
    if (result != 0) {
        ReleasePage(page);
        instance->lastError = result;
        return result;
    }

    page->mode = mode;
    page->index = index;
    page->position = 0;
    page->link.next = instance->pages.next;
    page->link.prev = &instance->pages;
    instance->pages.next->prev = &page->link;
    instance->pages.next = &page->link;
    *out = page;
    return 0;
}
