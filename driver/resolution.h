// The resolution of a page, which a JBIG header does not carry, chosen from
// the page's size. No system calls here.
#ifndef DRIVER_RESOLUTION_H
#define DRIVER_RESOLUTION_H

#include <cstdint>

struct Resolution {
    int32_t x;  // horizontal, dots per inch
    int32_t y;  // vertical, dots per inch
};

// The row of the resolution table whose width (8.5 inches at its
// resolution) lies within 32 pixels of the page width gives both
// resolutions; a 200 dpi page 11 or 14 inches long at 100 lines per inch
// (length within 110 of 1100 or 140 of 1400) is 200 by 100. A width that
// matches no row gives 200 by 200.
Resolution ResolutionFromSize(int32_t width, int32_t length);

#endif
