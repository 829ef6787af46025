// Stream functions that the host reads and installs, and the narrow-name
// entries through which the built-in functions serve a host that works with
// ANSI names.
#include <cstring>

#include "../driver/entry_points.h"
#include "../driver/result_codes.h"
#include "builtin_streams.h"
#include "kivmem.h"

namespace {

// The built-in functions as a table of narrow names.
void FillNarrowTable(IOFuncs* table) {
    *table = StreamTable(IO_VERSION_NARROW, &StreamCreate, &StreamDelete, &StreamOpen, &StreamClose, &StreamWrite,
                         &StreamRead, &StreamSeek);
}

// Converted text that releases itself when the call that made it returns.
class WideCopy {
public:
    explicit WideCopy(const char* text) : text_(text != nullptr ? ToWide(text) : nullptr) {}
    ~WideCopy() {
        if (text_ != nullptr) (void)FreeConverted(text_);
    }
    WideCopy(const WideCopy&) = delete;
    WideCopy& operator=(const WideCopy&) = delete;
    const wchar_t* get() const { return text_; }

private:
    wchar_t* text_;
};

}  // namespace

// Exported as ZorAZUZSetIOFns and ZorAZUZSetIOFnsW: the table's version, not
// the name it came through, decides the form of names it receives.
extern "C" int32_t KIVAPI ZorAZUZSetIOFns(JBIGInstance* instance, const IOFuncs* table) {
    instance->defaultIO = 0;
    std::memcpy(&instance->io, table, sizeof(IOFuncs));
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZGetIOFns(JBIGInstance* instance, IOFuncs* table) {
    if (instance->defaultIO == 1 && instance->io.version == IO_VERSION_WIDE) {
        FillNarrowTable(table);
    } else {
        std::memcpy(table, &instance->io, sizeof(IOFuncs));
    }
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZGetIOFnsW(JBIGInstance* instance, IOFuncs* table) {
    std::memcpy(table, &instance->io, sizeof(IOFuncs));
    return 0;
}

// A name that cannot be converted for lack of memory gives ERR_OUT_OF_MEMORY
// and nothing is opened, created or deleted, as in the table calls.
extern "C" int32_t KIVAPI StreamCreate(const char* name, int32_t formatId, int32_t fileType,
                                       const void* baseLocation, int32_t flags) {
    WideCopy wideName(name);
    if (wideName.get() == nullptr) return ERR_OUT_OF_MEMORY;
    return StreamCreateW(wideName.get(), formatId, fileType, baseLocation, flags);
}

extern "C" int32_t KIVAPI StreamOpen(const char* name, int32_t formatId, int32_t fileType,
                                     const char* baseLocation, int32_t flags) {
    WideCopy wideName(name);
    if (wideName.get() == nullptr) return ERR_OUT_OF_MEMORY;
    WideCopy wideBase(baseLocation);
    if (baseLocation != nullptr && wideBase.get() == nullptr) return ERR_OUT_OF_MEMORY;
    return StreamOpenW(wideName.get(), formatId, fileType, wideBase.get(), flags);
}

extern "C" int32_t KIVAPI StreamDelete(const char* name, int32_t param) {
    WideCopy wideName(name);
    if (wideName.get() == nullptr) return ERR_OUT_OF_MEMORY;
    return StreamDeleteW(wideName.get(), param);
}
