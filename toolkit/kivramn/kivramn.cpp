// kivramn.dll: named memory files and the stream table that serves them.
#include "../../include/kivramn.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int64_t LARGEST_POSITION = INT32_MAX;  // positions and sizes travel as signed 32-bit words

struct MemoryFile {
    std::vector<uint8_t> bytes;  // the file's content
};

struct Stream {
    std::shared_ptr<MemoryFile> file;  // held until the stream closes, also after a Delete
    int32_t position = 0;              // offset of the next read or write; may lie beyond the end
    bool canRead = false;              // access granted at open
    bool canWrite = false;
};

struct Library {
    std::mutex lock;                                              // guards everything below
    std::map<std::wstring, std::shared_ptr<MemoryFile>> files;   // the named files
    std::map<int32_t, Stream> streams;                            // open streams by handle
    int32_t lastHandle = 0;                                       // the handle handed out last
};

Library library;

bool ValidName(const wchar_t* name) {
    return name != nullptr && name[0] != L'\0';
}

// The next handle not in use. Handles count up from 1 and start again at 1
// after the largest positive value, so a closed handle is not reused soon.
int32_t NewHandle() {
    do {
        library.lastHandle = library.lastHandle == INT32_MAX ? 1 : library.lastHandle + 1;
    } while (library.streams.count(library.lastHandle) != 0);
    return library.lastHandle;
}

Stream* FindStream(int32_t handle) {
    auto found = library.streams.find(handle);
    return found == library.streams.end() ? nullptr : &found->second;
}

int32_t OpenStream(const std::shared_ptr<MemoryFile>& file, bool canRead, bool canWrite) {
    int32_t handle = NewHandle();
    Stream& stream = library.streams[handle];
    stream.file = file;
    stream.canRead = canRead;
    stream.canWrite = canWrite;
    return handle;
}

// Every export runs its body under the lock and turns a failed allocation
// into KIVR_ERR_MEMORY: no exception leaves the library. The bodies change
// state only after the last step that can throw, so a failure changes nothing.
template <typename Body>
int32_t Guarded(Body body) {
    try {
        std::lock_guard<std::mutex> guard(library.lock);
        return body();
    } catch (...) {
        return KIVR_ERR_MEMORY;
    }
}

int32_t KIVAPI MemCreate(const wchar_t* name, int32_t, int32_t, const void*, int32_t flags) {
    if (!ValidName(name)) return KIVR_ERR_ARGUMENT;
    return Guarded([&]() -> int32_t {
        auto found = library.files.find(name);
        if (found != library.files.end()) {
            if ((flags & KIVR_CREATE_NEW) != 0) return KIVR_ERR_EXISTS;
            int32_t handle = OpenStream(found->second, true, true);
            std::vector<uint8_t>().swap(found->second->bytes);
            return handle;
        }
        auto file = std::make_shared<MemoryFile>();
        auto inserted = library.files.emplace(name, file).first;
        try {
            return OpenStream(file, true, true);
        } catch (...) {
            library.files.erase(inserted);
            throw;
        }
    });
}

int32_t KIVAPI MemDelete(const wchar_t* name, int32_t) {
    if (!ValidName(name)) return KIVR_ERR_ARGUMENT;
    return Guarded([&]() -> int32_t {
        auto found = library.files.find(name);
        if (found == library.files.end()) return KIVR_ERR_NOT_FOUND;
        library.files.erase(found);
        return 0;
    });
}

int32_t KIVAPI MemOpen(const wchar_t* name, int32_t, int32_t, const wchar_t*, int32_t flags) {
    if (!ValidName(name)) return KIVR_ERR_ARGUMENT;
    int32_t access = flags & 0x3;
    return Guarded([&]() -> int32_t {
        auto found = library.files.find(name);
        if (found == library.files.end()) return KIVR_ERR_NOT_FOUND;
        return OpenStream(found->second, access != KIVR_OPEN_WRITE, access != KIVR_OPEN_READ);
    });
}

int32_t KIVAPI MemClose(int32_t handle) {
    return Guarded([&]() -> int32_t {
        return library.streams.erase(handle) == 1 ? 0 : KIVR_ERR_HANDLE;
    });
}

int32_t KIVAPI MemWrite(int32_t handle, const void* buffer, int32_t count) {
    return Guarded([&]() -> int32_t {
        Stream* stream = FindStream(handle);
        if (stream == nullptr) return KIVR_ERR_HANDLE;
        if (!stream->canWrite) return KIVR_ERR_ACCESS;
        if (count < 0 || (buffer == nullptr && count > 0)) return KIVR_ERR_ARGUMENT;
        int64_t end = int64_t{stream->position} + count;
        if (end > LARGEST_POSITION) return KIVR_ERR_TOO_LARGE;
        std::vector<uint8_t>& bytes = stream->file->bytes;
        if (count == 0) return 0;
        // Growing zero-fills the gap from the old end to the position;
        // resize leaves the bytes untouched if it cannot allocate.
        if (static_cast<size_t>(end) > bytes.size()) bytes.resize(static_cast<size_t>(end));
        std::memcpy(bytes.data() + stream->position, buffer, static_cast<size_t>(count));
        stream->position = static_cast<int32_t>(end);
        return 0;
    });
}

int32_t KIVAPI MemRead(int32_t handle, void* buffer, int32_t count) {
    return Guarded([&]() -> int32_t {
        Stream* stream = FindStream(handle);
        if (stream == nullptr) return KIVR_ERR_HANDLE;
        if (!stream->canRead) return KIVR_ERR_ACCESS;
        if (count < 0 || (buffer == nullptr && count > 0)) return KIVR_ERR_ARGUMENT;
        const std::vector<uint8_t>& bytes = stream->file->bytes;
        int64_t available = static_cast<int64_t>(bytes.size()) - stream->position;
        int32_t taken = available <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(available, count));
        if (taken > 0) std::memcpy(buffer, bytes.data() + stream->position, static_cast<size_t>(taken));
        stream->position += taken;
        return taken;
    });
}

int32_t KIVAPI MemSeek(int32_t handle, int32_t distance, int32_t method) {
    return Guarded([&]() -> int32_t {
        Stream* stream = FindStream(handle);
        if (stream == nullptr) return KIVR_ERR_HANDLE;
        int64_t origin;
        switch (method) {
            case KIVR_SEEK_START: origin = 0; break;
            case KIVR_SEEK_CURRENT: origin = stream->position; break;
            case KIVR_SEEK_END: origin = static_cast<int64_t>(stream->file->bytes.size()); break;
            default: return KIVR_ERR_ARGUMENT;
        }
        int64_t target = origin + distance;
        if (target < 0 || target > LARGEST_POSITION) return KIVR_ERR_SEEK;
        stream->position = static_cast<int32_t>(target);
        return stream->position;
    });
}

const KivrIOFuncs streamTable = {
    4, 0,
    &MemCreate, &MemDelete, &MemOpen, &MemClose, &MemWrite, &MemRead, &MemSeek,
    {0, 0, 0, 0, 0},
};

}  // namespace

extern "C" {

const KivrIOFuncs* KIVAPI RIOGetIOFuncsW(void) {
    return &streamTable;
}

int32_t KIVAPI KivrFilePut(const wchar_t* name, const void* data, int32_t size) {
    if (!ValidName(name) || size < 0 || (data == nullptr && size > 0)) return KIVR_ERR_ARGUMENT;
    return Guarded([&]() -> int32_t {
        const uint8_t* first = static_cast<const uint8_t*>(data);
        std::vector<uint8_t> bytes(first, first + size);
        auto found = library.files.find(name);
        if (found != library.files.end()) {
            found->second->bytes.swap(bytes);
            return 0;
        }
        auto file = std::make_shared<MemoryFile>();
        file->bytes.swap(bytes);
        library.files.emplace(name, std::move(file));
        return 0;
    });
}

int32_t KIVAPI KivrFileGet(const wchar_t* name, void* buffer, int32_t capacity) {
    if (!ValidName(name) || capacity < 0 || (buffer == nullptr && capacity > 0)) return KIVR_ERR_ARGUMENT;
    return Guarded([&]() -> int32_t {
        auto found = library.files.find(name);
        if (found == library.files.end()) return KIVR_ERR_NOT_FOUND;
        const std::vector<uint8_t>& bytes = found->second->bytes;
        size_t copied = std::min(bytes.size(), static_cast<size_t>(capacity));
        if (copied > 0) std::memcpy(buffer, bytes.data(), copied);
        return static_cast<int32_t>(bytes.size());
    });
}

}  // extern "C"
