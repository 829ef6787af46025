/*
 * Carries the host's file reads and writes through the stream functions of a driver instance of
 * its own. Create and Open call Begin, which makes the instance and fetches its function table;
 * the stream they store then serves the other methods until Close. Reading, writing and seeking
 * share that stream's one position, so a call that moves it decides where the next Read or Write
 * lands.
 */
#include "stream_file.h"

#include "../../hosting/result_codes.h"

StreamFile::~StreamFile() {
    // A stream still open here belongs to a failed job; its result is of
    // no use any more.
    (void)Close();
    if (instance_ != nullptr) entries_.Free(instance_);
}

int32_t StreamFile::Begin() {
    if (instance_ != nullptr) return 0;
    int32_t result = entries_.New(&instance_);
    if (result != 0) {
        instance_ = nullptr;
        return result;
    }
    // The built-in table takes UTF-16 names (version 4).
    return entries_.GetIOFnsW(instance_, &io_);
}

int32_t StreamFile::Create(const std::wstring& name) {
    int32_t result = Begin();
    if (result != 0) return result;
    int32_t stream = io_.Create(name.c_str(), static_cast<int32_t>(JBIG_FORMAT_ID),
                                static_cast<int32_t>(FILE_TYPE_KIVV), nullptr, 0);
    // A stream of 0 is a failure too, but returning 0 would tell the caller of success, so it
    // becomes a code of its own.
    if (stream <= 0) return stream < 0 ? stream : ERR_CREATE_FAILED;
    stream_ = stream;
    return 0;
}

int32_t StreamFile::Open(const std::wstring& name) {
    int32_t result = Begin();
    if (result != 0) return result;
    int32_t stream = io_.Open(name.c_str(), static_cast<int32_t>(JBIG_FORMAT_ID),
                              static_cast<int32_t>(FILE_TYPE_KIVV), nullptr, 0);
    if (stream <= 0) return stream < 0 ? stream : ERR_OPEN_FAILED;
    stream_ = stream;
    return 0;
}

int32_t StreamFile::Write(const uint8_t* data, uint32_t size) {
    while (size > 0) {
        int32_t piece = static_cast<int32_t>(size < TRANSFER_SIZE ? size : TRANSFER_SIZE);
        int32_t result = io_.Write(stream_, data, piece);
        if (result < 0) return result;
        data += piece;
        size -= static_cast<uint32_t>(piece);
    }
    return 0;
}

int32_t StreamFile::SeekTo(uint32_t offset) {
    if (offset > IO_LARGEST_POSITION) return ERR_SEEK_FAILED;
    int32_t at = io_.Seek(stream_, static_cast<int32_t>(offset), SEEK_FROM_START);
    if (at < 0) return at;
    return static_cast<uint32_t>(at) == offset ? 0 : ERR_SEEK_FAILED;
}

int32_t StreamFile::Close() {
    if (stream_ <= 0) return 0;
    int32_t result = io_.Close(stream_);
    // Zeroed even when closing failed, so that the destructor does not close the stream a second
    // time.
    stream_ = 0;
    return result < 0 ? result : 0;
}

int32_t StreamFile::Read(uint8_t* buffer, uint32_t capacity) {
    int32_t ask = static_cast<int32_t>(capacity < TRANSFER_SIZE ? capacity : TRANSFER_SIZE);
    int32_t got = io_.Read(stream_, buffer, ask);
    // Never more than was asked: a count beyond it would name bytes that
    // are not in the buffer.
    return got > ask ? ask : got;
}

uint64_t StreamFile::Size() {
    // The end's position is the size; the stream is left there, so a Read after it needs a SeekTo
    // first.
    int32_t end = io_.Seek(stream_, 0, SEEK_FROM_END);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool StreamFile::ReadAt(uint64_t offset, uint8_t* buffer, uint32_t size) {
    if (offset > IO_LARGEST_POSITION || SeekTo(static_cast<uint32_t>(offset)) != 0) return false;
    uint32_t got = 0;
    // Read gives at most TRANSFER_SIZE bytes a call, so the pieces are gathered; an end before
    // size bytes is a failure.
    while (got < size) {
        int32_t piece = Read(buffer + got, size - got);
        if (piece <= 0) return false;
        got += static_cast<uint32_t>(piece);
    }
    return true;
}
