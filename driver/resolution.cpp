// The resolution table: page widths of 8.5 inches at common resolutions.
#include "resolution.h"

namespace {

struct ResolutionRow {
    int32_t width;       // 8.5 inches in pixels (637.5 taken as 637)
    int32_t resolution;  // dots per inch
};

const ResolutionRow kResolutionRows[] = {
    {637, 75},   {850, 100},  {1020, 120}, {1275, 150}, {1700, 200},
    {2040, 240}, {2550, 300}, {3400, 400}, {5100, 600},
};

constexpr int64_t WIDTH_TOLERANCE = 32;
constexpr int32_t FALLBACK_RESOLUTION = 200;
// At 200 dpi a page may be a fax in standard mode, 100 lines per inch.
constexpr int32_t FAX_RESOLUTION = 200;
constexpr int32_t FAX_LOW_LINES = 100;

struct FaxLength {
    int64_t length;     // lines of a page at 100 lines per inch
    int64_t tolerance;  // the difference still counted as that page (exclusive)
};

const FaxLength kFaxLengths[] = {
    {1100, 110},  // 11 inches
    {1400, 140},  // 14 inches
};

// In 64 bits: the size comes from a file and may be any 32-bit value.
int64_t Distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

Resolution ResolutionFromSize(int32_t width, int32_t length) {
    for (const ResolutionRow& row : kResolutionRows) {
        if (Distance(width, row.width) > WIDTH_TOLERANCE) continue;
        Resolution resolution{row.resolution, row.resolution};
        if (row.resolution == FAX_RESOLUTION) {
            for (const FaxLength& fax : kFaxLengths) {
                if (Distance(length, fax.length) < fax.tolerance) resolution.y = FAX_LOW_LINES;
            }
        }
        return resolution;
    }
    return {FALLBACK_RESOLUTION, FALLBACK_RESOLUTION};
}
