#include "driver_host.h"

#include <windows.h>

#include "../entry/setup.h"
#include "../host/document_tags.h"
#include "../host/proc_address.h"

namespace {

// Entry-table indices of the entry points the benchmark uses.
enum Entry {
    ENTRY_NEW = 0, ENTRY_FREE = 2, ENTRY_ERROR = 3, ENTRY_DOC_OPEN = 4, ENTRY_DOC_CLOSE = 5,
    ENTRY_DOC_TAGS = 6, ENTRY_PAGE_OPEN = 11, ENTRY_PAGE_CLOSE = 13, ENTRY_PAGE_TAGS = 14,
    ENTRY_PAGE_READ = 15, ENTRY_PAGE_WRITE = 16, ENTRY_SET_IO = 19
};

template <typename Fn>
void Take(Fn* slot, void* const* table, Entry entry) {
    *slot = reinterpret_cast<Fn>(table[entry]);
}

}  // namespace

bool LoadDriver(DriverEntries* entries, std::string* why) {
    HMODULE module = LoadLibraryW(L"ZORAZUZ.dll");
    if (module == nullptr) {
        *why = "ZORAZUZ.dll cannot be loaded (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto setup = ProcAddress<decltype(&KivIFSetupEx)>(module, "KivIFSetupEx");
    if (setup == nullptr) {
        *why = "ZORAZUZ.dll has no KivIFSetupEx";
        return false;
    }
    void* table[EXTENDED_ENTRY_COUNT] = {};
    int32_t revision = 0;
    int32_t result = setup(&revision, table, EXTENDED_ENTRY_COUNT);
    if (result != 0 || revision != INTERFACE_REVISION) {
        *why = "KivIFSetupEx gave " + std::to_string(result) + ", revision " + std::to_string(revision);
        return false;
    }
    Take(&entries->New, table, ENTRY_NEW);
    Take(&entries->Free, table, ENTRY_FREE);
    Take(&entries->Error, table, ENTRY_ERROR);
    Take(&entries->DocOpen, table, ENTRY_DOC_OPEN);
    Take(&entries->DocClose, table, ENTRY_DOC_CLOSE);
    Take(&entries->DocTags, table, ENTRY_DOC_TAGS);
    Take(&entries->PageOpen, table, ENTRY_PAGE_OPEN);
    Take(&entries->PageClose, table, ENTRY_PAGE_CLOSE);
    Take(&entries->PageTags, table, ENTRY_PAGE_TAGS);
    Take(&entries->PageRead, table, ENTRY_PAGE_READ);
    Take(&entries->PageWrite, table, ENTRY_PAGE_WRITE);
    Take(&entries->SetIOFns, table, ENTRY_SET_IO);
    return true;
}

int32_t OpenDocumentPage(const DriverEntries& driver, const std::wstring& name, uint32_t mode,
                         const IOFuncs* io, OpenPage* open) {
    JBIGInstance* instance = nullptr;
    int32_t result = driver.New(&instance);
    if (result != 0) return result;
    if (io != nullptr) result = driver.SetIOFns(instance, io);
    if (result == 0) result = KivtTagPutTextW(KivtTagSetFind(driver.DocTags(instance), TAG_FILE_NAME), name.c_str());
    if (result == 0) result = driver.DocOpen(instance);
    JBIGPage* page = nullptr;
    if (result == 0) result = driver.PageOpen(instance, &page, 0, mode);
    if (result != 0) {
        (void)driver.Free(instance);
        return result;
    }
    open->instance = instance;
    open->page = page;
    return 0;
}

void CloseDocumentPage(const DriverEntries& driver, OpenPage* open) {
    // Results ignored: a host has nothing left to do with a failed close.
    (void)driver.PageClose(open->page);
    (void)driver.DocClose(open->instance);
    (void)driver.Free(open->instance);
    *open = OpenPage{};
}
