// Writing a new document through the driver and checking what came of it;
// shared by copy and create.
#ifndef JBGHOST_NEW_DOCUMENT_H
#define JBGHOST_NEW_DOCUMENT_H

#include <cstdint>
#include <functional>
#include <string>

#include "byte_source.h"
#include "document_session.h"

struct WriteOutcome {
    int32_t code = 0;           // 0, or the failure code
    const char* step = "";      // where it failed: "create", "page open", "page tags", "read", "write", "page close"
    bool sourceFailed = false;  // the source's read failed ("read"), not the new document
    int64_t bytes = 0;          // bytes written
};

// Creates the document `name` anew, opens a new page, lets `describe` set
// the page's tags, writes what `source` gives piece by piece and closes the
// page and the document.
WriteOutcome WriteNewDocument(const DriverEntries& entries, const std::wstring& name, ByteSource& source,
                              const std::function<int32_t(DocumentSession&)>& describe);

// Opens an existing document for reading and its page: 0, or the failure
// code with the step that failed ("open", "page open") in `step`.
int32_t OpenToRead(DocumentSession& session, const std::wstring& source, const char** step);

// Says why the driver refused the source of a command, after the driver
// gave `delivered` bytes of its page data (-1: no read began); `openError`
// is the last error after a failed open (DocumentSession::openError).
void ReportRefusedSource(const DriverEntries& entries, const char* command, const std::wstring& source,
                         int32_t code, const char* step, int64_t delivered, uint32_t openError = 0);

// Opens the document `written` for reading and compares its page data with
// what `expected` gives. True when it opens and matches byte for byte;
// `report` is the verdict, one line that calls the document `shown`.
bool VerifyDocument(const DriverEntries& entries, const std::wstring& written, const std::wstring& shown,
                    ByteSource& expected, std::string* report);

#endif
