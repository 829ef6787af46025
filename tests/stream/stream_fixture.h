// Helpers of the stream tests: a scratch folder of real files, and a state
// in which the process can get no more memory.
#ifndef TESTS_STREAM_STREAM_FIXTURE_H
#define TESTS_STREAM_STREAM_FIXTURE_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace streamtest {

// A fresh folder under the temporary folder, removed with all its files
// (read-only ones included) when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // The full name of a file in the folder.
    std::wstring File(const std::wstring& leaf) const { return path_ + L"\\" + leaf; }

private:
    std::wstring path_;
};

// Writes a whole file, replacing any; false when the system refuses.
bool WriteWholeFile(const std::wstring& name, const std::vector<uint8_t>& bytes);
// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::wstring& name);
bool FileExists(const std::wstring& name);
// Makes a sparse file of `size` bytes that begins with `head` and holds
// zeros after it, replacing any: its size costs no disk space. False when
// the system refuses.
bool WriteSparseFile(const std::wstring& name, int64_t size, const std::vector<uint8_t>& head);
// The file's whole 64-bit size, or -1 when it cannot be learnt.
int64_t FileSize64(const std::wstring& name);
// The bytes 0, 1, 2, ... of a file of the given size (each byte its offset modulo 251).
std::vector<uint8_t> Pattern(size_t size);

// While it lives, the address space is reserved and the heaps are filled,
// so that GlobalAlloc, LocalAlloc and operator new all fail. Record results
// in variables made before, and check them after it has gone.
class ExhaustedMemory {
public:
    ExhaustedMemory();
    ~ExhaustedMemory();
    ExhaustedMemory(const ExhaustedMemory&) = delete;
    ExhaustedMemory& operator=(const ExhaustedMemory&) = delete;

    // Whether a one-byte global block was refused once all was taken.
    bool Exhausted() const { return exhausted_; }

private:
    std::vector<void*> reserved_;
    std::vector<void*> heapBlocks_;  // process-heap blocks, then from mallocFrom_ on, malloc's
    size_t mallocFrom_ = 0;
    std::vector<HGLOBAL> globalBlocks_;
    bool exhausted_ = false;
};

}  // namespace streamtest

#endif
