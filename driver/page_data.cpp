// Page data: the raw file moved between the host's buffer and the stream,
// and page close with the header patch of a new document.
#include "document_stream.h"
#include "entry_points.h"
#include "page.h"
#include "position.h"

namespace {

// Where the patch writes the page's size into a new document's header.
struct HeaderPatch {
    uint32_t offset;             // file offset of the big-endian field
    KivtTag JBIGPage::*tag;      // the page tag that holds its value
};

constexpr uint32_t PATCH_FIELD_SIZE = 4;
constexpr uint32_t PATCH_SIZE = 2 * PATCH_FIELD_SIZE;

const HeaderPatch kHeaderPatch[] = {
    {BIH_XD_OFFSET, &JBIGPage::imageWidthTag},
    {BIH_YD_OFFSET, &JBIGPage::imageLengthTag},
};
static_assert(BIH_YD_OFFSET == BIH_XD_OFFSET + PATCH_FIELD_SIZE,
              "width and length lie side by side: one write patches both");

// Brings the stream to the page's position, seeking only when the instance
// does not already stand there. False, with ERR_SEEK_FAILED recorded and the
// position lost, when the stream lands anywhere else.
bool PositionStream(JBIGPage* page) {
    if (StandAt(page->owner, page->position)) return true;
    page->owner->lastError = ERR_SEEK_FAILED;
    return false;
}

// Follows a write of `count` bytes at the instance's position: a result that
// is not negative counts as all bytes written, never as more.
void AccountWrite(JBIGInstance* instance, int32_t result, int32_t count) {
    instance->position = result >= 0 ? AdvancedPosition(instance->position, count) : -1;
    if (instance->position > instance->fileSize) instance->fileSize = instance->position;
}

// Writes the page's width and length into the header, both in one write:
// two writes would let a failure between them leave a header that holds the
// new width beside the old length. A field whose tag has no readable value
// keeps the bytes the host wrote there, and the write covers the other
// alone. 0, or the failure, after which the header may hold neither or part
// of the page's size: the document is then incomplete.
int32_t PatchHeader(JBIGPage* page) {
    JBIGInstance* instance = page->owner;
    uint8_t bytes[PATCH_SIZE];
    uint32_t first = PATCH_SIZE, end = 0;
    for (const HeaderPatch& field : kHeaderPatch) {
        uint32_t value = 0;
        if (KivtTagGetValue(page->*field.tag, &value) != 0) continue;
        uint32_t at = field.offset - BIH_XD_OFFSET;
        WriteBigEndian32(value, bytes + at);
        if (at < first) first = at;
        end = at + PATCH_FIELD_SIZE;
    }
    if (end == 0) return 0;
    const int32_t offset = static_cast<int32_t>(BIH_XD_OFFSET + first);
    const int32_t count = static_cast<int32_t>(end - first);
    if (!StandAt(instance, offset)) return ERR_SEEK_FAILED;
    int32_t result = CallWrite(&instance->io, instance->stream, bytes + first, count);
    AccountWrite(instance, result, count);
    return result < 0 ? result : 0;
}

}  // namespace

extern "C" int32_t KIVAPI ZorAZUZPageRead(JBIGPage* page, void* buffer, uint32_t length) {
    if (page == nullptr) return ERR_INVALID_HANDLE;
    if (buffer == nullptr && length != 0) return ERR_INVALID_PARAMETER;
    JBIGInstance* instance = page->owner;
    if (page->position >= instance->fileSize) {
        instance->lastError = ERR_END_OF_DATA;
        return -1;
    }
    uint32_t remaining = static_cast<uint32_t>(instance->fileSize - page->position);
    int32_t count = static_cast<int32_t>(length < remaining ? length : remaining);
    if (!PositionStream(page)) return -1;

    int32_t result = CallRead(&instance->io, instance->stream, buffer, count);
    if (result < 0) {
        instance->position = -1;
        return result;
    }
    // By what came: the stream stands there, and a position that claimed the
    // full count, or the more that a stream may claim, would let another
    // page's read at that offset skip its seek.
    int32_t came = BytesDelivered(result, count);
    instance->position = AdvancedPosition(instance->position, came);
    if (came < count) return ERR_SHORT_READ;
    page->position += count;
    return count;
}

extern "C" int32_t KIVAPI ZorAZUZPageWrite(JBIGPage* page, const void* buffer, int32_t length) {
    if (page == nullptr) return ERR_INVALID_HANDLE;
    JBIGInstance* instance = page->owner;
    if (length < 0) {
        instance->lastError = ERR_INVALID_PARAMETER;
        return -1;
    }
    if (buffer == nullptr && length != 0) return ERR_INVALID_PARAMETER;
    if (!PositionStream(page)) return -1;
    if (length != 0) {
        int32_t result = CallWrite(&instance->io, instance->stream, buffer, length);
        AccountWrite(instance, result, length);
        if (result < 0) {
            instance->lastError = result;
            return -1;
        }
        // The stream took bytes that end beyond the largest 32-bit offset:
        // no position of the page or the document can follow them.
        if (instance->position < 0) {
            instance->lastError = ERR_WRITE_FAILED;
            return -1;
        }
    }
    page->position += length;
    return length;
}

extern "C" int32_t KIVAPI ZorAZUZPageReset(JBIGPage* page) {
    if (page == nullptr) return ERR_INVALID_HANDLE;
    page->position = 0;
    RewindDocument(page->owner);
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZPageGetData(JBIGPage*, KivtTag tag, uint32_t index, uint32_t type,
                                             uint32_t count, void* buffer) {
    uint32_t info = 0;
    // A tag whose information word cannot be read is left to KivtTagGetData
    // to refuse.
    (void)KivtTagGetInfo(tag, &info);
    if (info & TAG_INFO_HIDDEN) return ERR_TAG_DATA_UNAVAILABLE;
    return KivtTagGetData(tag, index, type, count, buffer);
}

extern "C" int32_t KIVAPI ZorAZUZPageClose(JBIGPage* page) {
    if (page == nullptr) return ERR_INVALID_HANDLE;
    JBIGInstance* instance = page->owner;
    // Without a stream there is no document whose header could be completed.
    int32_t result = instance->creating == 1 && instance->stream >= 0 ? PatchHeader(page) : 0;
    if (result != 0) instance->lastError = result;
    instance->pageWritten = 1;

    page->link.prev->next = page->link.next;
    page->link.next->prev = page->link.prev;
    ReleasePage(page);
    return result;
}
