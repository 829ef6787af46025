// Reading one document through the driver, as info and check do, piece by
// piece, and saying why it was refused when it was.
#ifndef JBGHOST_EXAMINATION_H
#define JBGHOST_EXAMINATION_H

#include <cstdint>
#include <optional>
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
    int64_t delivered = -1;          // page data bytes the driver gave; -1: no read began
    bool haveHeader = false;         // the 20 header bytes were read
    uint8_t header[BIH_SIZE] = {};   // in file order
    std::vector<TagReading> tags;    // the page tags (accepted documents)
    bool vlength = false;            // the header sets VLENGTH (accepted documents)
    std::optional<uint32_t> newLength;  // the length of the NEWLEN marker, when VLENGTH is set and one came
    std::string ruleId;              // refused by a header rule: its identifier
    std::string ruleText;            // and its explanation
    std::string note;                // the host's own finding about a refused name, or empty
};

// Opens the document for reading, reads its page data to the end, and
// collects what info and check show. A refused document's header and size
// are read by the host itself, through the stream functions of a fresh
// instance and, for a local file, from the system.
Inspection Inspect(const DriverEntries& entries, const std::wstring& name);

// Whether the `delivered` bytes of page data that the driver gave without
// a failure may be taken as the whole document: 0, or ERR_END_OF_DATA when
// they do not hold the header, or ERR_SHORT_READ when a local file holds
// another number of bytes (a document of 2 GiB or more, whose size the
// driver's 32-bit positions cannot hold).
int32_t JudgeDelivery(const std::wstring& name, int64_t delivered);

// What Inspect reports for a document that failed with `code` at `step`,
// after the driver gave `delivered` bytes of its page data (-1: no read).
Inspection Refusal(const DriverEntries& entries, const std::wstring& name, int32_t code,
                   const char* step, int64_t delivered = -1);

// "ERR_SHORT_READ: a read delivered fewer bytes than asked for", or the bare
// number for a code that is not the driver's (a tag library's, a stream's).
std::string CodeText(int32_t code);

// The code's constant name, or the number as text.
std::string CodeName(int32_t code);

// Why a document was refused, on one line: the code with its meaning and,
// when a header rule is broken, the rule.
std::string RefusalText(const Inspection& inspection);

#endif
