#include "driver_host.h"

#include "../include/zorazuz.h"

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
