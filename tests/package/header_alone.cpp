// The public headers as a C++ host meets them: each on its own, with every
// warning an error, and the layout a host relies on checked at compile time.
// Built, never run.
#include "zorazuz.h"

#include "kivapi.h"
#include "kivlocn.h"
#include "kivramn.h"
#include "kivtiffn.h"

#include <cstddef>

static_assert(sizeof(IOFuncs) == 52, "the stream function table is 52 bytes");
static_assert(sizeof(KivrIOFuncs) == sizeof(IOFuncs), "a provider's table has the driver's layout");
static_assert(sizeof(ZorAZUZEntryTable) == ZORAZUZ_ENTRY_COUNT * sizeof(void*), "one address per entry");

// Each member of the entry table stands at its entry's index.
#define AT(member, index) static_assert(offsetof(ZorAZUZEntryTable, member) == (index) * sizeof(void*), #member);
AT(New, ZORAZUZ_ENTRY_NEW)
AT(New2, ZORAZUZ_ENTRY_NEW2)
AT(Free, ZORAZUZ_ENTRY_FREE)
AT(Error, ZORAZUZ_ENTRY_ERROR)
AT(DocOpen, ZORAZUZ_ENTRY_DOC_OPEN)
AT(DocClose, ZORAZUZ_ENTRY_DOC_CLOSE)
AT(DocTags, ZORAZUZ_ENTRY_DOC_TAGS)
AT(DocPageCount, ZORAZUZ_ENTRY_DOC_PAGE_COUNT)
AT(DocPageCheck, ZORAZUZ_ENTRY_DOC_PAGE_CHECK)
AT(DocPageMove, ZORAZUZ_ENTRY_DOC_PAGE_MOVE)
AT(DocPageDelete, ZORAZUZ_ENTRY_DOC_PAGE_DELETE)
AT(PageOpen, ZORAZUZ_ENTRY_PAGE_OPEN)
AT(PageReset, ZORAZUZ_ENTRY_PAGE_RESET)
AT(PageClose, ZORAZUZ_ENTRY_PAGE_CLOSE)
AT(PageTags, ZORAZUZ_ENTRY_PAGE_TAGS)
AT(PageRead, ZORAZUZ_ENTRY_PAGE_READ)
AT(PageWrite, ZORAZUZ_ENTRY_PAGE_WRITE)
AT(PageGetData, ZORAZUZ_ENTRY_PAGE_GET_DATA)
AT(GetName, ZORAZUZ_ENTRY_GET_NAME)
AT(SetIOFns, ZORAZUZ_ENTRY_SET_IO_FNS)
AT(GetIOFns, ZORAZUZ_ENTRY_GET_IO_FNS)
AT(GetFormatCount, ZORAZUZ_ENTRY_GET_FORMAT_COUNT)
AT(GetFormatName, ZORAZUZ_ENTRY_GET_FORMAT_NAME)
AT(GetIOFnsW, ZORAZUZ_ENTRY_GET_IO_FNS_W)
AT(GetFormatNameW, ZORAZUZ_ENTRY_GET_FORMAT_NAME_W)
AT(SetIOFnsW, ZORAZUZ_ENTRY_SET_IO_FNS_W)
#undef AT
static_assert(offsetof(ZorAZUZEntryTable, GetIOFnsW) == ZORAZUZ_BASE_ENTRY_COUNT * sizeof(void*),
              "the extended entries follow the base table");

int32_t HeaderAloneCpp(const ZorAZUZEntryTable& entries, JBIGInstance* instance) {
    JBIGPage* page = nullptr;
    int32_t result = entries.PageOpen(instance, &page, 0, PAGE_MODE_NEW);
    return result == 0 ? entries.PageClose(page) : result;
}
