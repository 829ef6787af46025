/*
 * Stands between the driver and its storage, passing stream calls on while injecting faults and
 * recording what happened. The slot functions of an IOFuncs table forward to the one
 * FaultingTable, which maps the handles the driver sees to the inner handles of a StreamBackend.
 * That backend is either MemoryDisk, which keeps files in maps, or BuiltInStreams, which uses the
 * library's own tables. Begin must set the backend and seed before a call arrives; StartStep then
 * opens each step, and the calls made in it gather in step_ through Finish. Breaches collect calls
 * the driver should not have made.
 */
#include "fuzz_streams.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "../../hosting/result_codes.h"
#include "../../include/kivramn.h"

namespace fuzz {

namespace {

// The table holds plain function pointers with no context argument, so the slots reach their state
// through FaultingTable::Get(). The template argument carries the one thing the pointer type
// cannot tell: whether the name is wide.
template <bool Wide>
int32_t KIVAPI SlotCreate(const void* name, int32_t formatId, int32_t fileType, const void* base, int32_t flags) {
    return FaultingTable::Get().DoOpen(true, name, Wide, formatId, fileType, base, flags);
}

template <bool Wide>
int32_t KIVAPI SlotOpen(const void* name, int32_t formatId, int32_t fileType, const void* base, int32_t flags) {
    return FaultingTable::Get().DoOpen(false, name, Wide, formatId, fileType, base, flags);
}

// Answers with an error and touches no file. The call leaves a breach but no CallRecord, so it
// does not show in the step's records.
int32_t KIVAPI SlotDelete(const void*, int32_t) {
    FaultingTable::Get().breaches.push_back("Delete called: the driver never deletes");
    return ERR_DELETE_FAILED;
}

int32_t KIVAPI SlotClose(int32_t handle) { return FaultingTable::Get().DoClose(handle); }
int32_t KIVAPI SlotWrite(int32_t handle, const void* buffer, int32_t count) {
    return FaultingTable::Get().DoWrite(handle, buffer, count);
}
int32_t KIVAPI SlotRead(int32_t handle, void* buffer, int32_t count) {
    return FaultingTable::Get().DoRead(handle, buffer, count);
}
int32_t KIVAPI SlotSeek(int32_t handle, int32_t distance, int32_t method) {
    return FaultingTable::Get().DoSeek(handle, distance, method);
}

// Handles at and near the ends of the positive range, and 0, which the
// driver keeps like any handle that is not negative.
const int32_t kOddHandles[] = {0, 1, 2, 0x3FFFFFFF, 0x40000000, INT32_MAX - 1, INT32_MAX};

// What a failing call returns: codes a backend gives, and values that no
// table should give but that the driver must pass on all the same.
const int32_t kFailureCodes[] = {
    ERR_OPEN_FAILED, ERR_FILE_NOT_FOUND, ERR_ACCESS_DENIED, ERR_READ_FAILED, ERR_WRITE_FAILED,
    ERR_DISK_FULL,   ERR_SEEK_FAILED,    ERR_CLOSE_FAILED,  ERR_INVALID_HANDLE, ERR_IO_FAILURE,
    -1,              INT32_MIN,          -7777,
};

// A result above `count`, as a table that miscounts might give it: a few
// bytes more, twice the count, or the largest count there is.
int32_t MoreThan(Random& random, int32_t count) {
    // Keeps the sums below from overflowing: up to this limit both count + 63 and 2 * count fit in
    // an int32_t. For a count of 100 the results are 101 to 163, 200 or INT32_MAX.
    if (count > INT32_MAX / 2 - 64) return INT32_MAX;
    switch (random.Below(4)) {
        case 0: return count + 1 + static_cast<int32_t>(random.Below(63));
        case 1: return INT32_MAX;
        // Twice 0 would still be 0 and claim nothing extra, so 1 stands in.
        default: return count == 0 ? 1 : 2 * count;
    }
}

}  // namespace

const char* CallName(Call call) {
    // Indexed by the enumerator's value, so the order must follow that of Call.
    static const char* const names[] = {"Create", "Open", "Close", "Write", "Read", "Seek"};
    return names[static_cast<int>(call)];
}

const char* FaultName(Fault fault) {
    // Indexed by Fault in the same way; the empty first entry lets a trace line print nothing for
    // a call without a fault.
    static const char* const names[] = {"", "fail", "fail partway", "short", "more", "elsewhere", "odd handle"};
    return names[static_cast<int>(fault)];
}

// Brings narrow and wide names to one wide form, so that a file created through one table is found
// through the other. A null name and an empty one both give an empty key.
std::wstring FileKey(const void* name, bool wide) {
    if (name == nullptr) return L"";
    if (wide) return static_cast<const wchar_t*>(name);
    const char* text = static_cast<const char*>(name);
    // With a length of -1 the count includes the terminator, so 0 is a failed conversion and 1 an
    // empty name. A name of five plain letters gives 6, and the resize below cuts the key back to
    // 5.
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 1) return L"";
    std::wstring key(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, key.data(), units);
    key.resize(static_cast<size_t>(units - 1));
    return key;
}

// ---- MemoryDisk ----

int32_t MemoryDisk::Open(const void* name, bool wide, int32_t, int32_t, const void*, int32_t flags) {
    // Looked up with find, since indexing the map would add an entry for a name that does not
    // exist.
    auto found = files_.find(FileKey(name, wide));
    if (found == files_.end()) return ERR_FILE_NOT_FOUND;
    Stream stream;
    // The stream shares ownership of the bytes, so they outlive a Remove or Put of the name while
    // the stream is open.
    stream.file = found->second;
    // The low two bits choose the access: 0 reads, 1 writes, and 2 or 3 do both.
    int32_t access = flags & 3;
    stream.read = access != 1;
    stream.write = access != 0;
    streams_[next_] = stream;
    return next_++;
}

int32_t MemoryDisk::Create(const void* name, bool wide, int32_t, int32_t, const void*, int32_t) {
    std::wstring key = FileKey(name, wide);
    if (key.empty()) return ERR_CREATE_FAILED;
    // A new name gets a null pointer here, which is how the branch below tells it from an existing
    // file.
    Bytes& file = files_[key];
    // Streams already open on the name see it emptied, as on a disk.
    if (file) {
        file->clear();
    } else {
        file = std::make_shared<std::vector<uint8_t>>();
    }
    Stream stream;
    stream.file = file;
    streams_[next_] = stream;
    return next_++;
}

int32_t MemoryDisk::Close(int32_t inner) {
    return streams_.erase(inner) == 1 ? 0 : ERR_INVALID_HANDLE;
}

int32_t MemoryDisk::Write(int32_t inner, const void* buffer, int32_t count) {
    auto found = streams_.find(inner);
    if (found == streams_.end()) return ERR_INVALID_HANDLE;
    Stream& stream = found->second;
    if (!stream.write) return ERR_ACCESS_DENIED;
    if (count < 0) return ERR_INVALID_PARAMETER;
    // Added in 64 bits because position and count may each be near INT32_MAX. A write that would
    // pass the limit is refused whole, before the file or the position changes.
    if (int64_t{stream.position} + count > DISK_BYTES) return ERR_DISK_FULL;
    size_t end = static_cast<size_t>(stream.position) + static_cast<size_t>(count);
    // A position beyond the end, left by an earlier seek, makes a gap that is filled with zeros.
    if (stream.file->size() < end) stream.file->resize(end, 0);
    // A count of 0 skips the copy, so the buffer may then be null.
    if (count > 0) std::memcpy(stream.file->data() + stream.position, buffer, static_cast<size_t>(count));
    stream.position += count;
    return 0;
}

int32_t MemoryDisk::Read(int32_t inner, void* buffer, int32_t count) {
    auto found = streams_.find(inner);
    if (found == streams_.end()) return ERR_INVALID_HANDLE;
    Stream& stream = found->second;
    if (!stream.read) return ERR_ACCESS_DENIED;
    if (count < 0) return ERR_INVALID_PARAMETER;
    // Negative when the position lies past the end, which the clamp below turns into a read of 0
    // bytes. In a file of 10 bytes at position 8, a request for 5 gives 2; at position 12 it gives
    // 0.
    int64_t available = static_cast<int64_t>(stream.file->size()) - stream.position;
    int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, available)));
    if (n > 0) std::memcpy(buffer, stream.file->data() + stream.position, static_cast<size_t>(n));
    stream.position += n;
    return n;
}

int32_t MemoryDisk::Seek(int32_t inner, int32_t distance, int32_t method) {
    auto found = streams_.find(inner);
    if (found == streams_.end()) return ERR_INVALID_HANDLE;
    Stream& stream = found->second;
    int64_t origin = 0;
    if (method == SEEK_FROM_CURRENT) {
        origin = stream.position;
    } else if (method == SEEK_FROM_END) {
        origin = static_cast<int64_t>(stream.file->size());
    } else if (method != SEEK_FROM_START) {
        return ERR_INVALID_PARAMETER;
    }
    int64_t target = origin + distance;
    // Targets past the end of the file are allowed and do not lengthen it; only a later write
    // does. A refused seek leaves the position where it was.
    if (target < 0 || target > INT32_MAX) return ERR_SEEK_FAILED;
    stream.position = static_cast<int32_t>(target);
    return stream.position;
}

int32_t MemoryDisk::Position(int32_t inner) {
    auto found = streams_.find(inner);
    return found == streams_.end() ? -1 : found->second.position;
}

int32_t MemoryDisk::Unopened(Call, int32_t, void*, int32_t, int32_t) {
    return ERR_INVALID_HANDLE;
}

// Puts a new buffer under the name, so streams already open keep the old bytes. Create differs: it
// empties the shared buffer in place.
void MemoryDisk::Put(const std::wstring& file, const std::vector<uint8_t>& bytes) {
    files_[file] = std::make_shared<std::vector<uint8_t>>(bytes);
}

void MemoryDisk::Remove(const std::wstring& file) {
    files_.erase(file);
}

// Copies the bytes out, so later writes do not change the caller's copy. For a missing file the
// output is left as it was.
bool MemoryDisk::Content(const std::wstring& file, std::vector<uint8_t>* bytes) {
    auto found = files_.find(file);
    if (found == files_.end()) return false;
    *bytes = *found->second;
    return true;
}

// Leaves next_ running, so a handle from before the call does not name a stream opened after it.
void MemoryDisk::Clear() {
    files_.clear();
    streams_.clear();
}

// ---- BuiltInStreams ----

int32_t BuiltInStreams::Open(const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                             int32_t flags) {
    // Only the calls that take a name need the table of matching width.
    const IOFuncs& table = wide ? wide_ : narrow_;
    return table.Open(name, formatId, fileType, base, flags);
}

int32_t BuiltInStreams::Create(const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                               int32_t flags) {
    const IOFuncs& table = wide ? wide_ : narrow_;
    return table.Create(name, formatId, fileType, base, flags);
}

// Calls on a handle go through the wide table even when the narrow one opened the stream, which
// relies on both tables sharing one set of handles.
int32_t BuiltInStreams::Close(int32_t inner) { return wide_.Close(inner); }
int32_t BuiltInStreams::Write(int32_t inner, const void* buffer, int32_t count) {
    return wide_.Write(inner, buffer, count);
}
int32_t BuiltInStreams::Read(int32_t inner, void* buffer, int32_t count) { return wide_.Read(inner, buffer, count); }
int32_t BuiltInStreams::Seek(int32_t inner, int32_t distance, int32_t method) {
    return wide_.Seek(inner, distance, method);
}

// A seek of 0 from the current position reports it without moving. Error codes are folded into -1,
// the same answer MemoryDisk gives for an unknown handle.
int32_t BuiltInStreams::Position(int32_t inner) {
    int32_t position = wide_.Seek(inner, 0, SEEK_FROM_CURRENT);
    return position < 0 ? -1 : position;
}

// Hands a handle that FaultingTable does not know to the library's own functions, so their real
// answer reaches the driver. For a seek, count carries the distance.
int32_t BuiltInStreams::Unopened(Call call, int32_t handle, void* buffer, int32_t count, int32_t method) {
    switch (call) {
        case Call::Close: return wide_.Close(handle);
        case Call::Write: return wide_.Write(handle, buffer, count);
        case Call::Read: return wide_.Read(handle, buffer, count);
        default: return wide_.Seek(handle, count, method);
    }
}

namespace {

bool IsMemoryName(const std::wstring& file) {
    return file.compare(0, 4, L"mem:") == 0;
}

// Full sharing lets these helpers open a file beside a stream that also permits it, and keeps them
// from blocking others.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

void BuiltInStreams::Put(const std::wstring& file, const std::vector<uint8_t>& bytes) {
    if (IsMemoryName(file)) {
        (void)KivrFilePut(file.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    (void)WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(handle);
}

void BuiltInStreams::Remove(const std::wstring& file) {
    // A name that is not there is what the caller wants.
    if (IsMemoryName(file)) {
        (void)RIOGetIOFuncsW()->Delete(file.c_str(), 0);
    } else {
        (void)DeleteFileW(file.c_str());
    }
}

bool BuiltInStreams::Content(const std::wstring& file, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (IsMemoryName(file)) {
        // The first call asks for the size alone. The second must return that same size, or the
        // content is reported as unavailable.
        int32_t size = KivrFileGet(file.c_str(), nullptr, 0);
        if (size < 0) return false;
        bytes->resize(static_cast<size_t>(size));
        return KivrFileGet(file.c_str(), bytes->data(), size) == size;
    }
    // Refused while a stream of the driver holds the file without sharing it.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    uint8_t piece[65536];
    DWORD got = 0;
    bool read = true;
    // Ends in two ways: a successful read of 0 bytes is the end of the file and leaves read true,
    // while an error leaves it false. After an error the pieces already gathered stay in bytes.
    while ((read = ReadFile(handle, piece, sizeof piece, &got, nullptr) != 0) && got > 0) {
        bytes->insert(bytes->end(), piece, piece + got);
    }
    CloseHandle(handle);
    return read;
}

// ---- FaultingTable ----

FaultingTable& FaultingTable::Get() {
    static FaultingTable table;
    return table;
}

// Starts a sequence that the seed makes repeatable. The backend is borrowed and must outlive the
// sequence. Old streams are forgotten here without being closed, so CloseLeftovers has to run
// first if the former backend is to release them. The calls and faults totals carry on across
// sequences.
void FaultingTable::Begin(StreamBackend* backend, uint64_t seed, uint32_t faultPercent) {
    backend_ = backend;
    random_ = Random(seed);
    percent_ = faultPercent;
    streams_.clear();
    // Starts at 3, 1003 and so on up to 999003, so ordinary numbering stays clear of the small odd
    // handles 0, 1 and 2.
    nextHandle_ = 3 + static_cast<int32_t>(random_.Below(1000)) * 1000;
    breaches.clear();
    step_.clear();
    stepCodes_.clear();
    sequenceCodes_.clear();
}

IOFuncs FaultingTable::Table(bool wide, const uint32_t reserved[5]) const {
    IOFuncs table{};
    table.version = wide ? IO_VERSION_WIDE : IO_VERSION_NARROW;
    table.Create = wide ? &SlotCreate<true> : &SlotCreate<false>;
    table.Delete = &SlotDelete;
    table.Open = wide ? &SlotOpen<true> : &SlotOpen<false>;
    table.Close = &SlotClose;
    table.Write = &SlotWrite;
    table.Read = &SlotRead;
    table.Seek = &SlotSeek;
    // The size comes from the table's field, because the parameter is really a pointer and its
    // sizeof would be that of a pointer.
    std::memcpy(table.reserved, reserved, sizeof table.reserved);
    return table;
}

// Tells by the function addresses whether a table still leads here. Open and Create must be of the
// same width, so a table mixing a wide and a narrow one does not count.
bool FaultingTable::IsOurs(const IOFuncs& table) const {
    bool wide = table.Open == &SlotOpen<true> && table.Create == &SlotCreate<true>;
    bool narrow = table.Open == &SlotOpen<false> && table.Create == &SlotCreate<false>;
    return (wide || narrow) && table.Close == &SlotClose && table.Write == &SlotWrite && table.Read == &SlotRead &&
           table.Seek == &SlotSeek;
}

// Clears what belongs to one step; sequenceCodes_ keeps its codes until the next Begin.
void FaultingTable::StartStep() {
    step_.clear();
    stepCodes_.clear();
}

// Stricter than the absence of faults: a read that meets the end of the file, say 40 bytes of 100
// asked, also makes the step unclean. A step without calls is clean.
bool FaultingTable::StepClean() const {
    return std::all_of(step_.begin(), step_.end(), [](const CallRecord& r) {
        return r.fault == Fault::None && r.result >= 0 && (r.call != Call::Read || r.result == r.count);
    });
}

bool FaultingTable::StepFaulted() const {
    return std::any_of(step_.begin(), step_.end(), [](const CallRecord& r) { return r.fault != Fault::None; });
}

// Closes straight through the backend, so these calls are neither recorded nor given faults. The
// return value is the number of streams the driver left open.
size_t FaultingTable::CloseLeftovers() {
    size_t left = streams_.size();
    for (auto& [handle, stream] : streams_) (void)backend_->Close(stream.inner);
    streams_.clear();
    return left;
}

FaultingTable::Stream* FaultingTable::Find(int32_t handle) {
    auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : &found->second;
}

int32_t FaultingTable::FailureCode() {
    return kFailureCodes[random_.Below(sizeof kFailureCodes / sizeof kFailureCodes[0])];
}

// The common exit of the Do methods: it counts, collects error codes, traces and stores the
// record. It goes by record.fault, so callers must reset that to None when a planned fault did not
// take place.
int32_t FaultingTable::Finish(CallRecord record) {
    ++calls;
    if (record.fault != Fault::None) ++faults;
    if (record.result < 0) {
        stepCodes_.insert(record.result);
        sequenceCodes_.insert(record.result);
    }
    if (trace && (record.call == Call::Create || record.call == Call::Open)) {
        std::string name;
        // At most 60 units are printed, and those outside printable ASCII become question marks,
        // since random names may hold anything.
        for (wchar_t unit : record.file.substr(0, 60)) {
            name += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
        }
        std::printf("      %s(\"%s%s\", flags %#x): %d%s%s\n", CallName(record.call), name.c_str(),
                    record.file.size() > 60 ? "..." : "", static_cast<unsigned>(record.flags), record.result,
                    record.fault == Fault::None ? "" : "  ", FaultName(record.fault));
    } else if (trace) {
        static const char* const methods[] = {", from the start", ", from here", ", from the end"};
        // The driver may pass a method out of range, which is recorded as a breach but still
        // traced, so it is checked before it indexes methods.
        const bool seek = record.call == Call::Seek && record.method >= 0 && record.method <= 2;
        std::printf("      %s(%d, %d%s) at %d: %d%s%s\n", CallName(record.call), record.handle, record.count,
                    seek ? methods[record.method] : "", record.at, record.result,
                    record.fault == Fault::None ? "" : "  ", FaultName(record.fault));
    }
    step_.push_back(std::move(record));
    // Read from the stored copy because record has been moved from.
    return step_.back().result;
}

int32_t FaultingTable::DoOpen(bool create, const void* name, bool wide, int32_t formatId, int32_t fileType,
                              const void* base, int32_t flags) {
    CallRecord record;
    record.call = create ? Call::Create : Call::Open;
    record.file = FileKey(name, wide);
    record.formatId = formatId;
    record.flags = flags;
    if (name == nullptr) breaches.push_back(std::string(CallName(record.call)) + " without a name");
    if (Faulty()) {
        // Fail returns before the backend is called, so no file is created or emptied. OddHandle
        // opens the stream for real and changes only the number the driver gets.
        record.fault = random_.OneIn(2) ? Fault::Fail : Fault::OddHandle;
        if (record.fault == Fault::Fail) {
            record.result = FailureCode();
            return Finish(std::move(record));
        }
    }
    int32_t inner = create ? backend_->Create(name, wide, formatId, fileType, base, flags)
                           : backend_->Open(name, wide, formatId, fileType, base, flags);
    if (inner < 0) {
        // The backend's own refusal is no injected fault, so a planned OddHandle is withdrawn.
        record.fault = Fault::None;
        record.result = inner;
        return Finish(std::move(record));
    }
    // Negative means that no number is chosen yet. The loop below then takes the next ordinary
    // one, skipping numbers that an odd handle already occupies.
    int32_t outer = -1;
    if (record.fault == Fault::OddHandle) {
        outer = kOddHandles[random_.Below(sizeof kOddHandles / sizeof kOddHandles[0])];
        // An odd handle still in use would replace the open stream's entry, so the call falls back
        // to an ordinary number and counts as unfaulted.
        if (streams_.count(outer) != 0) {
            outer = -1;
            record.fault = Fault::None;
        }
    }
    while (outer < 0 || streams_.count(outer) != 0) outer = nextHandle_++;
    streams_[outer] = Stream{inner, record.file};
    record.result = outer;
    return Finish(std::move(record));
}

int32_t FaultingTable::DoClose(int32_t handle) {
    CallRecord record;
    record.call = Call::Close;
    record.handle = handle;
    // Looked up before the sign is judged, because 0 can be a live odd handle. If unknown, a
    // positive handle is a breach, while 0 and negative ones go to the backend for its answer.
    Stream* stream = Find(handle);
    if (stream == nullptr) {
        if (handle > 0) breaches.push_back("Close of handle " + std::to_string(handle) + " naming no open stream");
        record.result = handle > 0 ? ERR_INVALID_HANDLE : backend_->Unopened(Call::Close, handle, nullptr, 0, 0);
        return Finish(std::move(record));
    }
    record.known = true;
    // Copied now, since the erase below ends the life of what stream points to.
    record.file = stream->file;
    record.result = backend_->Close(stream->inner);
    // The stream ends whatever Close says: the driver ignores its result.
    streams_.erase(handle);
    // The fault comes after the real close, so only the reported result is false: the driver sees
    // a failure although the stream is gone.
    if (Faulty()) {
        record.fault = Fault::Fail;
        record.result = FailureCode();
    }
    return Finish(std::move(record));
}

int32_t FaultingTable::DoWrite(int32_t handle, const void* buffer, int32_t count) {
    CallRecord record;
    record.call = Call::Write;
    record.handle = handle;
    record.count = count;
    record.buffer = buffer;
    if (count < 0) breaches.push_back("Write of a negative count " + std::to_string(count));
    if (count > 0 && buffer == nullptr) breaches.push_back("Write from a null buffer");
    Stream* stream = Find(handle);
    if (stream == nullptr) {
        if (handle > 0) breaches.push_back("Write to handle " + std::to_string(handle) + " naming no open stream");
        record.result = handle > 0 ? ERR_INVALID_HANDLE
                                   : backend_->Unopened(Call::Write, handle, const_cast<void*>(buffer), count, 0);
        return Finish(std::move(record));
    }
    // Keeps the first bytes of the data in the record itself, as the driver's buffer may change
    // after the call.
    if (count > 0 && buffer != nullptr) std::memcpy(record.head, buffer, std::min<size_t>(count, sizeof record.head));
    record.known = true;
    record.file = stream->file;
    // Taken before the transfer, so at and moved together give the range of the file that was
    // touched.
    record.at = backend_->Position(stream->inner);
    if (count < 0) {
        record.result = ERR_INVALID_PARAMETER;
    } else if (record.at < 0 || int64_t{record.at} + count > DISK_BYTES) {
        record.result = ERR_DISK_FULL;
    } else {
        Fault fault = Faulty() ? random_.Pick({Fault::Fail, Fault::FailPartway, Fault::More}) : Fault::None;
        if (fault == Fault::Fail) {
            record.result = FailureCode();
        } else if (fault == Fault::FailPartway) {
            // Always less than the full count: a write of 10 lets 0 to 9 bytes through before the
            // failure is reported. The file then holds bytes that the result denies, and moved
            // records how many.
            int32_t part = count > 1 ? static_cast<int32_t>(random_.Below(static_cast<uint32_t>(count))) : 0;
            if (part > 0 && backend_->Write(stream->inner, buffer, part) >= 0) record.moved = part;
            record.result = FailureCode();
        } else {
            record.result = backend_->Write(stream->inner, buffer, count);
            if (record.result >= 0) {
                record.moved = count;
                // The file gets exactly count bytes; only the returned number is too large.
                if (fault == Fault::More) record.result = MoreThan(random_, count);
            } else {
                // A real failure takes the place of the planned claim of more.
                fault = Fault::None;
            }
        }
        record.fault = fault;
    }
    return Finish(std::move(record));
}

int32_t FaultingTable::DoRead(int32_t handle, void* buffer, int32_t count) {
    CallRecord record;
    record.call = Call::Read;
    record.handle = handle;
    record.count = count;
    record.buffer = buffer;
    if (count < 0) breaches.push_back("Read of a negative count " + std::to_string(count));
    if (count > 0 && buffer == nullptr) breaches.push_back("Read into a null buffer");
    Stream* stream = Find(handle);
    if (stream == nullptr) {
        if (handle > 0) breaches.push_back("Read from handle " + std::to_string(handle) + " naming no open stream");
        record.result = handle > 0 ? ERR_INVALID_HANDLE : backend_->Unopened(Call::Read, handle, buffer, count, 0);
        return Finish(std::move(record));
    }
    record.known = true;
    record.file = stream->file;
    record.at = backend_->Position(stream->inner);
    // Claims of more come twice as often: they are what fools a position.
    Fault fault = Faulty() ? random_.Pick({Fault::Fail, Fault::FailPartway, Fault::Short, Fault::More, Fault::More})
                           : Fault::None;
    // The partial faults draw a length below count, which a count of 0 or less cannot give; as an
    // unsigned number a negative one would turn huge.
    if (count <= 0 && fault != Fault::Fail && fault != Fault::More) fault = Fault::None;
    if (fault == Fault::Fail) {
        record.result = FailureCode();
    } else if (fault == Fault::FailPartway || fault == Fault::Short) {
        // Asks the backend for fewer bytes than the driver wanted. Short reports what came
        // honestly, while FailPartway moves the position and fills part of the buffer but returns
        // an error.
        int32_t part = static_cast<int32_t>(random_.Below(static_cast<uint32_t>(count)));
        int32_t got = backend_->Read(stream->inner, buffer, part);
        record.moved = std::max(got, 0);
        record.result = fault == Fault::Short ? got : FailureCode();
    } else {
        record.result = backend_->Read(stream->inner, buffer, count);
        // A negative result is an error code, so it counts as 0 bytes moved.
        record.moved = std::max(record.result, 0);
        // Only a read that filled the whole buffer may claim more.
        if (fault == Fault::More && record.result == count) {
            record.result = MoreThan(random_, count);
        } else {
            fault = Fault::None;
        }
    }
    record.fault = fault;
    return Finish(std::move(record));
}

int32_t FaultingTable::DoSeek(int32_t handle, int32_t distance, int32_t method) {
    CallRecord record;
    record.call = Call::Seek;
    record.handle = handle;
    // For a seek, count holds the distance, which Finish prints in the same place.
    record.count = distance;
    record.method = method;
    if (method < SEEK_FROM_START || method > SEEK_FROM_END) {
        breaches.push_back("Seek with method " + std::to_string(method));
    }
    Stream* stream = Find(handle);
    if (stream == nullptr) {
        if (handle > 0) breaches.push_back("Seek on handle " + std::to_string(handle) + " naming no open stream");
        record.result =
            handle > 0 ? ERR_INVALID_HANDLE : backend_->Unopened(Call::Seek, handle, nullptr, distance, method);
        return Finish(std::move(record));
    }
    record.known = true;
    record.file = stream->file;
    record.at = backend_->Position(stream->inner);
    Fault fault = Faulty() ? random_.Pick({Fault::Fail, Fault::Elsewhere}) : Fault::None;
    // The backend is not called, so the position stays put behind the reported failure.
    if (fault == Fault::Fail) {
        record.result = FailureCode();
    } else if (fault == Fault::Elsewhere) {
        // Guards the target + 1 below against overflow; distances of 0 or less and INT32_MAX give
        // 0. A distance of 20 offers the near misses 21 and 19, and a target of 0 offers 1 and 2.
        const int32_t target = distance > 0 && distance < INT32_MAX ? distance : 0;
        int32_t landing = random_.Pick<int32_t>({0, 1, 4, 8, 12, 20, target + 1, target > 0 ? target - 1 : 2,
                                                 static_cast<int32_t>(random_.Below(100000)), 0x40000000,
                                                 INT32_MAX - 16, INT32_MAX});
        // The landing counts from the start whatever method was asked for. The stream really moves
        // there, so the result is true to the backend and wrong only for the request.
        record.result = backend_->Seek(stream->inner, landing, SEEK_FROM_START);
        // A landing that the backend refuses is its own failure, not an injected one.
        if (record.result < 0) fault = Fault::None;
    } else {
        record.result = backend_->Seek(stream->inner, distance, method);
    }
    record.fault = fault;
    return Finish(std::move(record));
}

}  // namespace fuzz
