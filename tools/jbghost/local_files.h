// The host's own access to local files, for what it hands to the driver
// (create's DATA, --load's FILE), apart from the driver's stream layer.
#ifndef JBGHOST_LOCAL_FILES_H
#define JBGHOST_LOCAL_FILES_H

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file. On failure returns false and says why in `error`.
bool ReadLocalFile(const std::wstring& name, std::vector<uint8_t>* bytes, std::string* error);

// The full path of a local name, for telling whether two names are one file.
std::wstring FullPath(const std::wstring& name);

// The system's text for an error number, without its line end.
std::string SystemErrorText(uint32_t error);

#endif
