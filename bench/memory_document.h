// A document held in memory by the memory-file library, to be read through
// a "mem:" name like any other.
#ifndef BENCH_MEMORY_DOCUMENT_H
#define BENCH_MEMORY_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

// Puts `bytes` into the memory file `name` ("mem:..."), made or replaced.
// False, with the reason in `why`, when the library refuses them.
bool PutMemoryDocument(const std::wstring& name, const std::vector<uint8_t>& bytes, std::string* why);

// Removes the memory file again.
void DropMemoryDocument(const std::wstring& name);

#endif
