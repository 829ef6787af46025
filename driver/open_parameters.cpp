// Reading the open parameters from the document tags, and opening or
// creating the document's stream with them.
#include "open_parameters.h"

#include <windows.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "../host/proc_address.h"
#include "../stream/kivmem.h"
#include "../include/zorazuz.h"

namespace {

typedef int32_t (KIVAPI *UnicodeGetCountFn)(KivtTag tag, uint32_t* count);

// The driver's bits of the open flags; the stream functions never see them.
constexpr uint32_t DRIVER_OPEN_FLAGS = OPEN_CREATE | OPEN_NO_EXISTING;

void RaiseIfFailed(int32_t result) {
    if (result < 0) throw KivException{result};
}

// A name buffer of `units` elements; raises ERR_OUT_OF_MEMORY when it cannot
// be had (a count from the tag library may be beyond any buffer).
template <typename Text>
Text TakeBuffer(uint32_t units) {
    try {
        return Text(units, typename Text::value_type{});
    } catch (const std::bad_alloc&) {
        throw KivException{ERR_OUT_OF_MEMORY};
    } catch (const std::length_error&) {
        throw KivException{ERR_OUT_OF_MEMORY};
    }
}

template <typename Text>
void CutAtFirstNul(Text* text) {
    typename Text::size_type end = text->find(typename Text::value_type{});
    if (end != Text::npos) text->resize(end);
}

UnicodeGetCountFn LookUpUnicodeGetCount() {
    // The library is the one the driver already imports from; it is only
    // found here, never loaded for this.
    HMODULE library = GetModuleHandleA(TAG_LIBRARY_MODULE);
    if (library == nullptr) return nullptr;
    return ProcAddress<UnicodeGetCountFn>(library, "KivtTagUnicodeGetCount");
}

uint32_t ReadDocumentTagValue(KivtSet tags, uint32_t number) {
    KivtTag tag = KivtTagSetFind(tags, number);
    if (tag == 0) throw KivException{ERR_TAG_MISSING};
    uint32_t value = 0;
    RaiseIfFailed(KivtTagGetValue(tag, &value));
    return value;
}

// Exceptions end here: the operations below report results only.
int32_t TryReadOpenParameters(KivtSet tags, OpenParameters* parameters) {
    try {
        *parameters = ReadOpenParameters(tags);
        return 0;
    } catch (const KivException& failure) {
        return failure.code;
    } catch (const std::bad_alloc&) {
        // A copy of the converted name that could not be made.
        return ERR_OUT_OF_MEMORY;
    }
}

const void* AddressOf(uint32_t word) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(word));
}

}  // namespace

uint32_t TagUnicodeLength(KivtTag tag) {
    // Looked up on the first need and kept, also when it was not found: a
    // library without the function does not gain it later. Threads that
    // need it first together wait for the one lookup: the initialisation of
    // a local static is guarded.
    static const UnicodeGetCountFn unicodeGetCount = LookUpUnicodeGetCount();
    if (unicodeGetCount == nullptr) throw KivException{ERR_NOT_AVAILABLE};
    uint32_t count = 0;
    RaiseIfFailed(unicodeGetCount(tag, &count));
    return count;
}

std::string ReadTagText(KivtTag tag) {
    uint32_t count = 0;
    RaiseIfFailed(KivtTagGetCount(tag, &count));
    std::string text = TakeBuffer<std::string>(count);
    RaiseIfFailed(KivtTagGetData(tag, 0, KIVT_ASCII, count, text.data()));
    return text;
}

std::wstring ReadTagTextW(KivtTag tag) {
    uint32_t units = TagUnicodeLength(tag);
    std::wstring text = TakeBuffer<std::wstring>(units);
    // Type UNDEFINED on a UTF-16 text tag counts UTF-16 units.
    RaiseIfFailed(KivtTagGetData(tag, 0, KIVT_UNDEFINED, units, text.data()));
    return text;
}

std::wstring ReadFileName(KivtSet tags) {
    KivtTag tag = KivtTagSetFind(tags, TAG_FILE_NAME);
    if (tag == 0) throw KivException{ERR_TAG_MISSING};
    uint32_t info = 0;
    RaiseIfFailed(KivtTagGetInfo(tag, &info));

    std::wstring name;
    if (info & TAG_INFO_UTF16) {
        name = ReadTagTextW(tag);
    } else {
        std::string narrow = ReadTagText(tag);
        CutAtFirstNul(&narrow);
        std::optional<std::wstring> wide = WideString(narrow);
        if (!wide) throw KivException{ERR_OUT_OF_MEMORY};
        name = std::move(*wide);
    }
    CutAtFirstNul(&name);
    return name;
}

OpenParameters ReadOpenParameters(KivtSet tags) {
    OpenParameters parameters;
    parameters.fileName = ReadFileName(tags);
    parameters.formatId = static_cast<int32_t>(ReadDocumentTagValue(tags, TAG_FORMAT_ID));
    parameters.fileType = ReadDocumentTagValue(tags, TAG_FILE_TYPE);
    parameters.baseLocation = ReadDocumentTagValue(tags, TAG_BASE_LOCATION);
    parameters.openFlags = ReadDocumentTagValue(tags, TAG_OPEN_FLAGS);
    return parameters;
}

int32_t OpenDocumentStream(const IOFuncs* io, KivtSet tags) {
    OpenParameters parameters;
    int32_t result = TryReadOpenParameters(tags, &parameters);
    if (result != 0) return result;
    if (parameters.openFlags & OPEN_NO_EXISTING) return ERR_OPEN_FAILED;
    return CallOpen(io, parameters.fileName.c_str(), parameters.formatId,
                    static_cast<int32_t>(parameters.fileType),
                    static_cast<const wchar_t*>(AddressOf(parameters.baseLocation)),
                    static_cast<int32_t>(parameters.openFlags & ~DRIVER_OPEN_FLAGS));
}

int32_t CreateDocumentStream(const IOFuncs* io, KivtSet tags, int32_t openResult) {
    // Read again: the two operations keep nothing between them.
    OpenParameters parameters;
    int32_t result = TryReadOpenParameters(tags, &parameters);
    if (result != 0) return result;
    if (!(parameters.openFlags & OPEN_CREATE) && openResult != 0) return openResult;
    if (parameters.formatId != static_cast<int32_t>(JBIG_FORMAT_ID)) return ERR_UNSUPPORTED_DOCUMENT;
    // A new document is created with flags 0, whatever the open asked for.
    return CallCreate(io, parameters.fileName.c_str(), static_cast<int32_t>(JBIG_FORMAT_ID),
                      static_cast<int32_t>(parameters.fileType), AddressOf(parameters.baseLocation), 0);
}
