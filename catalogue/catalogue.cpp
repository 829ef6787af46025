// The catalogue entry points: the driver's name, and the count and names of
// its formats, which the tag library works out from the catalogue table.
#include <windows.h>

#include <cstring>

#include "../include/zorazuz.h"
#include "../host/document_tags.h"
#include "../host/proc_address.h"
#include "format_catalogue.h"
#include "localised_text.h"
#include "version_gate.h"

namespace {

// The arguments the tag library's catalogue operations take beside the
// host's own: this layout's revision and, for the wide names, UTF-16 text.
constexpr uint32_t CATALOGUE_REVISION = KIVT_CATALOGUE_REVISION;
constexpr uint32_t NAME_TEXT_UTF16 = KIVT_TEXT_UTF16;

// The tag library reads the driver's records through its own declarations
// of the same layout.
const KivtCatalogue* Catalogue() { return reinterpret_cast<const KivtCatalogue*>(&JBIG_FORMAT_CATALOGUE); }
KivtDescribeProc Describe() { return reinterpret_cast<KivtDescribeProc>(&DescribeSubFormat); }

template <typename T>
T* HostAddress(uint32_t value) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

// Looked up in the loaded tag library by the first call that finds it, and
// kept; while it is missing every call looks again. Threads that make their
// first calls together each look it up and store the same address; an
// aligned word is stored whole, so a thread sees either nothing, and looks
// itself, or that address.
decltype(&GetFormatNameProcExW) resolvedFormatNameExW = nullptr;

}  // namespace

extern "C" int32_t KIVAPI ZorAZUZGetName(char* buffer) {
    if (buffer == nullptr) return ERR_INVALID_PARAMETER;
    LocalisedDriverName name;
    std::memcpy(buffer, name.text(), name.size());
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZGetFormatCount(uint32_t host1, uint32_t host2, uint16_t* count) {
    LocalisedDriverName name;
    int32_t gate = CheckHostLibraryVersion(name.text());
    // Cleared whatever the gate says, so a refused host reads no stale count.
    if (count != nullptr) *count = 0;
    if (gate < 0) return 0;
    return GetFormatCountProc(host1, host2, count, CATALOGUE_REVISION, Catalogue());
}

extern "C" int32_t KIVAPI ZorAZUZGetFormatName(uint32_t host1, uint32_t host2, uint32_t host3, uint32_t host4,
                                               uint32_t host5) {
    LocalisedDriverName name;
    int32_t gate = CheckHostLibraryVersion(name.text());
    if (gate < 0) return gate;
    return GetFormatNameProc(host1, host2, HostAddress<char>(host3), host4, HostAddress<KivtFormatDescription>(host5),
                             CATALOGUE_REVISION, Catalogue(), Describe());
}

extern "C" int32_t KIVAPI ZorAZUZGetFormatNameW(uint32_t host1, uint32_t host2, uint32_t host3, uint32_t host4,
                                                uint32_t host5) {
    LocalisedDriverName name;
    int32_t gate = CheckHostLibraryVersion(name.text());
    if (gate < 0) return gate;
    if (resolvedFormatNameExW == nullptr) {
        // Only the library already loaded is asked; it is not loaded for this.
        HMODULE library = GetModuleHandleA(TAG_LIBRARY_MODULE);
        if (library != nullptr) {
            resolvedFormatNameExW = ProcAddress<decltype(&GetFormatNameProcExW)>(library, "GetFormatNameProcExW");
        }
    }
    if (resolvedFormatNameExW == nullptr) return ERR_NOT_AVAILABLE;
    return resolvedFormatNameExW(host1, host2, HostAddress<wchar_t>(host3), host4,
                                 HostAddress<KivtFormatDescription>(host5), CATALOGUE_REVISION, Catalogue(),
                                 Describe(), NAME_TEXT_UTF16);
}
