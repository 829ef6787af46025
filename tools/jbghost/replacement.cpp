#include "replacement.h"

#include <windows.h>

#include <cstdint>
#include <new>
#include <vector>

#include "../../include/kivramn.h"
#include "command_line.h"
#include "local_files.h"

namespace {

std::string MemoryFailure(const char* what, int32_t code) {
    return std::string(what) + " (the memory file library answers " + std::to_string(code) + ")";
}

// Memory files have no rename: a replacement reads the temporary's bytes
// whole and puts them under DEST in one call.
bool PutInPlace(const std::wstring& temporary, const std::wstring& dest, std::string* error) {
    int32_t size = KivrFileGet(temporary.c_str(), nullptr, 0);
    if (size < 0) {
        *error = MemoryFailure("the new memory file is gone", size);
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to put the new memory file in place";
        return false;
    }
    int32_t got = KivrFileGet(temporary.c_str(), bytes.data(), size);
    if (got != size) {
        *error = MemoryFailure("the new memory file changed while it was put in place", got);
        return false;
    }
    int32_t result = KivrFilePut(dest.c_str(), bytes.data(), size);
    if (result != 0) {
        *error = MemoryFailure("the memory file could not be replaced", result);
        return false;
    }
    return true;
}

// Written data may still sit in the system's cache; on the disk before
// the move, a crash cannot leave DEST naming a file that is not there yet.
bool FlushToDisk(const std::wstring& name, std::string* error) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (!flushed) *error = "the new file could not be written to the disk: " + SystemErrorText(GetLastError());
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return flushed;
}

}  // namespace

Replacement::~Replacement() { Discard(); }

bool Replacement::Begin(const std::wstring& dest, std::string* error) {
    dest_ = dest;
    memory_ = IsMemoryName(dest);
    if (memory_) {
        // Within this one process nothing else makes memory files, so a name
        // that is free now is still free when the driver creates it.
        for (uint32_t n = 1;; ++n) {
            std::wstring candidate = dest + L"~jbghost-" + std::to_wstring(n);
            if (KivrFileGet(candidate.c_str(), nullptr, 0) == KIVR_ERR_NOT_FOUND) {
                temporary_ = candidate;
                break;
            }
        }
        pending_ = true;
        return true;
    }
    // A symbolic link stays: the file it leads to is the one replaced.
    dest_ = FinalPath(dest);
    // GetTempFileNameW makes the file, new and empty, under a name no other
    // file had, so that nothing else can be overwritten by the create.
    std::wstring folder = FolderOf(dest_);
    wchar_t name[MAX_PATH] = {};
    if (folder.empty() || GetTempFileNameW(folder.c_str(), L"jbg", 0, name) == 0) {
        *error = "no new file can be made in its folder: " + SystemErrorText(GetLastError());
        return false;
    }
    temporary_ = name;
    pending_ = true;
    return true;
}

bool Replacement::Commit(std::string* error) {
    bool placed = false;
    if (memory_) {
        placed = PutInPlace(temporary_, dest_, error);
    } else if (FlushToDisk(temporary_, error)) {
        placed = MoveFileExW(temporary_.c_str(), dest_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!placed) *error = "the new file could not be put in its place: " + SystemErrorText(GetLastError());
    }
    if (placed && !memory_) pending_ = false;
    Discard();
    return placed;
}

void Replacement::Discard() {
    if (!pending_) return;
    pending_ = false;
    // A temporary that cannot be removed is left; nothing else refers to it.
    if (memory_) {
        (void)RIOGetIOFuncsW()->Delete(temporary_.c_str(), 0);
    } else {
        (void)DeleteFileW(temporary_.c_str());
    }
}
