// Document open and close, and the page count of a JBIG document.
#include "document_stream.h"
#include "entry_points.h"
#include "open_parameters.h"

namespace {

int32_t Refuse(JBIGInstance* instance) {
    instance->lastError = ERR_UNSUPPORTED_DOCUMENT;
    return ERR_UNSUPPORTED_DOCUMENT;
}

bool VetoedByHost(KivtSet tags) {
    uint32_t veto = 0;
    // A missing tag or one without a readable value does not veto.
    return KivtTagGetValue(KivtTagSetFind(tags, TAG_OPEN_VETO), &veto) == 0 && veto != 0;
}

void SetFormatId(KivtSet tags) {
    (void)KivtTagPutValue(KivtTagSetFind(tags, TAG_FORMAT_ID), JBIG_FORMAT_ID);
}

}  // namespace

extern "C" int32_t KIVAPI ZorAZUZDocOpen(JBIGInstance* instance) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    if (VetoedByHost(instance->tags)) return ERR_UNSUPPORTED_DOCUMENT;

    instance->stream = OpenDocumentStream(&instance->io, instance->tags);
    if (instance->stream < 0) {
        instance->stream = CreateDocumentStream(&instance->io, instance->tags, instance->stream);
        if (instance->stream < 0) {
            instance->lastError = instance->stream;
            return instance->stream;
        }
        instance->creating = 1;
        instance->pageWritten = 0;
        // A new file is empty and its stream at 0, whatever document the
        // instance held before: a size kept from that one would let the
        // page's data be read past the end of what was written.
        instance->position = 0;
        instance->fileSize = 0;
        SetFormatId(instance->tags);
        return 0;
    }

    instance->creating = 0;
    instance->fileSize = CallSeek(&instance->io, instance->stream, 0, SEEK_FROM_END);
    instance->position = instance->fileSize;
    RewindDocument(instance);
    // Unsigned: a size that could not be learnt (a negative code) is not
    // taken as a short file; the header read and the rules decide.
    if (static_cast<uint32_t>(instance->fileSize) < BIH_SIZE) return Refuse(instance);

    int32_t result = ReadDocumentHeader(instance);
    if (result != 0) return result;
    if (CheckBih(instance->bih) != BihRule::Accepted) return Refuse(instance);

    // The page data starts with the header itself.
    RewindDocument(instance);
    SetFormatId(instance->tags);
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZDocClose(JBIGInstance* instance) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    // Each close unlinks its page; the most recently opened goes first. A
    // header patch that failed stays in the last error, where a host that
    // left the page's close to this call can find it.
    while (instance->pages.next != &instance->pages) {
        (void)ZorAZUZPageClose(reinterpret_cast<JBIGPage*>(instance->pages.next));
    }
    if (instance->stream >= 0) {
        // Nothing is left to do about a stream that will not close.
        (void)CallClose(&instance->io, instance->stream);
        instance->stream = -1;
    }
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZDocPageCount(JBIGInstance* instance) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    // A new document has its page once the page has been closed (and its
    // header completed).
    return instance->creating == 1 && instance->pageWritten == 0 ? 0 : 1;
}

extern "C" int32_t KIVAPI ZorAZUZDocPageCheck(JBIGInstance* instance, int32_t, int32_t* out) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    if (out != nullptr) *out = 1;
    return ZorAZUZDocPageCount(instance);
}

// A JBIG document holds its single page in place. Neither reads its
// instance, so any argument, a null instance too, gives 0.
extern "C" int32_t KIVAPI ZorAZUZDocPageMove(JBIGInstance*, int32_t, int32_t, int32_t) {
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZDocPageDelete(JBIGInstance*, int32_t, int32_t) {
    return 0;
}
