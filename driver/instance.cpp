// The driver instance: creation with the default document tags, last error,
// tag sets of instances and pages, and release.
#include <windows.h>

#include "entry_points.h"

namespace {

struct DefaultTag {
    uint32_t number;  // document tag
    uint32_t type;    // TIFF field type
};

// In the order they are added to a new instance's tag set.
const DefaultTag kDefaultTags[] = {
    {TAG_FILE_NAME, KIVT_ASCII},
    {TAG_FORMAT_ID, KIVT_LONG},
    {TAG_FILE_TYPE, KIVT_LONG},
    {TAG_BASE_LOCATION, KIVT_LONG},
    {TAG_OPEN_FLAGS, KIVT_LONG},
};

struct DefaultValue {
    uint32_t number;  // document tag
    uint32_t value;   // its value in a new instance
};

// In the order their values are set; the file name has none.
const DefaultValue kDefaultValues[] = {
    {TAG_FORMAT_ID, JBIG_FORMAT_ID},
    {TAG_FILE_TYPE, FILE_TYPE_KIVV},
    {TAG_BASE_LOCATION, 0},
    {TAG_OPEN_FLAGS, DEFAULT_OPEN_FLAGS},
};

}  // namespace

extern "C" int32_t KIVAPI ZorAZUZNew(JBIGInstance** instance) {
    if (instance == nullptr) return ERR_INVALID_PARAMETER;
    KivtSet tags = 0;
    int32_t result = KivtTagSetNew(&tags);
    if (result != 0) return result;

    for (const DefaultTag& tag : kDefaultTags) {
        result = KivtTagSetAdd(tags, KivtTagNew(tag.number, tag.type, 0));
        if (result != 0) {
            (void)KivtTagSetFree(tags);
            return result;
        }
    }
    for (const DefaultValue& tag : kDefaultValues) {
        (void)KivtTagPutValue(KivtTagSetFind(tags, tag.number), tag.value);
    }

    result = ZorAZUZNew2(instance, tags);
    if (result != 0) {
        (void)KivtTagSetFree(tags);
        return result;
    }
    (*instance)->ownsTags = 1;
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZNew2(JBIGInstance** instance, KivtSet tags) {
    if (instance == nullptr) return ERR_INVALID_PARAMETER;
    auto* record = static_cast<JBIGInstance*>(LocalAlloc(LPTR, sizeof(JBIGInstance)));
    if (record == nullptr) return ERR_OUT_OF_MEMORY;

    record->stream = -1;
    record->pages.next = &record->pages;
    record->pages.prev = &record->pages;
    record->position = 0;
    record->lastError = 0;
    record->tags = tags;
    record->ownsTags = 0;
    record->defaultIO = 1;
    FillBuiltInTable(&record->io);

    *instance = record;
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZFree(JBIGInstance* instance) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    (void)ZorAZUZDocClose(instance);
    if (instance->ownsTags == 1 && instance->tags != 0) (void)KivtTagSetFree(instance->tags);
    LocalFree(instance);
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZError(JBIGInstance* instance) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    return instance->lastError;
}

// Serves ZorAZUZDocTags and ZorAZUZPageTags (the export table gives the
// page's name to this routine): both records keep their tag set after six
// 32-bit words, so the word read is the right one for either. The answer is
// a tag set, not a result code: without a record it is the tag library's
// "none", which every tag operation refuses.
extern "C" KivtSet KIVAPI ZorAZUZDocTags(JBIGInstance* record) {
    if (record == nullptr) return 0;
    return record->tags;
}
