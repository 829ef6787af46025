// The host's own access to local files, apart from the driver's stream
// layer: what it hands to the driver (create's DATA, --load's FILE) and what
// it finds out about a name by itself.
#ifndef JBGHOST_LOCAL_FILES_H
#define JBGHOST_LOCAL_FILES_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "byte_source.h"
#include "tiff_file.h"

// A local file read from its start, piece by piece.
class LocalFileReader : public ByteSource {
public:
    LocalFileReader() = default;
    ~LocalFileReader() override;
    LocalFileReader(const LocalFileReader&) = delete;
    LocalFileReader& operator=(const LocalFileReader&) = delete;

    // Opens the file for reading and learns its size. On failure returns
    // false and says why in `error`.
    bool Open(const std::wstring& name, std::string* error);

    int64_t size() const { return size_; }

    // A failed read gives ERR_READ_FAILED; ReadFailureText says why.
    int32_t Read(uint8_t* buffer, uint32_t capacity) override;

    // Moves to `offset` from the start, where the next Read begins; false,
    // with ReadFailureText saying why, when the system cannot.
    bool SeekTo(int64_t offset);

    // Why the last Read failed, in the system's words.
    std::string ReadFailureText() const;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    int64_t size_ = 0;
    DWORD readError_ = 0;
};

// A local file as a TIFF reader reads it: anywhere, in any order.
class LocalTiffInput : public TiffInput {
public:
    explicit LocalTiffInput(LocalFileReader& file) : file_(file) {}
    uint64_t Size() override { return static_cast<uint64_t>(file_.size()); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t size) override;

private:
    LocalFileReader& file_;
};

// What the system says about a local name.
struct LocalFacts {
    bool exists = false;   // it names a file or a folder
    bool folder = false;   // it names a folder
    int64_t size = -1;     // the file's size in bytes; -1 for a folder or nothing
    DWORD error = 0;       // why it could not be looked at, when it does not exist
};
LocalFacts LookAt(const std::wstring& name);

// True when both names open one file (the same volume and file index),
// through a hard or symbolic link as well as under the same name.
bool SameFileIdentity(const std::wstring& a, const std::wstring& b);

// The path of the file that an existing name opens, through any symbolic
// link; the name itself when it opens nothing.
std::wstring FinalPath(const std::wstring& name);

// The full path of a local name, for telling whether two names are one file.
std::wstring FullPath(const std::wstring& name);

// The folder part of a name's full path, with its final separator.
std::wstring FolderOf(const std::wstring& name);

// The system's text for an error number, without its line end.
std::string SystemErrorText(uint32_t error);

#endif
