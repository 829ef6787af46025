// The narrow-name entries through which the built-in functions serve a host
// that works with ANSI names.
#include "../include/zorazuz.h"
#include "builtin_streams.h"
#include "kivmem.h"

namespace {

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
