// The driver's entry points, as the entry table and the exports hand them out.
#ifndef DRIVER_ENTRY_POINTS_H
#define DRIVER_ENTRY_POINTS_H

#include <cstdint>

#include "../stream/io_funcs.h"
#include "instance.h"

extern "C" {
// Instance.
int32_t KIVAPI ZorAZUZNew(JBIGInstance** instance);
int32_t KIVAPI ZorAZUZNew2(JBIGInstance** instance, KivtSet tags);
int32_t KIVAPI ZorAZUZFree(JBIGInstance* instance);
int32_t KIVAPI ZorAZUZError(JBIGInstance* instance);
// Entries 6 and 14: the tag set of an instance or of a page (same place in both).
KivtSet KIVAPI ZorAZUZDocTags(void* record);

// Document.
int32_t KIVAPI ZorAZUZDocOpen(JBIGInstance* instance);
int32_t KIVAPI ZorAZUZDocClose(JBIGInstance* instance);
int32_t KIVAPI ZorAZUZDocPageCount(JBIGInstance* instance);
int32_t KIVAPI ZorAZUZDocPageCheck(JBIGInstance* instance, int32_t unused, int32_t* out);
int32_t KIVAPI ZorAZUZDocPageMove(JBIGInstance* instance, int32_t a, int32_t b, int32_t c);
int32_t KIVAPI ZorAZUZDocPageDelete(JBIGInstance* instance, int32_t a, int32_t b);

// Page.
int32_t KIVAPI ZorAZUZPageOpen(JBIGInstance* instance, JBIGPage** out, int32_t index, uint32_t mode);
int32_t KIVAPI ZorAZUZPageReset(JBIGPage* page);
int32_t KIVAPI ZorAZUZPageClose(JBIGPage* page);
int32_t KIVAPI ZorAZUZPageRead(JBIGPage* page, void* buffer, uint32_t length);
int32_t KIVAPI ZorAZUZPageWrite(JBIGPage* page, const void* buffer, int32_t length);
int32_t KIVAPI ZorAZUZPageGetData(JBIGPage* page, KivtTag tag, uint32_t index, uint32_t type,
                                  uint32_t count, void* buffer);

// Stream functions of an instance. Entries 19 and 25 are one routine.
int32_t KIVAPI ZorAZUZSetIOFns(JBIGInstance* instance, const IOFuncs* table);
int32_t KIVAPI ZorAZUZGetIOFns(JBIGInstance* instance, IOFuncs* table);
int32_t KIVAPI ZorAZUZGetIOFnsW(JBIGInstance* instance, IOFuncs* table);

// Catalogue.
int32_t KIVAPI ZorAZUZGetName(char* buffer);
int32_t KIVAPI ZorAZUZGetFormatCount(uint32_t host1, uint32_t host2, uint16_t* count);
int32_t KIVAPI ZorAZUZGetFormatName(uint32_t host1, uint32_t host2, uint32_t host3, uint32_t host4,
                                    uint32_t host5);
int32_t KIVAPI ZorAZUZGetFormatNameW(uint32_t host1, uint32_t host2, uint32_t host3, uint32_t host4,
                                     uint32_t host5);

// Setup.
int32_t KIVAPI KivIFSetup(int32_t* revision, void** table);
int32_t KIVAPI KivIFSetupEx(int32_t* revision, void** table, int32_t entryCount);
}

#endif
