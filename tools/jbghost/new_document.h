// Writing a new document through the driver and checking what came of it;
// shared by copy and create.
#ifndef JBGHOST_NEW_DOCUMENT_H
#define JBGHOST_NEW_DOCUMENT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document_session.h"

// Creates DEST anew, opens a new page, lets `describe` set the page's tags,
// writes the bytes and closes the page and the document. Returns 0 or the
// failure code; `step` says where it failed ("create", "page open", "page
// tags", "write").
int32_t WriteNewDocument(const DriverEntries& entries, const std::wstring& dest,
                         const std::vector<uint8_t>& bytes,
                         const std::function<int32_t(DocumentSession&)>& describe, const char** step);

// Re-opens DEST for reading and compares its page data with `expected`.
// Prints the verdict; returns true when DEST opens and matches byte for byte.
bool VerifyDocument(const DriverEntries& entries, const std::wstring& dest,
                    const std::vector<uint8_t>& expected);

// True, after saying so on standard error, when SOURCE and DEST name one
// local file or one memory file: creating DEST would empty SOURCE.
bool SameLocalFile(const std::wstring& source, const std::wstring& dest, const char* command);

#endif
