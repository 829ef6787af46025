#include "memory_files.h"

#include <cstdint>

#include "../../include/kivramn.h"
#include "byte_source.h"
#include "command_line.h"
#include "console.h"
#include "local_files.h"

namespace {

std::string MemoryFailure(const std::wstring& name, int32_t code) {
    return "cannot make the memory file " + ShownName(name) + " (code " + std::to_string(code) + ")";
}

}  // namespace

bool LoadMemoryFiles(const std::wstring& file, const std::vector<std::wstring>& names,
                     std::string* error) {
    LocalFileReader reader;
    if (!reader.Open(file, error)) {
        *error = "cannot read " + ShownName(file) + ": " + *error;
        return false;
    }
    if (reader.size() > LARGEST_DOCUMENT) {
        *error = "cannot read " + ShownName(file) + ": the file is larger than a document can be (2 GiB)";
        return false;
    }
    // The bytes go to the memory files piece by piece through the
    // library's stream table, so that the host holds one piece at a time.
    const KivrIOFuncs* io = RIOGetIOFuncsW();
    std::vector<std::wstring> made;
    std::vector<int32_t> streams;
    bool ok = true;
    for (const std::wstring& name : names) {
        if (!IsMemoryName(name)) continue;
        int32_t stream = io->Create(name.c_str(), 0, 0, nullptr, 0);
        if (stream <= 0) {
            *error = MemoryFailure(name, stream);
            ok = false;
            break;
        }
        made.push_back(name);
        streams.push_back(stream);
    }
    std::vector<uint8_t> buffer(TRANSFER_SIZE);
    while (ok) {
        int32_t got = reader.Read(buffer.data(), TRANSFER_SIZE);
        if (got == 0) break;
        if (got < 0) {
            *error = "cannot read " + ShownName(file) + ": " + reader.ReadFailureText();
            ok = false;
            break;
        }
        for (size_t i = 0; ok && i < streams.size(); ++i) {
            int32_t result = io->Write(streams[i], buffer.data(), got);
            if (result != 0) {
                *error = MemoryFailure(made[i], result);
                ok = false;
            }
        }
    }
    for (int32_t stream : streams) (void)io->Close(stream);  // memory streams have nothing to flush
    if (!ok) {
        for (const std::wstring& name : made) (void)io->Delete(name.c_str(), 0);
    }
    return ok;
}

bool MemoryFileExists(const std::wstring& name) { return KivrFileGet(name.c_str(), nullptr, 0) >= 0; }
