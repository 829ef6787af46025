#include "new_document.h"

#include <cwctype>

#include "command_line.h"
#include "console.h"
#include "examination.h"
#include "local_files.h"

int32_t WriteNewDocument(const DriverEntries& entries, const std::wstring& dest,
                         const std::vector<uint8_t>& bytes,
                         const std::function<int32_t(DocumentSession&)>& describe, const char** step) {
    DocumentSession session(entries);
    int32_t result = session.Open(dest, HOST_OPEN_NEW);
    if (result != 0) {
        *step = "create";
        return result;
    }
    result = session.OpenPage(PAGE_MODE_NEW);
    if (result != 0) {
        *step = "page open";
        return result;
    }
    result = describe(session);
    if (result != 0) {
        *step = "page tags";
        return result;
    }
    result = session.Write(bytes.data(), bytes.size());
    if (result != 0) {
        *step = "write";
        return result;
    }
    // The driver writes the page's width and length into the header here.
    return session.ClosePage();
}

bool VerifyDocument(const DriverEntries& entries, const std::wstring& dest,
                    const std::vector<uint8_t>& expected) {
    std::vector<uint8_t> got;
    Inspection inspection = Inspect(entries, dest, &got);
    std::string name = Utf8(dest);
    if (inspection.code != 0) {
        Write(Channel::Out, "verify: " + name + " refused at " + inspection.step + ": " +
                                RefusalText(inspection) + "\n");
        return false;
    }
    if (got != expected) {
        size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
        Write(Channel::Out, "verify: " + name + " differs from what was written, first at byte " +
                                std::to_string(at) + " (" + std::to_string(got.size()) + " bytes read, " +
                                std::to_string(expected.size()) + " expected)\n");
        return false;
    }
    Write(Channel::Out, "verify: " + name + " opens and reads back " + std::to_string(got.size()) +
                            " bytes, identical byte for byte\n");
    return true;
}

bool SameLocalFile(const std::wstring& source, const std::wstring& dest, const char* command) {
    bool same = false;
    if (IsMemoryName(source) || IsMemoryName(dest)) {
        same = source == dest;  // memory file names count every letter's case
    } else if (!IsUrlName(source) && !IsUrlName(dest)) {
        std::wstring a = FullPath(source), b = FullPath(dest);
        // Windows file names compare without regard to letter case.
        same = a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); ++i) same = std::towlower(a[i]) == std::towlower(b[i]);
    }
    if (!same) return false;
    Write(Channel::Err, std::string("jbghost ") + command + ": " + Utf8(source) + " and " + Utf8(dest) +
                            " are the same file\n");
    return true;
}
