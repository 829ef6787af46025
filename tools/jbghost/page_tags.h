// A page's TIFF tags as the host reads them: numbers and types from the tag
// library, data through ZorAZUZPageGetData, which withholds the data of
// tags that are not handed out.
#ifndef JBGHOST_PAGE_TAGS_H
#define JBGHOST_PAGE_TAGS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver_library.h"

struct TagReading {
    uint32_t number = 0;                                 // TIFF tag number
    uint32_t type = 0;                                   // TIFF field type
    uint32_t count = 0;                                  // elements of data
    int32_t code = 0;                                    // 0, or why the data was not read
    std::vector<int64_t> integers;                       // BYTE, SHORT, LONG and signed forms
    std::vector<std::pair<int64_t, int64_t>> rationals;  // RATIONAL, SRATIONAL
    std::string text;                                    // ASCII, without its NUL
    std::vector<uint8_t> bytes;                          // any other type, as stored
};

// Every tag of the page's set, in the set's order.
std::vector<TagReading> ReadPageTags(const DriverEntries& entries, JBIGPage* page);

// Every tag of the instance's document tag set, in the set's order.
std::vector<TagReading> ReadDocumentTags(const DriverEntries& entries, JBIGInstance* instance);

// Gives every tag of `from` whose data is handed out the same data in
// `to`, adding tags that `to` lacks; counts them in `carried`. Returns 0 or
// the first failure code.
int32_t CarryOverTags(const DriverEntries& entries, JBIGPage* from, KivtSet to, size_t* carried);

// The value as text: "1728", "200/1", "34661 (JBIG)", "\"text\"",
// "not handed out".
std::string TagValueText(const TagReading& tag);

#endif
