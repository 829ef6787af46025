// The open parameters of a document, read from the instance's document tags,
// and the two stream operations that document open needs: opening the
// existing document and creating a new one.
#ifndef DRIVER_OPEN_PARAMETERS_H
#define DRIVER_OPEN_PARAMETERS_H

#include <cstdint>
#include <string>

#include "../host/document_tags.h"
#include "../stream/io_funcs.h"

// The driver's one exception: a failure while the open parameters are read.
// Thrown by value by the routines below and caught only by
// OpenDocumentStream and CreateDocumentStream.
class KivException {
public:
    int32_t code;  // the result code it carries
};

struct OpenParameters {
    std::wstring fileName;   // 4104: name of the file or URL, cut at its first NUL
    int32_t formatId;        // 2311: the format asked for; the driver's is 0x120000
    uint32_t fileType;       // 2323: four-character file-type code, passed on unread
    uint32_t baseLocation;   // 2324: address of a UTF-16 base location, or 0; passed on unread
    uint32_t openFlags;      // 2314: access and sharing bits, OPEN_CREATE, OPEN_NO_EXISTING
};

// Each raises KivException: ERR_TAG_MISSING for a missing document tag, the
// tag library's code for a failing call, ERR_NOT_AVAILABLE for a UTF-16
// name when the library lacks KivtTagUnicodeGetCount, ERR_OUT_OF_MEMORY when
// a name buffer cannot be had.
OpenParameters ReadOpenParameters(KivtSet tags);
std::wstring ReadFileName(KivtSet tags);
// A tag's data as n narrow characters (n from KivtTagGetCount).
std::string ReadTagText(KivtTag tag);
// A UTF-16 text tag's data as n units (n from TagUnicodeLength).
std::wstring ReadTagTextW(KivtTag tag);
// Length of a tag's text in UTF-16 units, from the tag library's
// KivtTagUnicodeGetCount, looked up once per process in the already loaded
// kivtiffn.dll; a library that is not loaded counts as lacking it.
uint32_t TagUnicodeLength(KivtTag tag);

// Opens the existing document through io: the handle that Open returned,
// ERR_OPEN_FAILED when OPEN_NO_EXISTING is set (nothing is opened), Open's
// own failure code, or the failure of reading the parameters. Open receives
// the open flags without OPEN_CREATE and OPEN_NO_EXISTING.
int32_t OpenDocumentStream(const IOFuncs* io, KivtSet tags);

// Creates the document after openResult (what OpenDocumentStream gave) when
// OPEN_CREATE allows it: the handle that Create returned, openResult itself
// when creating is not allowed, ERR_UNSUPPORTED_DOCUMENT for a format id
// other than the driver's, Create's failure code, or the failure of reading
// the parameters. Create receives the driver's format id and flags 0.
int32_t CreateDocumentStream(const IOFuncs* io, KivtSet tags, int32_t openResult);

#endif
