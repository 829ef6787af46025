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
// gave `delivered` bytes of its page data (-1: no read began).
void ReportRefusedSource(const DriverEntries& entries, const char* command, const std::wstring& source,
                         int32_t code, const char* step, int64_t delivered);

// Opens the document `written` for reading and compares its page data with
// what `expected` gives. True when it opens and matches byte for byte;
// `report` is the verdict, one line that calls the document `shown`.
bool VerifyDocument(const DriverEntries& entries, const std::wstring& written, const std::wstring& shown,
                    ByteSource& expected, std::string* report);

// True, after saying so on standard error, when SOURCE and DEST name one
// local file (under one name, or through a hard or symbolic link) or one
// memory file: replacing DEST would replace SOURCE.
bool SameDocument(const std::wstring& source, const std::wstring& dest, const char* command);

// False, after saying why, when DEST cannot take a new document: a URL (the
// driver writes none) or a folder.
bool DestinationUsable(const std::wstring& dest, const char* command);

// True when DEST names an existing file or memory file.
bool DestinationExists(const std::wstring& dest);

// The closing line of a failed copy or create: DEST untouched, or not made.
std::string DestinationUntouched(const char* command, const std::wstring& dest, bool existed);

#endif
