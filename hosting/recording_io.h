// A stream table that a test or the bench installs in an instance: it serves one file
// held in memory, logs every call with its arguments and result, and makes
// any call fail, come short or land elsewhere on demand.
#ifndef HOSTING_RECORDING_IO_H
#define HOSTING_RECORDING_IO_H

#include <cstdint>
#include <string>
#include <vector>

#include "../include/zorazuz.h"

namespace recio {

enum class Call { Create, Delete, Open, Close, Write, Read, Seek };

const char* CallName(Call call);

struct Record {
    Call call = Call::Open;    // which slot
    std::wstring name;         // Create, Open, Delete: the name (narrow names widened byte for byte)
    std::wstring base;         // Open: the base location, if not null
    bool baseNull = true;      // Open: whether the base location was null
    int32_t formatId = 0;      // Create, Open
    int32_t fileType = 0;      // Create, Open
    int32_t flags = 0;         // Create, Open; Delete: param
    uint32_t baseWord = 0;     // Create: the base location as it arrived, as a word
    int32_t handle = 0;        // Close, Write, Read, Seek
    int32_t count = 0;         // Write, Read: count; Seek: distance
    int32_t method = 0;        // Seek
    int32_t result = 0;        // what the call returned
};

// What the n-th call of one kind (or the k-th call of any kind) does instead.
struct Fault {
    int32_t result;            // returned instead of doing the call
    bool shortRead = false;    // Read: deliver `result` bytes (really), not a failure
    bool land = false;         // Seek: move to `result` instead of the target, return it
    bool claim = false;        // Read, Write: do the call as usual, then return `result`
};

class RecordingIO {
public:
    // The one recording table of the process (stream slots carry no context).
    static RecordingIO& Get();

    // Empties the log and the faults; the file stays as it is.
    void Reset();

    // The table to install; names arrive in the form of the version.
    IOFuncs Table(uint16_t version = IO_VERSION_WIDE) const;

    std::vector<uint8_t> file;   // the one file served
    bool exists = true;          // Open fails with ERR_OPEN_FAILED when false
    int32_t position = 0;        // the stream's position
    int32_t handle = 7;          // handle Open and Create return
    int openStreams = 0;         // streams opened and not yet closed
    std::vector<Record> log;     // every call, in order

    // Fails the n-th call (1-based) of this kind from now on.
    void FailCall(Call call, int nth, Fault fault);
    // Fails the k-th call (1-based) of any kind from now on.
    void FailNth(int k, Fault fault);

    // Count of logged calls of one kind.
    int Count(Call call) const;
    // The logged kinds in order, as "Open Seek Seek Read ..." for comparison.
    std::string Sequence() const;

    // Slot bodies (public so the C slots can reach them).
    int32_t DoCreate(const std::wstring& name, int32_t formatId, int32_t fileType, const void* base, int32_t flags);
    int32_t DoOpen(const std::wstring& name, int32_t formatId, int32_t fileType, const std::wstring* base, int32_t flags);
    int32_t DoDelete(const std::wstring& name, int32_t param);
    int32_t DoClose(int32_t handle);
    int32_t DoWrite(int32_t handle, const void* buffer, int32_t count);
    int32_t DoRead(int32_t handle, void* buffer, int32_t count);
    int32_t DoSeek(int32_t handle, int32_t distance, int32_t method);

private:
    struct PendingFault {
        bool anyKind;
        Call call;
        int nth;
        Fault fault;
    };
    const Fault* TakeFault(Call call);
    std::vector<PendingFault> faults_;
    int counts_[7] = {};
    int total_ = 0;
};

}  // namespace recio

#endif
