// kivtiffn.dll: the host toolkit's tag library.
//
// A tag set is a collection of TIFF-style tags; a tag has a number, a TIFF
// field type, an information word and data (a count of elements of its type).
// Sets and tags are named by opaque 32-bit handles; 0 names nothing. Every
// handle is checked: a null, freed or made-up handle, or a set handle given
// where a tag is wanted and the reverse, gives KIVT_ERR_HANDLE (0 from the
// operations that return a handle), never a crash. A freed object's slot is
// reused only after every other free slot, and then under a new generation,
// so an old handle goes on failing (until its slot has been reused 4095
// times).
//
// Ownership. A tag belongs to the set it was added to and is freed with it.
// KivtTagSetAdd consumes a free-standing tag whatever its outcome: when the
// add fails the tag is freed, so a caller who adds a new tag without looking
// at the result leaks nothing. A tag that is made and never added stays
// alive until the process ends.
//
// Every function returns 0 on success or a negative KIVT_ERR_ code, except
// KivtTagNew, KivtTagSetFind and KivtTagSetItem, which return a tag handle
// or 0. On failure, outputs and the objects are left untouched (apart from
// the tag that a failing add consumes). Handles are checked before the other
// arguments. The library is safe to call from several threads; one lock
// guards all of its state, and every call holds it for its whole run.
//
// Exports (ordinal: name): 2 KivtTagNew, 3 KivtTagGetNumber, 4 KivtTagGetType,
// 5 KivtTagSetCount, 6 KivtTagSetItem, 7 KivtTagPutText, 8 KivtTagPutTextW,
// 9 KivtTagSetInfo, 10 KivtTagGetInfo, 11 KivtTagGetCount, 12 KivtTagGetData,
// 13 KivtTagGetValue, 16 KivtTagPutData, 17 KivtTagPutValue, 18 KivtTagSetNew,
// 19 KivtTagSetFree, 20 KivtTagSetFind, 21 KivtTagSetAdd, 22 KivtLiveCounts,
// 78 GetFormatCountProc, 79 GetFormatNameProc, and 80 KivtTagUnicodeGetCount
// and 81 GetFormatNameProcExW, which callers look up by name. Every export
// also has its undecorated name. The file version is 51.180.
#ifndef KIVTIFFN_H
#define KIVTIFFN_H

#include <stdint.h>
#include <wchar.h>

#include "kivapi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t KivtSet;  // tag set handle; 0 is none
typedef uint32_t KivtTag;  // tag handle; 0 is none

// TIFF field types. Element sizes: BYTE, ASCII, SBYTE, UNDEFINED 1; SHORT,
// SSHORT 2; LONG, SLONG, FLOAT 4; RATIONAL, SRATIONAL, DOUBLE 8. A RATIONAL
// element is two 32-bit words, numerator first. Data is held little-endian.
enum {
    KIVT_BYTE = 1, KIVT_ASCII = 2, KIVT_SHORT = 3, KIVT_LONG = 4,
    KIVT_RATIONAL = 5, KIVT_SBYTE = 6, KIVT_UNDEFINED = 7, KIVT_SSHORT = 8,
    KIVT_SLONG = 9, KIVT_SRATIONAL = 10, KIVT_FLOAT = 11, KIVT_DOUBLE = 12
};

// Bits of a tag's information word.
enum {
    KIVT_INFO_HIDDEN = 0x08,  // the tag's data is not handed out to hosts by file drivers
    KIVT_INFO_UTF16  = 0x10   // the tag's text is UTF-16 (set by KivtTagPutTextW)
};

// Failure codes of this library.
enum {
    KIVT_ERR_HANDLE   = -7001,  // null, freed or unknown set or tag handle
    KIVT_ERR_MEMORY   = -7002,  // memory could not be had (also: data beyond 1 GiB, or
                                // no handle left)
    KIVT_ERR_TYPE     = -7003,  // field type unknown, or not convertible to the one asked for
    KIVT_ERR_RANGE    = -7004,  // index and count reach beyond the tag's data; a value
                                // that does not fit 32 bits
    KIVT_ERR_NO_VALUE = -7005,  // the tag holds no data yet
    KIVT_ERR_ARGUMENT = -7006,  // a null address where one is needed, a tag already in
                                // a set, an information bit that is not the caller's
    KIVT_ERR_FAULT    = -7099   // failure injected by the test build of the library
};

// Sets.
int32_t KIVAPI KivtTagSetNew(KivtSet* set);        // stores a new empty set
int32_t KIVAPI KivtTagSetFree(KivtSet set);        // frees the set and every tag in it
// The set takes ownership of the tag. KIVT_ERR_HANDLE for a bad tag or set,
// KIVT_ERR_ARGUMENT when the tag is already in a set (it stays there),
// KIVT_ERR_MEMORY. A free-standing tag is freed on every failure.
int32_t KIVAPI KivtTagSetAdd(KivtSet set, KivtTag tag);
// The first tag of the set with this number (in the order of adding), or 0.
KivtTag KIVAPI KivtTagSetFind(KivtSet set, uint32_t number);
int32_t KIVAPI KivtTagSetCount(KivtSet set, uint32_t* count);  // number of tags
// The index-th tag in the order of adding (index from 0), or 0 beyond the end.
KivtTag KIVAPI KivtTagSetItem(KivtSet set, uint32_t index);

// Tags. A new tag has no data (count 0) and information word 0; `reserved`
// must be 0. Returns 0 when the type is unknown, `reserved` is not 0 or
// memory is short.
KivtTag KIVAPI KivtTagNew(uint32_t number, uint32_t type, uint32_t reserved);
int32_t KIVAPI KivtTagGetNumber(KivtTag tag, uint32_t* number);
int32_t KIVAPI KivtTagGetType(KivtTag tag, uint32_t* type);  // the type it was made with
int32_t KIVAPI KivtTagGetInfo(KivtTag tag, uint32_t* info);
// Sets (or with `on` 0 clears) the given bits of the information word;
// only KIVT_INFO_HIDDEN may be changed this way (other bits: KIVT_ERR_ARGUMENT).
// The library itself hands out a hidden tag's data as any other.
int32_t KIVAPI KivtTagSetInfo(KivtTag tag, uint32_t bits, uint32_t on);

// Values. KivtTagPutValue makes the data one element of the tag's type
// holding `value`: integer types keep its low bits; RATIONAL stores value/1
// and SRATIONAL (signed value)/1; FLOAT and DOUBLE store the value read as a
// signed 32-bit integer. ASCII and UNDEFINED tags give KIVT_ERR_TYPE.
// KivtTagGetValue gives element 0 as a 32-bit integer: signed types
// sign-extended; RATIONAL types the quotient, truncated toward zero
// (KIVT_ERR_RANGE for a zero denominator); FLOAT and DOUBLE truncated toward
// zero, KIVT_ERR_RANGE unless that lies from -2^31 to 2^32-1 (NaN included).
// Text and ASCII or UNDEFINED data give KIVT_ERR_TYPE, a tag without data
// KIVT_ERR_NO_VALUE.
int32_t KIVAPI KivtTagPutValue(KivtTag tag, uint32_t value);
int32_t KIVAPI KivtTagGetValue(KivtTag tag, uint32_t* value);

// Data. KivtTagPutData stores `count` elements of `type` at element `index`
// (index at most the current count, else KIVT_ERR_RANGE; the data grows as
// needed, elements beyond the run are kept). The type must be the tag's own
// or one that converts to it: BYTE, SHORT, LONG and their signed forms
// convert among each other (values keep their low bits, signed ones are
// sign-extended), ASCII and UNDEFINED are both plain bytes; anything else is
// KIVT_ERR_TYPE. Text held by a tag of another type is replaced, not
// extended (index must then be 0).
// KivtTagGetData copies `count` elements from element `index` into `buffer`,
// converting the same way; KIVT_ERR_NO_VALUE when the tag has no data,
// KIVT_ERR_RANGE when the run reaches beyond it. A UTF-16 text tag
// (KIVT_INFO_UTF16) read with type UNDEFINED counts UTF-16 units: `index`
// and `count` are in units, and `count` units are copied.
// With `count` 0 both check their arguments and move nothing; `values` and
// `buffer` may then be null. KivtTagPutData and KivtTagPutValue clear
// KIVT_INFO_UTF16: the data is no longer the stored text.
int32_t KIVAPI KivtTagPutData(KivtTag tag, uint32_t index, uint32_t type, uint32_t count, const void* values);
int32_t KIVAPI KivtTagGetData(KivtTag tag, uint32_t index, uint32_t type, uint32_t count, void* buffer);
// Number of elements of the tag's data: for ASCII text the bytes with the
// terminating NUL, for UTF-16 text its size in bytes with the terminator.
int32_t KIVAPI KivtTagGetCount(KivtTag tag, uint32_t* count);

// Text. KivtTagPutText stores narrow text with its NUL (clearing
// KIVT_INFO_UTF16); KivtTagPutTextW stores UTF-16 text with its NUL and sets
// KIVT_INFO_UTF16. Either works on a tag of any type; the stored data then
// counts as ASCII (a LONG tag holding text has no value until a value or
// LONG data replaces the text). KIVT_INFO_HIDDEN is kept. A null text is
// KIVT_ERR_ARGUMENT.
// KivtTagUnicodeGetCount gives the length of a UTF-16 text in UTF-16 units,
// terminator included (for narrow text: its byte count); KIVT_ERR_TYPE when
// the data is not text or ASCII data.
int32_t KIVAPI KivtTagPutText(KivtTag tag, const char* text);
int32_t KIVAPI KivtTagPutTextW(KivtTag tag, const wchar_t* text);
int32_t KIVAPI KivtTagUnicodeGetCount(KivtTag tag, uint32_t* count);

// Live objects: the number of sets and of tags that exist now, so that a
// test can show that nothing leaks. Either address may be null. Returns 0.
int32_t KIVAPI KivtLiveCounts(uint32_t* sets, uint32_t* tags);

// A test build of this library (never shipped) adds fault controls, exported
// by name only: toolkit/kivtiffn/kivtiffn_faults.h.

// ---- Format catalogue operations --------------------------------------
//
// A file-format driver lists what it can write in a catalogue: one format
// (a display name with its file-name pattern, and a format id) with up to 16
// sub-formats, each offering up to 16 compressions. The driver hands the
// catalogue's address and its description callback to the operations below
// whenever a host asks it, so a host enumerates, the way a "Save as" dialog
// does,
//
//     the format  ->  sub-format i  ->  compression j of sub-format i
//
// with the counts of GetFormatCountProc, and gets each level's display name
// from GetFormatNameProc (ANSI code page) or GetFormatNameProcExW (UTF-16),
// and for a whole selection (i, j) also the tag values that describe it:
//
//     count = GetFormatCountProc(KIVT_COUNT_SUBFORMATS, 0, NULL, 1, catalogue);
//     n = GetFormatCountProc(KIVT_COUNT_COMPRESSIONS, i, NULL, 1, catalogue);
//     GetFormatNameProc(i, j, name, sizeof name, &description, 1, catalogue, describe);
//
// The library keeps nothing: each call reads the catalogue afresh, checks
// its layout, and never reads a text beyond its terminator (the format's
// name list not beyond its stated size).
//
// Catalogue layout: little-endian 32-bit words; a text field holds the
// address of NUL-terminated text in the system ANSI code page.

#define KIVT_CATALOGUE_SIGNATURE 0xFFFF0001u  // leadWord of every catalogue of this layout

enum {
    KIVT_CATALOGUE_REVISION  = 1,   // the `revision` argument: the layout below
    KIVT_TEXT_UTF16          = 1,   // GetFormatNameProcExW's `textForm`: names in UTF-16
    KIVT_CATALOGUE_SLOTS     = 16,  // sub-format entries, and compression slots per entry
    KIVT_DESCRIPTION_PAIRS   = 16   // tag/value pairs a description has room for
};

// The `what` of GetFormatCountProc.
enum {
    KIVT_COUNT_SUBFORMATS   = 0,  // sub-formats of the format
    KIVT_COUNT_COMPRESSIONS = 1   // compressions of one sub-format
};

// As a sub-format index: the format itself; as a compression index: the
// sub-format itself.
#define KIVT_SELECT_NONE 0xFFFFFFFFu

typedef struct KivtCompression {
    const char* name;           // display name ("JBIG")
    uint32_t    compressionId;  // TIFF compression number
} KivtCompression;

typedef struct KivtSubFormat {
    uint32_t        flag;              // 1: the sub-format a host preselects; else 0
    const char*     name;              // display name ("Binary")
    uint32_t        subFormatId;       // the driver's id of the sub-format
    uint32_t        compressionCount;  // slots in use, from the first; at most 16
    KivtCompression compressions[KIVT_CATALOGUE_SLOTS];
} KivtSubFormat;

typedef struct KivtCatalogue {
    uint32_t      leadWord;        // KIVT_CATALOGUE_SIGNATURE
    uint32_t      nameSize;        // bytes of the name list, its closing NULs counted
    const char*   name;            // name list: display name, NUL, pattern, NUL, NUL
    uint32_t      formatId;        // the driver's format id
    uint32_t      reservedA;       // drivers store 1; not read
    uint32_t      reservedB;       // drivers store 0; not read
    uint32_t      subFormatCount;  // entries in use, from the first; at most 16
    KivtSubFormat subFormats[KIVT_CATALOGUE_SLOTS];
} KivtCatalogue;  // 2332 bytes

// What the description callback is told about a whole selection.
typedef struct KivtFormatSelection {
    uint32_t size;           // 28: the size of this record
    uint32_t formatId;       // the catalogue's formatId
    uint32_t subFormat;      // index of the sub-format entry
    uint32_t compression;    // index of the compression slot
    uint32_t flag;           // the sub-format entry's flag
    uint32_t subFormatId;    // the sub-format entry's id
    uint32_t compressionId;  // the compression slot's id
} KivtFormatSelection;

typedef struct KivtTagValue {
    uint32_t tag;    // tag number
    uint32_t value;  // its value
} KivtTagValue;

// The tags that describe a selection, in the driver's order.
typedef struct KivtFormatDescription {
    int32_t      count;  // pairs in use, from the first
    KivtTagValue pairs[KIVT_DESCRIPTION_PAIRS];
} KivtFormatDescription;

// The driver's description callback: fills `description` (room for
// `capacity` pairs) for `selection`; returns 0, or a negative code that the
// name operations pass on.
typedef int32_t (KIVAPI* KivtDescribeProc)(const KivtFormatSelection* selection, uint32_t capacity,
                                           KivtFormatDescription* description);

// Ordinal 78. The number of sub-formats of the catalogue (`what`
// KIVT_COUNT_SUBFORMATS; `subFormat` is not read) or of compressions of
// sub-format `subFormat` (KIVT_COUNT_COMPRESSIONS). Returns the count, also
// stored in *count when `count` is not null, or
//   KIVT_ERR_ARGUMENT  null catalogue, wrong leadWord or revision, unknown `what`;
//   KIVT_ERR_RANGE     `subFormat` not below the sub-format count, or a count above 16.
int32_t KIVAPI GetFormatCountProc(uint32_t what, uint32_t subFormat, uint16_t* count, uint32_t revision,
                                  const KivtCatalogue* catalogue);

// Ordinal 79. The display name of one level of the catalogue:
//   subFormat KIVT_SELECT_NONE: the format; `compression` 0 its display name,
//     1 its file-name pattern (the first and second string of its name list);
//   subFormat i, compression KIVT_SELECT_NONE: sub-format i;
//   subFormat i, compression j: compression j of sub-format i, the selection
//     then also being described: `describe` is called with the selection and
//     a description of its own, and its pairs are copied to `description`.
// The name goes to `name` with its NUL, cut to nameSize - 1 characters when
// it is longer (`name` may be null when nameSize is 0). `description` may be
// null; for the format and sub-format levels its count is set to 0.
// Returns the length of the whole name, its NUL not counted (a result of
// nameSize or more shows a cut), or, with the outputs untouched,
//   KIVT_ERR_ARGUMENT  null catalogue, wrong leadWord or revision, a null text
//                      in a used slot, a name list without a terminator
//                      within nameSize, null `name` with a non-zero nameSize,
//                      null `describe` with a description to fill;
//   KIVT_ERR_RANGE     an index beyond the counts in use, a count above 16, or a
//                      callback count outside 0 to 16;
//   the callback's own negative result.
int32_t KIVAPI GetFormatNameProc(uint32_t subFormat, uint32_t compression, char* name, uint32_t nameSize,
                                 KivtFormatDescription* description, uint32_t revision,
                                 const KivtCatalogue* catalogue, KivtDescribeProc describe);

// By name only. GetFormatNameProc with the name converted from the ANSI code
// page to UTF-16: `name` holds nameSize UTF-16 units and the result counts
// UTF-16 units. `textForm` must be KIVT_TEXT_UTF16 (else KIVT_ERR_ARGUMENT);
// KIVT_ERR_MEMORY when the converted name cannot be held.
int32_t KIVAPI GetFormatNameProcExW(uint32_t subFormat, uint32_t compression, wchar_t* name, uint32_t nameSize,
                                    KivtFormatDescription* description, uint32_t revision,
                                    const KivtCatalogue* catalogue, KivtDescribeProc describe,
                                    uint32_t textForm);


#ifdef __cplusplus
}
#endif

#endif
