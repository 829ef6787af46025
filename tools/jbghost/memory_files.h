// Memory files for mem: names, through the host functions of kivramn.dll.
// A new process holds none: --load puts a local file's bytes under the
// mem: names that a command reads, before the driver is asked for them.
#ifndef JBGHOST_MEMORY_FILES_H
#define JBGHOST_MEMORY_FILES_H

#include <string>
#include <vector>

// Puts the bytes of the local file under each of the mem: names among
// `names`. Returns false and says why in `error` when the file cannot be
// read or a memory file cannot be made.
bool LoadMemoryFiles(const std::wstring& file, const std::vector<std::wstring>& names,
                     std::string* error);

// True when the process holds a memory file of that name.
bool MemoryFileExists(const std::wstring& name);

#endif
