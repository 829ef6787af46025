// Document tags in an instance's tag set, and the tag library as the driver
// sees it. The driver imports the tag operations by ordinal; it looks up
// KivtTagUnicodeGetCount and GetFormatNameProcExW by name at run time.
#ifndef HOST_DOCUMENT_TAGS_H
#define HOST_DOCUMENT_TAGS_H

#include <cstdint>

#include "../toolkit/kivtiffn/kivtiffn.h"

constexpr uint32_t TAG_FILE_NAME     = 4104;  // ASCII: narrow or UTF-16 file name
constexpr uint32_t TAG_FORMAT_ID     = 2311;  // LONG: format id
constexpr uint32_t TAG_FILE_TYPE     = 2323;  // LONG: four-character file-type code
constexpr uint32_t TAG_BASE_LOCATION = 2324;  // LONG: address of a UTF-16 base location, or 0
constexpr uint32_t TAG_OPEN_FLAGS    = 2314;  // LONG: open flags
constexpr uint32_t TAG_OPEN_VETO     = 2329;  // host's: non-zero makes document open fail

constexpr uint32_t JBIG_FORMAT_ID = 0x120000;        // the driver's format id
constexpr uint32_t FILE_TYPE_KIVV = 0x4B495656;      // "KIVV", first letter most significant
constexpr uint32_t DEFAULT_OPEN_FLAGS = 0x10002;     // create when missing; read and write

// Open flags of tag 2314 that belong to the driver.
constexpr uint32_t OPEN_CREATE      = 0x00010000;    // create the document when it cannot be opened
constexpr uint32_t OPEN_NO_EXISTING = 0x00020000;    // never open an existing document

// Information word bits of the tag library.
constexpr uint32_t TAG_INFO_HIDDEN = 0x08;           // data not handed out
constexpr uint32_t TAG_INFO_UTF16  = 0x10;           // text is UTF-16

// Module name under which the loaded tag library is found.
constexpr const char* TAG_LIBRARY_MODULE = "kivtiffn.dll";

#endif
