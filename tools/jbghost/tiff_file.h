// A baseline TIFF file that holds one JBIG page: the whole JBIG stream as
// its one strip (compression 34661), written and read by this program's
// own code. Pure: no system calls.
//
// The file is laid out as TIFF_HEADER_SIZE bytes of header, the strip from
// TIFF_STRIP_OFFSET on, then, at the next even offset, the one image file
// directory (IFD) with the values that do not fit in its entries. The
// header names the directory's offset, which is known once the strip has
// been written.
#ifndef JBGHOST_TIFF_FILE_H
#define JBGHOST_TIFF_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "../../include/zorazuz.h"

constexpr uint32_t TIFF_HEADER_SIZE = 8;
constexpr uint32_t TIFF_STRIP_OFFSET = TIFF_HEADER_SIZE;
constexpr uint32_t TIFF_IFD_OFFSET_AT = 4;  // where the header holds the directory's offset

// TIFF's values of FillOrder. A TIFF reader takes the JBIG stream of a strip
// as it is under FILL_ORDER_LSB_FIRST and reverses every byte's bits first
// under FILL_ORDER_MSB_FIRST, TIFF's default.
constexpr uint16_t FILL_ORDER_MSB_FIRST = 1;
constexpr uint16_t FILL_ORDER_LSB_FIRST = 2;

constexpr uint16_t TIFF_RESOLUTION_UNIT_INCH = 2;

// What the directory says about the page.
struct TiffPage {
    uint32_t width = 0;          // ImageWidth, pixels
    uint32_t length = 0;         // ImageLength, pixels: also RowsPerStrip, the page being one strip
    uint16_t bitsPerSample = 1;  // BitsPerSample
    uint16_t photometric = PHOTOMETRIC_MIN_IS_WHITE;  // PhotometricInterpretation
    uint16_t orientation = ORIENTATION_TOP_LEFT;      // Orientation
    uint32_t xResolution[2] = {200, 1};  // XResolution, numerator and denominator, per inch
    uint32_t yResolution[2] = {200, 1};  // YResolution
    uint32_t stripSize = 0;      // StripByteCounts: bytes of the JBIG stream
};

// The 8 header bytes: little-endian ("II"), 42, the directory's offset.
std::vector<uint8_t> TiffHeader(uint32_t ifdOffset);

// The directory's offset after a strip of that size: TIFF puts a
// directory at an even offset.
uint32_t TiffIfdOffset(uint32_t stripSize);

// The directory and its values, for placing at `ifdOffset`: ImageWidth and
// ImageLength LONG; BitsPerSample, Compression (34661),
// PhotometricInterpretation, FillOrder (FILL_ORDER_LSB_FIRST), Orientation,
// SamplesPerPixel (1) SHORT; StripOffsets, RowsPerStrip, StripByteCounts
// LONG; XResolution and YResolution RATIONAL; ResolutionUnit (inch) SHORT.
// No further directory follows.
std::vector<uint8_t> TiffDirectory(const TiffPage& page, uint32_t ifdOffset);

// Random access to a file being read.
class TiffInput {
public:
    virtual ~TiffInput() = default;
    // The file's size in bytes.
    virtual uint64_t Size() = 0;
    // Fills `buffer` with `size` bytes from `offset`; false when they cannot
    // be read (a read failure or the end of the file).
    virtual bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t size) = 0;
};

// True when the first bytes are a TIFF header's: "II" and 42, or "MM" and 42.
bool IsTiffSignature(const uint8_t* bytes, size_t size);

// What the first directory of a TIFF file says about its JBIG strip.
struct TiffReading {
    // Empty when the file holds one JBIG strip that can be taken; otherwise
    // why not, as the end of a sentence that begins "... is a TIFF, but".
    std::string problem;
    TiffPage page;               // what its tags say
    uint16_t compression = 1;    // Compression
    uint16_t fillOrder = FILL_ORDER_MSB_FIRST;  // FillOrder
    uint16_t resolutionUnit = TIFF_RESOLUTION_UNIT_INCH;  // ResolutionUnit
    uint16_t samplesPerPixel = 1;  // SamplesPerPixel
    uint32_t rowsPerStrip = UINT32_MAX;  // RowsPerStrip; TIFF's default: all rows
    uint32_t stripOffset = 0;    // StripOffsets
    bool readFailed = false;     // the file could not be read where the directory said
};
TiffReading ReadTiff(TiffInput& input);

// True when a reading says all that TiffDirectory wrote for the page: its
// fields, one JBIG strip at TIFF_STRIP_OFFSET under FillOrder 2, one row
// strip for the whole page, resolution per inch.
bool DescribesPage(const TiffReading& reading, const TiffPage& page);

// The byte with its bits in the other order.
uint8_t ReverseBits(uint8_t byte);

#endif
