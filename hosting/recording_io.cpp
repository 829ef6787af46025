/*
 * Serves one in-memory file through C-style stream slots, which turn names into wide strings and
 * forward to the single instance from Get. Each Do method fills a Record, asks TakeFault once
 * whether this call is to misbehave, acts on file, position and openStreams, then logs the record
 * with its result, failures included. Faults are matched by call number, so they must be queued
 * before the calls they should hit.
 */
#include "recording_io.h"

#include <algorithm>
#include <cstring>

#include "result_codes.h"

namespace recio {

namespace {

// Null gives an empty string. Narrow bytes are read as unsigned so that 0xE9 becomes 0x00E9 and is
// not sign-extended to 0xFFE9.
std::wstring Widen(const void* name, bool wide) {
    if (name == nullptr) return L"";
    if (wide) return static_cast<const wchar_t*>(name);
    std::wstring out;
    for (const unsigned char* p = static_cast<const unsigned char*>(name); *p; ++p) out += wchar_t(*p);
    return out;
}

template <bool Wide>
int32_t KIVAPI SlotCreate(const void* name, int32_t formatId, int32_t fileType, const void* base, int32_t flags) {
    return RecordingIO::Get().DoCreate(Widen(name, Wide), formatId, fileType, base, flags);
}

template <bool Wide>
int32_t KIVAPI SlotOpen(const void* name, int32_t formatId, int32_t fileType, const void* base, int32_t flags) {
    std::wstring b = Widen(base, Wide);
    // Widen turns null into an empty string, so null is passed on separately to let DoOpen tell a
    // null base from an empty one.
    return RecordingIO::Get().DoOpen(Widen(name, Wide), formatId, fileType, base ? &b : nullptr, flags);
}

template <bool Wide>
int32_t KIVAPI SlotDelete(const void* name, int32_t param) {
    return RecordingIO::Get().DoDelete(Widen(name, Wide), param);
}

int32_t KIVAPI SlotClose(int32_t handle) { return RecordingIO::Get().DoClose(handle); }
int32_t KIVAPI SlotWrite(int32_t handle, const void* buffer, int32_t count) {
    return RecordingIO::Get().DoWrite(handle, buffer, count);
}
int32_t KIVAPI SlotRead(int32_t handle, void* buffer, int32_t count) {
    return RecordingIO::Get().DoRead(handle, buffer, count);
}
int32_t KIVAPI SlotSeek(int32_t handle, int32_t distance, int32_t method) {
    return RecordingIO::Get().DoSeek(handle, distance, method);
}

}  // namespace

const char* CallName(Call call) {
    // The order must match the enumerators of Call, whose values index this array.
    static const char* const names[] = {"Create", "Delete", "Open", "Close", "Write", "Read", "Seek"};
    return names[static_cast<int>(call)];
}

RecordingIO& RecordingIO::Get() {
    static RecordingIO instance;
    return instance;
}

// Also restarts the call numbering; position, exists, handle and openStreams keep their values.
void RecordingIO::Reset() {
    log.clear();
    faults_.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
    total_ = 0;
}

IOFuncs RecordingIO::Table(uint16_t version) const {
    if (version == IO_VERSION_WIDE) {
        return IOFuncs{version, 0, &SlotCreate<true>, &SlotDelete<true>, &SlotOpen<true>, &SlotClose, &SlotWrite,
                       &SlotRead, &SlotSeek, {}};
    }
    // Any version but IO_VERSION_WIDE gets the narrow slots and is stored unchanged. The
    // handle-based slots take no names, so both tables share them.
    return IOFuncs{version, 0, &SlotCreate<false>, &SlotDelete<false>, &SlotOpen<false>, &SlotClose, &SlotWrite,
                   &SlotRead, &SlotSeek, {}};
}

void RecordingIO::FailCall(Call call, int nth, Fault fault) {
    // Stored as an absolute number: after 3 reads, nth 1 is kept as 4 and hits the next read.
    faults_.push_back({false, call, counts_[static_cast<int>(call)] + nth, fault});
}

void RecordingIO::FailNth(int k, Fault fault) {
    // Call::Create only fills the field; TakeFault ignores it when anyKind is true.
    faults_.push_back({true, Call::Create, total_ + k, fault});
}

int RecordingIO::Count(Call call) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [call](const Record& r) { return r.call == call; }));
}

std::string RecordingIO::Sequence() const {
    std::string out;
    for (const Record& r : log) {
        if (!out.empty()) out += ' ';
        out += CallName(r.call);
    }
    return out;
}

// Advances both counters for each call, faulted or not. The earliest queued match wins, and a used
// entry stays in the list but cannot match again, as the counters only rise until Reset. The
// pointer refers into faults_, so use it before that list changes.
const Fault* RecordingIO::TakeFault(Call call) {
    int n = ++counts_[static_cast<int>(call)];
    int k = ++total_;
    for (const PendingFault& f : faults_) {
        if (f.anyKind ? f.nth == k : (f.call == call && f.nth == n)) return &f.fault;
    }
    return nullptr;
}

int32_t RecordingIO::DoCreate(const std::wstring& name, int32_t formatId, int32_t fileType, const void* base,
                              int32_t flags) {
    Record r;
    r.call = Call::Create;
    r.name = name;
    r.formatId = formatId;
    r.fileType = fileType;
    r.flags = flags;
    // Only the low 32 bits of the address are kept; base is never dereferenced here.
    r.baseWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
    if (const Fault* f = TakeFault(Call::Create)) {
        r.result = f->result;
    } else {
        file.clear();
        exists = true;
        position = 0;
        ++openStreams;
        r.result = handle;
    }
    log.push_back(r);
    return r.result;
}

int32_t RecordingIO::DoOpen(const std::wstring& name, int32_t formatId, int32_t fileType, const std::wstring* base,
                            int32_t flags) {
    Record r;
    r.call = Call::Open;
    r.name = name;
    r.formatId = formatId;
    r.fileType = fileType;
    r.flags = flags;
    r.baseNull = base == nullptr;
    if (base) r.base = *base;
    if (const Fault* f = TakeFault(Call::Open)) {
        // A queued fault takes precedence over the exists check, and the call uses up its number
        // either way.
        r.result = f->result;
    } else if (!exists) {
        r.result = ERR_OPEN_FAILED;
    } else {
        position = 0;
        ++openStreams;
        r.result = handle;
    }
    log.push_back(r);
    return r.result;
}

int32_t RecordingIO::DoDelete(const std::wstring& name, int32_t param) {
    Record r;
    r.call = Call::Delete;
    r.name = name;
    r.flags = param;
    if (const Fault* f = TakeFault(Call::Delete)) {
        r.result = f->result;
    } else {
        exists = false;
        file.clear();
        r.result = 0;
    }
    log.push_back(r);
    return r.result;
}

int32_t RecordingIO::DoClose(int32_t h) {
    Record r;
    r.call = Call::Close;
    r.handle = h;
    if (const Fault* f = TakeFault(Call::Close)) {
        r.result = f->result;
    } else {
        // The handle is logged but not compared, so one close too many shows as a negative count.
        --openStreams;
        r.result = 0;
    }
    log.push_back(r);
    return r.result;
}

int32_t RecordingIO::DoWrite(int32_t h, const void* buffer, int32_t count) {
    Record r;
    r.call = Call::Write;
    r.handle = h;
    r.count = count;
    const Fault* f = TakeFault(Call::Write);
    // Without claim the file stays untouched; with it the bytes are stored and the position moves,
    // though the caller gets the fault's result.
    if (f && !f->claim) {
        r.result = f->result;
    } else {
        size_t end = static_cast<size_t>(position) + static_cast<size_t>(count);
        // Growth fills with zeros: 3 bytes written at position 10 of a 4-byte file make it 13
        // long, with bytes 4 to 9 zero.
        if (file.size() < end) file.resize(end);
        if (count > 0) std::memcpy(file.data() + position, buffer, static_cast<size_t>(count));
        position = static_cast<int32_t>(end);
        r.result = f ? f->result : 0;
    }
    log.push_back(r);
    return r.result;
}

int32_t RecordingIO::DoRead(int32_t h, void* buffer, int32_t count) {
    Record r;
    r.call = Call::Read;
    r.handle = h;
    r.count = count;
    const Fault* f = TakeFault(Call::Read);
    if (f && !f->shortRead && !f->claim) {
        r.result = f->result;
    } else {
        // A seek may have left position beyond the end; the clamp makes such a read deliver 0
        // bytes.
        int32_t available = std::max<int32_t>(0, static_cast<int32_t>(file.size()) - position);
        int32_t n = std::min(count, available);
        // With 10 bytes, position 4, count 8 and a short result of 2, n drops from 6 to 2 and
        // position ends at 6.
        if (f && f->shortRead) n = std::min(n, f->result);
        if (n > 0) std::memcpy(buffer, file.data() + position, static_cast<size_t>(n));
        position += n;
        r.result = f && f->claim ? f->result : n;
    }
    log.push_back(r);
    return r.result;
}

int32_t RecordingIO::DoSeek(int32_t h, int32_t distance, int32_t method) {
    Record r;
    r.call = Call::Seek;
    r.handle = h;
    r.count = distance;
    r.method = method;
    const Fault* f = TakeFault(Call::Seek);
    if (f && !f->land) {
        r.result = f->result;
    } else {
        // Any other method counts from the start. The sum is made in 64 bits so that it cannot
        // overflow before the sign check.
        int64_t origin = method == SEEK_FROM_END ? static_cast<int64_t>(file.size())
                       : method == SEEK_FROM_CURRENT ? position : 0;
        // A land fault replaces the computed target but still passes the check below, so a
        // negative one gives ERR_SEEK_FAILED and leaves position alone.
        int64_t target = f ? f->result : origin + distance;
        if (target < 0) {
            r.result = ERR_SEEK_FAILED;
        } else {
            position = static_cast<int32_t>(target);
            r.result = position;
        }
    }
    log.push_back(r);
    return r.result;
}

}  // namespace recio
