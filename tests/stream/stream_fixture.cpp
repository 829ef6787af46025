/*
 * Gives the stream tests a scratch folder, helpers that write, read and measure files through the
 * Win32 API directly, and a way to run the process out of memory. The folder and the memory
 * shortage both last as long as their objects: the constructor sets them up and the destructor
 * undoes them. The file helpers report failure through their return value and throw nothing of
 * their own for it.
 */
#include "stream_fixture.h"

#include <cstdlib>

namespace streamtest {

// Tries names built from the process id and a counter shared by all instances until one can be
// created. A folder that already exists makes CreateDirectoryW fail, so the next number is tried
// and an old folder is never reused.
TempFolder::TempFolder() {
    static int serial = 0;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    for (;;) {
        // GetTempPathW ends its result with a backslash, so the name is appended without a
        // separator.
        path_ = std::wstring(base) + L"kivstream-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++serial);
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
}

TempFolder::~TempFolder() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring leaf = found.cFileName;
            // In a do-while loop, continue jumps to the FindNextFileW condition, so skipping an
            // entry still moves on.
            if (leaf == L"." || leaf == L"..") continue;
            std::wstring name = File(leaf);
            // DeleteFileW refuses a read-only file, and tests can create those, so the attributes
            // are reset first.
            SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(name.c_str());
        } while (FindNextFileW(search, &found));
        // The search handle has to be closed before the folder it refers to can go away.
        FindClose(search);
    }
    RemoveDirectoryW(path_.c_str());
}

// Replaces any existing file. A short write counts as failure, and an empty vector skips the write
// and leaves an empty file.
bool WriteWholeFile(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    CloseHandle(file);
    return ok;
}

// Returns an empty vector for a file that can't be opened or read as well as for an empty one;
// FileExists tells a missing file apart. Sharing both modes lets it read a file that is still open
// for writing elsewhere, if that handle shares reading.
std::vector<uint8_t> ReadWholeFile(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

bool WriteSparseFile(const std::wstring& name, int64_t size, const std::vector<uint8_t>& head) {
    if (!WriteWholeFile(name, head)) return false;
    // OPEN_EXISTING keeps the head just written. A size below the head's length would cut the head
    // short.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Setting the end leaves a hole: the bytes beyond the head are never written.
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

int64_t FileSize64(const std::wstring& name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The high half is widened before the shift, so high 1 and low 0 give 4294967296.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// True for a folder too, since only the presence of attributes is checked.
bool FileExists(const std::wstring& name) {
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // With a period of 251, data shifted by a power of two doesn't match: byte 256 is 5, not 0.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

namespace {

// Takes blocks of halving sizes until even the smallest is refused.
template <typename Take>
void TakeAll(size_t largest, size_t smallest, std::vector<void*>& taken, Take take) {
    // The smallest size must be at least 1: halving ends at 0, and a limit of 0 would never stop
    // the loop.
    for (size_t size = largest; size >= smallest; size /= 2) {
        // Stopping at the reserved capacity keeps push_back from reallocating, which would need
        // the very memory being used up.
        while (taken.size() < taken.capacity()) {
            void* block = take(size);
            if (block == nullptr) break;
            taken.push_back(block);
        }
    }
}

}  // namespace

ExhaustedMemory::ExhaustedMemory() {
    // Room for the bookkeeping is taken before anything else runs short.
    reserved_.reserve(1 << 16);
    heapBlocks_.reserve(1 << 20);
    globalBlocks_.reserve(1 << 16);

    // Address space goes first, so the heaps can't grow while the next steps drain what they
    // already hold.
    TakeAll(size_t{1} << 30, size_t{1} << 16, reserved_,
            [](size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS); });
    HANDLE heap = GetProcessHeap();
    TakeAll(size_t{1} << 24, 8, heapBlocks_, [heap](size_t size) { return HeapAlloc(heap, 0, size); });
    size_t heapEnd = heapBlocks_.size();
    TakeAll(size_t{1} << 24, 8, heapBlocks_, [](size_t size) { return std::malloc(size); });
    // Entries from this index on came from malloc, those before it from HeapAlloc; the destructor
    // needs the split to free each block with its own allocator.
    mallocFrom_ = heapEnd;

    // A movable block also needs a handle; take what handles remain too.
    while (globalBlocks_.size() < globalBlocks_.capacity()) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1);
        if (block == nullptr) {
            // Set only when GlobalAlloc refuses even one byte. If the list fills up first, the
            // flag is left as it was.
            exhausted_ = true;
            break;
        }
        globalBlocks_.push_back(block);
    }
}

ExhaustedMemory::~ExhaustedMemory() {
    for (HGLOBAL block : globalBlocks_) GlobalFree(block);
    HANDLE heap = GetProcessHeap();
    // Counts down without the unsigned index wrapping: three blocks give 2, 1, 0, and an empty
    // list gives no pass.
    for (size_t i = heapBlocks_.size(); i-- > 0;) {
        if (i >= mallocFrom_) {
            std::free(heapBlocks_[i]);
        } else {
            HeapFree(heap, 0, heapBlocks_[i]);
        }
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    for (void* region : reserved_) VirtualFree(region, 0, MEM_RELEASE);
}

}  // namespace streamtest
