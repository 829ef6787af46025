#include "memory_files.h"

#include <cstdint>

#include "../../include/kivramn.h"
#include "command_line.h"
#include "console.h"
#include "local_files.h"

bool LoadMemoryFiles(const std::wstring& file, const std::vector<std::wstring>& names,
                     std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadLocalFile(file, &bytes, error)) {
        *error = "cannot read " + Utf8(file) + ": " + *error;
        return false;
    }
    for (const std::wstring& name : names) {
        if (!IsMemoryName(name)) continue;
        int32_t result = KivrFilePut(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
        if (result != 0) {
            *error = "cannot make the memory file " + Utf8(name) + " (code " + std::to_string(result) + ")";
            return false;
        }
    }
    return true;
}

bool MemoryFileExists(const std::wstring& name) { return KivrFileGet(name.c_str(), nullptr, 0) >= 0; }
