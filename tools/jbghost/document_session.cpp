#include "document_session.h"

#include "../../hosting/result_codes.h"

DocumentSession::~DocumentSession() {
    // ZorAZUZFree closes the page and the document as ZorAZUZDocClose does.
    if (instance_ != nullptr) entries_.Free(instance_);
}

int32_t DocumentSession::Open(const std::wstring& name, uint32_t openFlags) {
    int32_t result = entries_.New(&instance_);
    if (result != 0) {
        instance_ = nullptr;
        return result;
    }
    KivtSet tags = entries_.DocTags(instance_);
    result = KivtTagPutTextW(KivtTagSetFind(tags, TAG_FILE_NAME), name.c_str());
    if (result != 0) return result;
    result = KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), openFlags);
    if (result != 0) return result;
    result = entries_.DocOpen(instance_);
    openError_ = result != 0 ? GetLastError() : 0;
    return result;
}

int32_t DocumentSession::PageCount() const { return entries_.DocPageCount(instance_); }

int32_t DocumentSession::OpenPage(uint32_t mode) {
    JBIGPage* page = nullptr;
    int32_t result = entries_.PageOpen(instance_, &page, 0, mode);
    if (result == 0) page_ = page;
    return result;
}

int32_t DocumentSession::Read(uint8_t* buffer, uint32_t capacity) {
    int32_t got = entries_.PageRead(page_, buffer, capacity);
    // Never more than was asked: a count beyond it would name bytes that
    // are not in the buffer.
    if (got > 0 && static_cast<uint32_t>(got) > capacity) return static_cast<int32_t>(capacity);
    if (got >= 0) return got;
    if (got != -1) return got;  // the stream's own code, not kept in lastError
    int32_t reason = entries_.Error(instance_);
    if (reason == ERR_END_OF_DATA) return 0;
    // A stream function may itself answer -1; lastError then holds
    // nothing newer than before, and -1 is the only report there is.
    return reason != 0 ? reason : -1;
}

int32_t DocumentSession::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        int32_t piece = static_cast<int32_t>(size < TRANSFER_SIZE ? size : TRANSFER_SIZE);
        if (entries_.PageWrite(page_, data, piece) != piece) {
            int32_t reason = entries_.Error(instance_);
            return reason != 0 ? reason : -1;
        }
        data += piece;
        size -= static_cast<size_t>(piece);
    }
    return 0;
}

int32_t DocumentSession::ClosePage() {
    if (page_ == nullptr) return 0;
    JBIGPage* page = page_;
    page_ = nullptr;
    return entries_.PageClose(page);
}

KivtSet DocumentSession::PageTags() const { return page_ ? entries_.PageTags(page_) : 0; }

int32_t DocumentSession::SetPageValue(uint32_t number, uint32_t value) {
    return KivtTagPutValue(KivtTagSetFind(PageTags(), number), value);
}

HeaderProbe ProbeHeader(const DriverEntries& entries, const std::wstring& name) {
    HeaderProbe probe;
    JBIGInstance* instance = nullptr;
    probe.code = entries.New(&instance);
    if (probe.code != 0) return probe;
    // A new instance holds the driver's built-in stream functions, which
    // take UTF-16 names (version 4) and serve local files, URLs and mem:
    // names alike.
    IOFuncs io{};
    probe.code = entries.GetIOFnsW(instance, &io);
    if (probe.code == 0) {
        int32_t stream = io.Open(name.c_str(), static_cast<int32_t>(JBIG_FORMAT_ID),
                                 static_cast<int32_t>(FILE_TYPE_KIVV), nullptr, 0);
        if (stream <= 0) {
            probe.code = stream;
        } else {
            probe.size = io.Seek(stream, 0, SEEK_FROM_END);
            // Back to the start, also after a failed seek to the end, which
            // may have moved the stream (a local file of 2 GiB or more). A
            // stream that cannot be positioned at all (an http stream under
            // some WinInet builds) has not moved: its header is still ahead.
            int32_t start = io.Seek(stream, 0, SEEK_FROM_START);
            bool atStart = start == 0 || (probe.size < 0 && start < 0);
            if (probe.size < 0) probe.size = -1;
            if (atStart) {
                while (probe.got < BIH_SIZE) {
                    int32_t got = io.Read(stream, probe.bytes + probe.got,
                                          static_cast<int32_t>(BIH_SIZE - probe.got));
                    if (got <= 0) {
                        if (got < 0 && probe.got == 0) probe.code = got;
                        break;
                    }
                    probe.got += static_cast<uint32_t>(got);
                }
            }
            (void)io.Close(stream);  // only read: nothing to lose at close
        }
    }
    entries.Free(instance);
    return probe;
}
