/*
 * Stores a memory file through KivrFilePut and removes it through the Delete slot of the table
 * that RIOGetIOFuncsW returns.
 */
#include "memory_document.h"

#include "../include/kivramn.h"

bool PutMemoryDocument(const std::wstring& name, const std::vector<uint8_t>& bytes, std::string* why) {
    int32_t result = KivrFilePut(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
    // `why` is written only on failure; success leaves the caller's text alone.
    if (result != 0) *why = "KivrFilePut gave " + std::to_string(result);
    return result == 0;
}

void DropMemoryDocument(const std::wstring& name) {
    // Nothing to do when the file is already gone.
    (void)RIOGetIOFuncsW()->Delete(name.c_str(), 0);
}
