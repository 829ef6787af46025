// Reading one document whole through the driver, as info and check do, and
// saying why it was refused when it was.
#ifndef JBGHOST_EXAMINATION_H
#define JBGHOST_EXAMINATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "document_session.h"
#include "header_report.h"
#include "page_tags.h"

struct Inspection {
    std::wstring name;               // as given
    int32_t code = 0;                // 0 when accepted, else the failure code
    const char* step = "";           // where it failed: "open", "page open", "read"
    int32_t pages = 0;               // ZorAZUZDocPageCount after the open
    int64_t size = -1;               // bytes of the document, -1 when unknown
    bool haveHeader = false;         // the 20 header bytes were read
    uint8_t header[BIH_SIZE] = {};   // in file order
    std::vector<TagReading> tags;    // the page tags (accepted documents)
    std::string ruleId;              // refused by a header rule: its identifier
    std::string ruleText;            // and its explanation
    std::string note;                // the host's own finding about a refused name, or empty
};

// Opens the document for reading, reads its page data whole (into `data`
// when it is given), and collects what info and check show. A refused
// document's header and size are read by the host itself, through the
// stream functions of a fresh instance.
Inspection Inspect(const DriverEntries& entries, const std::wstring& name,
                   std::vector<uint8_t>* data = nullptr);

// What Inspect reports for a document that failed with `code` at `step`.
Inspection Refusal(const DriverEntries& entries, const std::wstring& name, int32_t code,
                   const char* step);

// "ERR_SHORT_READ: a read delivered fewer bytes than asked for", or the bare
// number for a code that is not the driver's (a tag library's, a stream's).
std::string CodeText(int32_t code);

// The code's constant name, or the number as text.
std::string CodeName(int32_t code);

// Why a document was refused, on one line: the code with its meaning and,
// when a header rule is broken, the rule.
std::string RefusalText(const Inspection& inspection);

#endif
