// A file that the host itself writes or reads through the driver's built-in
// stream functions (ZorAZUZGetIOFnsW of a new instance), which serve local
// files and mem: names alike: how jbghost writes a TIFF and reads it back.
#ifndef JBGHOST_STREAM_FILE_H
#define JBGHOST_STREAM_FILE_H

#include <cstdint>
#include <string>

#include "byte_source.h"
#include "driver_library.h"
#include "tiff_file.h"

class StreamFile : public ByteSource, public TiffInput {
public:
    explicit StreamFile(const DriverEntries& entries) : entries_(entries) {}
    ~StreamFile() override;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Makes the file anew, empty (an existing one is replaced), or opens an
    // existing one for reading. 0 or the failure code.
    int32_t Create(const std::wstring& name);
    int32_t Open(const std::wstring& name);

    // Writes all bytes at the position; 0 or the failure code.
    int32_t Write(const uint8_t* data, uint32_t size);

    // Moves to `offset` from the start; 0 or the failure code.
    int32_t SeekTo(uint32_t offset);

    // Closes the stream: 0 or the failure code that Close gave, which for
    // a new file may mean that its last bytes did not reach it.
    int32_t Close();

    // ByteSource: the next bytes from the position.
    int32_t Read(uint8_t* buffer, uint32_t capacity) override;

    // TiffInput.
    uint64_t Size() override;
    bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t size) override;

private:
    int32_t Begin();

    const DriverEntries& entries_;
    JBIGInstance* instance_ = nullptr;
    IOFuncs io_{};
    int32_t stream_ = 0;  // above 0 while open
};

#endif
