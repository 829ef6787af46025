// The tag library as the driver sees it. The document tags, the format id
// and the open flags are the driver's interface with its host and are
// defined in its public header. The driver imports the tag operations by
// ordinal; it looks up KivtTagUnicodeGetCount and GetFormatNameProcExW by
// name at run time.
#ifndef HOST_DOCUMENT_TAGS_H
#define HOST_DOCUMENT_TAGS_H

#include <cstdint>

#include "../include/kivtiffn.h"
#include "../include/zorazuz.h"

// Information word bits of the tag library.
constexpr uint32_t TAG_INFO_HIDDEN = KIVT_INFO_HIDDEN;  // data not handed out
constexpr uint32_t TAG_INFO_UTF16  = KIVT_INFO_UTF16;   // text is UTF-16

// Module name under which the loaded tag library is found.
constexpr const char* TAG_LIBRARY_MODULE = "kivtiffn.dll";

#endif
