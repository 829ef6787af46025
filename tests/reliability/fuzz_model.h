// What the random host programs expect, apart from the driver: the header
// rules, the documents they start from, the result codes a step may give,
// and the bytes a document must hold after the writes a host made.
#ifndef TESTS_RELIABILITY_FUZZ_MODEL_H
#define TESTS_RELIABILITY_FUZZ_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_streams.h"

namespace fuzz {

constexpr size_t HEADER_BYTES = 20;

uint32_t BigEndian(const uint8_t* bytes);
void PutBigEndian(uint8_t* bytes, uint32_t value);

// The header fields a page describes.
struct HeaderFields {
    bool known = false;  // false: the driver's copy is not followed
    uint32_t xd = 0;     // width
    uint32_t yd = 0;     // length
    uint32_t p = 0;      // bit planes
};
HeaderFields FieldsOf(const std::vector<uint8_t>& document);
// The header a new page starts with.
HeaderFields DefaultPageHeader();

// Whether the document's first 20 bytes make a header that an open of an
// existing document accepts.
bool HeaderPasses(const std::vector<uint8_t>& document);

// A document to start a sequence with: a valid header and data, a header
// that breaks one rule, or fewer bytes than a header.
std::vector<uint8_t> StartingDocument(Random& random);
// Bytes a host writes at `position`: at 0 mostly a valid header first.
std::vector<uint8_t> PageBytes(Random& random, int32_t position, size_t count);

// A driver result code, or one of the tag library's.
bool IsDriverCode(int32_t code);
bool IsTagCode(int32_t code);

// The bytes each document must hold: the host's writes that the driver
// reported done, the header patch, and what the stream shows of writes that
// failed partway.
class ExpectedFiles {
public:
    void Clear() { files_.clear(); }
    void Put(const std::wstring& file, const std::vector<uint8_t>& bytes) { files_[file] = bytes; }
    void Empty(const std::wstring& file) { files_[file].clear(); }
    // Bytes placed at `at`; a gap before them holds zeros, as on a disk.
    void Overlay(const std::wstring& file, int32_t at, const uint8_t* bytes, size_t count);
    const std::map<std::wstring, std::vector<uint8_t>>& Files() const { return files_; }

private:
    std::map<std::wstring, std::vector<uint8_t>> files_;
};

}  // namespace fuzz

#endif
