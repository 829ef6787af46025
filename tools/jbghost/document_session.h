// One driver instance with its document and page, as a host drives them:
// the name and open flags go into the document tags, the page data moves
// through ZorAZUZPageRead and ZorAZUZPageWrite, and everything opened is
// closed and freed when the session ends.
#ifndef JBGHOST_DOCUMENT_SESSION_H
#define JBGHOST_DOCUMENT_SESSION_H

#include <cstdint>
#include <string>

#include "../../format/bih.h"
#include "byte_source.h"
#include "driver_library.h"

// Open flags a host puts in tag 2314.
constexpr uint32_t HOST_OPEN_READ = 0;                          // read an existing document only
constexpr uint32_t HOST_OPEN_NEW = OPEN_CREATE | OPEN_NO_EXISTING;  // always a new document

class DocumentSession : public ByteSource {
public:
    explicit DocumentSession(const DriverEntries& entries) : entries_(entries) {}
    ~DocumentSession() override;
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    // Makes the instance, names the document and opens it with the flags.
    // Returns 0 or the failure code (ZorAZUZNew's, a tag library code, or
    // ZorAZUZDocOpen's).
    int32_t Open(const std::wstring& name, uint32_t openFlags);

    // The thread's last error right after ZorAZUZDocOpen failed, where the
    // driver leaves the reason a system or a server gave; 0 when the open
    // did not fail.
    uint32_t openError() const { return openError_; }

    int32_t PageCount() const;

    // Opens the page in the given mode; 0 or the failure code.
    int32_t OpenPage(uint32_t mode);

    // The next piece of the page data: its size, 0 at the end of the
    // document, or the failure code (a code that the stream gave, or the
    // instance's lastError after a -1).
    int32_t Read(uint8_t* buffer, uint32_t capacity) override;

    // Writes bytes at the page's position; 0 or the failure code.
    int32_t Write(const uint8_t* data, size_t size);

    // Closes the page (a new document's header is completed here); 0.
    int32_t ClosePage();

    // The page's tag set, or 0 without a page.
    KivtSet PageTags() const;

    // Sets a LONG value of a page tag; 0 or the tag library's code.
    int32_t SetPageValue(uint32_t number, uint32_t value);

    JBIGInstance* instance() const { return instance_; }
    JBIGPage* page() const { return page_; }
    const DriverEntries& entries() const { return entries_; }

private:
    const DriverEntries& entries_;
    JBIGInstance* instance_ = nullptr;
    JBIGPage* page_ = nullptr;
    uint32_t openError_ = 0;
};

// What the host reads of a document itself, through the stream functions
// of a driver instance (ZorAZUZGetIOFnsW), when the driver refuses it: the
// size and the first 20 bytes, for saying which header rule is broken.
struct HeaderProbe {
    int32_t code = 0;           // 0, or why the stream could not be read
    int32_t size = -1;          // size in bytes, or -1 when the end could not be found
    uint32_t got = 0;           // header bytes read, up to 20
    uint8_t bytes[BIH_SIZE] = {};
};
HeaderProbe ProbeHeader(const DriverEntries& entries, const std::wstring& name);

#endif
