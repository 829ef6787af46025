// The driver instance and the page record, as the host holds them.
#ifndef DRIVER_INSTANCE_H
#define DRIVER_INSTANCE_H

#include <cstddef>
#include <cstdint>

#include "../format/bih.h"
#include "../host/document_tags.h"
#include "../stream/io_funcs.h"

struct JBIGPage;

// Head or link of the instance's list of open pages.
struct PageLink {
    PageLink* next;   // following entry; the head itself when last
    PageLink* prev;   // preceding entry; the head itself when first
};

struct JBIGInstance {
    int32_t stream;       // handle of the open document's stream; negative: none
    int32_t position;     // stream offset as last known; -1 when lost
    int32_t fileSize;     // end of readable data in bytes; raised by writes
    int32_t lastError;    // last failure recorded, for ZorAZUZError
    PageLink pages;       // open pages, most recently opened first
    KivtSet tags;         // document tag set
    int32_t ownsTags;     // 1 when the instance made tags and frees it
    int32_t creating;     // 1 while the open document is a new one being written
    int32_t pageWritten;  // set by every page close
    IOFuncs io;           // stream function table of the instance
    int32_t defaultIO;    // 1 while io is the built-in table
    Bih bih;              // the document's header, XD, YD, L0 in host order
};
static_assert(offsetof(JBIGInstance, tags) == 6 * 4, "tags stands after six 32-bit words");

struct JBIGPage {
    PageLink link;            // next, prev in the instance's pages list
    uint32_t mode;            // mode given to ZorAZUZPageOpen
    int32_t index;            // page index given to ZorAZUZPageOpen
    JBIGInstance* owner;      // the instance whose document the page belongs to
    int32_t position;         // file offset of the page's next read or write
    KivtSet tags;             // the page's own tag set
    KivtTag photometricTag;   // 262 PhotometricInterpretation
    KivtTag bitsPerSampleTag; // 258 BitsPerSample
    KivtTag xResolutionTag;   // 282 XResolution
    KivtTag yResolutionTag;   // 283 YResolution
    KivtTag samplesPerPixelTag; // 277 SamplesPerPixel
    KivtTag imageWidthTag;    // 256 ImageWidth; read again at close
    KivtTag imageLengthTag;   // 257 ImageLength; read again at close
    KivtTag orientationTag;   // 274 Orientation
    KivtTag compressionTag;   // 259 Compression
};
static_assert(offsetof(JBIGPage, tags) == 6 * 4, "tags stands after six 32-bit words");
static_assert(offsetof(JBIGPage, tags) == offsetof(JBIGInstance, tags),
              "one routine hands out the tag set of either record");

#endif
