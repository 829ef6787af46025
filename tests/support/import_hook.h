// Replacing one of this program's imports for the life of a scope, so that a
// test sees (and can steer) the system calls that the linked-in driver code
// makes: the driver's objects are part of the test program and call through
// its import table.
#ifndef TESTS_SUPPORT_IMPORT_HOOK_H
#define TESTS_SUPPORT_IMPORT_HOOK_H

#include <cstdint>

class ImportHook {
public:
    // The import of `function` (by name) or of `ordinal` from `library`
    // ("user32.dll", case ignored). Fails the test when there is none.
    ImportHook(const char* library, const char* function, void* replacement);
    ImportHook(const char* library, uint16_t ordinal, void* replacement);
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;
    ~ImportHook();

    // Whether this program imports `function` from `library` at all.
    static bool Imported(const char* library, const char* function);

    // The address the import held before, for a replacement that forwards.
    template <typename Fn>
    Fn original() const {
        return reinterpret_cast<Fn>(original_);
    }

private:
    void Install(void** slot, void* replacement);

    void** slot_ = nullptr;
    void*  original_ = nullptr;
};

#endif
