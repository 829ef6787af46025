// Watches, while it lives, the system calls that the catalogue code linked
// into this test program makes: every message box is recorded instead of
// shown, the version reading steps and the wide-name lookups are counted,
// and any one step of the version reading can be made to fail.
#ifndef TESTS_CATALOGUE_SYSTEM_WATCH_H
#define TESTS_CATALOGUE_SYSTEM_WATCH_H

#include <memory>
#include <string>
#include <vector>

struct ShownBox {
    bool        ownerless;  // no owner window
    std::string message;
    std::string caption;
    unsigned    style;
};

// Steps of reading the tag library's version that a test can make fail.
enum class VersionStep {
    NONE,
    FIND_LIBRARY,        // GetModuleHandleA("kivtiffn.dll") finds nothing
    FILE_NAME,           // GetModuleFileNameA gives 0
    RESOURCE_SIZE,       // GetFileVersionInfoSizeA gives 0
    FETCH_RESOURCE,      // GetFileVersionInfoA fails
    TRANSLATION_QUERY,   // VerQueryValueA of the translation fails
    TRANSLATION_EMPTY,   // ... succeeds with an empty value
    VERSION_QUERY,       // VerQueryValueA of the FileVersion text fails
    VERSION_EMPTY,       // ... succeeds with an empty value
};

class SystemWatch {
public:
    SystemWatch();
    SystemWatch(const SystemWatch&) = delete;
    SystemWatch& operator=(const SystemWatch&) = delete;
    ~SystemWatch();

    void Fail(VersionStep step) { failing = step; }
    // Answers the FileVersion query with this text instead of the library's.
    void ReplaceVersionText(const std::string& text) { versionText = text; replaceText = true; }

    std::vector<ShownBox> boxes;
    int libraryLookups = 0;    // GetModuleHandleA("kivtiffn.dll")
    int resourceSizes = 0;     // GetFileVersionInfoSizeA: one per reading that finds the library
    int wideNameLookups = 0;   // GetProcAddress(..., "GetFormatNameProcExW")
    VersionStep failing = VersionStep::NONE;
    std::string versionText;
    bool replaceText = false;

private:
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
};

#endif
