// The URL backend's choice of way for a name, and what every URL stream
// shares: its record, its release, its refusal of writes. A library that can
// say what its cache holds is read through (url_read_through.cpp); any
// other is asked the stream layer's own way (url_interface.cpp).
#include "url_stream.h"

#include "../include/zorazuz.h"
#include "http_answer.h"
#include "stream_object.h"
#include "url_record.h"

namespace {

// Loads the library for the stream with its record. False when the library
// cannot be loaded, or no record can be had for it, which leaves nothing
// held.
bool LoadForStream(StreamObject* object) {
    auto* record = static_cast<UrlRecord*>(LocalAlloc(LPTR, sizeof(UrlRecord)));
    if (record == nullptr) return false;
    if (!LoadInternetLibrary(&record->library)) {
        LocalFree(record);
        return false;
    }
    object->urlRecord = record;
    object->inetLibrary = record->library.module;
    return true;
}

// Closes every handle of the library that the object holds, each before
// the one it was opened under, unloads the library and frees the record.
void ReleaseUrl(StreamObject* object) {
    UrlRecord* record = object->urlRecord;
    ReleaseReadThrough(object);
    CloseInternetHandle(record->library, reinterpret_cast<HINTERNET*>(&object->url));
    CloseInternetHandle(record->library, reinterpret_cast<HINTERNET*>(&object->session));
    FreeInternetLibrary(&record->library);
    LocalFree(record);
    object->urlRecord = nullptr;
    object->inetLibrary = nullptr;
}

UrlOpen OpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* base) {
    const InternetLibrary& library = LibraryOf(object);
    wchar_t combined[COMBINED_URL_UNITS];
    DWORD length = COMBINED_URL_OFFERED;
    auto combine = library.Get<FN_COMBINE_URL>();
    if (combine == nullptr || !combine(base, name, combined, &length, 0)) return UrlOpen::NOT_TAKEN;
    combined[COMBINED_URL_OFFERED] = L'\0';
    // A base location never turns a local name into a URL: the local file
    // opens under the name as given, not the combined one.
    if (!IsUrlScheme(combined)) return UrlOpen::NOT_TAKEN;
    // Cannot fail: the name field holds any combined URL (url_record.h).
    (void)KeepStreamName(object, combined);

    UrlOpen opened = OpenReadThrough(object, combined);
    if (opened == UrlOpen::NOT_CHOSEN) opened = OpenByInterface(object, combined);
    return opened;
}

}  // namespace

int32_t TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation, DWORD* cause) {
    const wchar_t* base = baseLocation != nullptr ? baseLocation : L"";
    if (!InternetUsable() || (base[0] == L'\0' && !IsUrlScheme(name))) return URL_NOT_TAKEN;
    if (!LoadForStream(object)) return URL_NOT_TAKEN;
    if (OpenUrl(object, name, base) == UrlOpen::OPEN) return HandleOfStream(object);
    if (object->urlRecord->cause != 0) *cause = object->urlRecord->cause;
    ReleaseUrl(object);
    object->name[0] = L'\0';
    return URL_NOT_TAKEN;
}

int32_t CloseUrl(StreamObject* object) {
    ReleaseUrl(object);
    ReleaseStream(object);
    return 0;
}

int32_t UrlWrite(StreamObject*, const void*, int32_t) {
    return ERR_ACCESS_DENIED;
}
