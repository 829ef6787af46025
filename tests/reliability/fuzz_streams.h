// The stream table that the random host programs install in their driver
// instances: it serves the documents of a backend (files held in this
// program's memory, or the built-in stream functions on "mem:" names and
// local files), and at random calls fails, comes short, or returns odd
// values, always honestly: a read that claims more than it was asked for
// did fill the whole buffer, a seek that lands elsewhere reports where it
// landed, a write that fails partway says so. It logs every call with the
// stream's position and what really moved, so that the host's model can
// check what the driver asked for, and it records every breach of the
// table's contract that the driver commits.
#ifndef TESTS_RELIABILITY_FUZZ_STREAMS_H
#define TESTS_RELIABILITY_FUZZ_STREAMS_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../stream/io_funcs.h"

namespace fuzz {

// A small deterministic generator (splitmix64), so that a sequence replays
// from its seed alone on any build.
class Random {
public:
    explicit Random(uint64_t seed = 0) : state_(seed) {}
    uint32_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    bool Percent(uint32_t p) { return Below(100) < p; }
    template <typename T>
    T Pick(std::initializer_list<T> values) {
        return values.begin()[Below(static_cast<uint32_t>(values.size()))];
    }

private:
    uint64_t state_;
};

enum class Call { Create, Open, Close, Write, Read, Seek };
const char* CallName(Call call);

// What the table did instead of the plain call.
enum class Fault {
    None,
    Fail,         // returned a failure code; nothing moved
    FailPartway,  // moved some bytes for real, then returned a failure code
    Short,        // read fewer bytes than asked, and said so
    More,         // moved every byte asked for, and returned a larger number
    Elsewhere,    // seek: landed at another position and returned it
    OddHandle,    // open or create: handed out a handle near the limits
};
const char* FaultName(Fault fault);

struct CallRecord {
    Call call = Call::Open;
    int32_t handle = 0;       // the handle the driver passed (Close, Write, Read, Seek)
    bool known = false;       // it named a stream this table had open
    std::wstring file;        // Create, Open: the name as the backend took it; else the stream's file
    int32_t formatId = 0;     // Create, Open
    int32_t flags = 0;        // Create, Open
    int32_t count = 0;        // Write, Read: count; Seek: distance
    int32_t method = 0;       // Seek
    const void* buffer = nullptr;  // Write, Read
    uint8_t head[8] = {};     // Write: the first bytes given, for the header patch
    int32_t at = -1;          // Write, Read: the stream's position before the call; -1 unknown
    int32_t moved = 0;        // Write, Read: bytes that really moved
    int32_t result = 0;       // what the driver got back
    Fault fault = Fault::None;
};

// Where the streams' bytes live. Names arrive in the table's form; `file`
// is the name as the backend keys it (UTF-16, narrow names widened through
// the ANSI code page).
class StreamBackend {
public:
    virtual ~StreamBackend() = default;
    virtual int32_t Open(const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                         int32_t flags) = 0;
    virtual int32_t Create(const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                           int32_t flags) = 0;
    virtual int32_t Close(int32_t inner) = 0;
    virtual int32_t Write(int32_t inner, const void* buffer, int32_t count) = 0;
    virtual int32_t Read(int32_t inner, void* buffer, int32_t count) = 0;
    virtual int32_t Seek(int32_t inner, int32_t distance, int32_t method) = 0;
    // The stream's position, or -1 when it cannot be told.
    virtual int32_t Position(int32_t inner) = 0;
    // A call with a handle that names no stream (0 or below), as the driver
    // made it.
    virtual int32_t Unopened(Call call, int32_t handle, void* buffer, int32_t count, int32_t method) = 0;
    // The documents, past the driver.
    virtual void Put(const std::wstring& file, const std::vector<uint8_t>& bytes) = 0;
    virtual void Remove(const std::wstring& file) = 0;
    virtual bool Content(const std::wstring& file, std::vector<uint8_t>* bytes) = 0;
};

// The largest document either backend holds: a write beyond it finds the
// disk full, before any byte of the caller's buffer is read.
constexpr int32_t DISK_BYTES = 1 << 20;

// The name as a backend keys it.
std::wstring FileKey(const void* name, bool wide);

// Files held in this program's memory, shared by every stream on a name like
// files on a disk, with the access that Open's flags ask for.
class MemoryDisk : public StreamBackend {
public:
    int32_t Open(const void* name, bool wide, int32_t, int32_t, const void*, int32_t flags) override;
    int32_t Create(const void* name, bool wide, int32_t, int32_t, const void*, int32_t) override;
    int32_t Close(int32_t inner) override;
    int32_t Write(int32_t inner, const void* buffer, int32_t count) override;
    int32_t Read(int32_t inner, void* buffer, int32_t count) override;
    int32_t Seek(int32_t inner, int32_t distance, int32_t method) override;
    int32_t Position(int32_t inner) override;
    int32_t Unopened(Call, int32_t, void*, int32_t, int32_t) override;
    void Put(const std::wstring& file, const std::vector<uint8_t>& bytes) override;
    void Remove(const std::wstring& file) override;
    bool Content(const std::wstring& file, std::vector<uint8_t>* bytes) override;
    void Clear();

private:
    using Bytes = std::shared_ptr<std::vector<uint8_t>>;
    struct Stream {
        Bytes file;
        int32_t position = 0;
        bool read = true;
        bool write = true;
    };
    std::map<std::wstring, Bytes> files_;
    std::map<int32_t, Stream> streams_;
    int32_t next_ = 1;
};

// The built-in stream functions as a host receives them from a new
// instance (ZorAZUZGetIOFnsW and ZorAZUZGetIOFns), serving "mem:" names
// through the provider library and other names as local files. Calls with
// handles that name no stream go to them as the driver made them. A local
// file's content cannot be had while a stream holds it unshared.
class BuiltInStreams : public StreamBackend {
public:
    BuiltInStreams(const IOFuncs& wide, const IOFuncs& narrow) : wide_(wide), narrow_(narrow) {}
    int32_t Open(const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                 int32_t flags) override;
    int32_t Create(const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                   int32_t flags) override;
    int32_t Close(int32_t inner) override;
    int32_t Write(int32_t inner, const void* buffer, int32_t count) override;
    int32_t Read(int32_t inner, void* buffer, int32_t count) override;
    int32_t Seek(int32_t inner, int32_t distance, int32_t method) override;
    int32_t Position(int32_t inner) override;
    int32_t Unopened(Call call, int32_t handle, void* buffer, int32_t count, int32_t method) override;
    void Put(const std::wstring& file, const std::vector<uint8_t>& bytes) override;
    void Remove(const std::wstring& file) override;
    bool Content(const std::wstring& file, std::vector<uint8_t>* bytes) override;

private:
    IOFuncs wide_;
    IOFuncs narrow_;
};

// The one table of the process (stream slots carry no context); it serves
// the instances of one sequence at a time.
class FaultingTable {
public:
    static FaultingTable& Get();

    // A new sequence on `backend`, with a fault at about `faultPercent` of
    // the calls, drawn from `seed`.
    void Begin(StreamBackend* backend, uint64_t seed, uint32_t faultPercent);
    // The table to install: UTF-16 names (version 4) or narrow ones (3),
    // and the five reserved words as given.
    IOFuncs Table(bool wide, const uint32_t reserved[5]) const;
    // Whether a table installed in an instance is one of this table's two.
    bool IsOurs(const IOFuncs& table) const;

    // Empties the step's log and codes.
    void StartStep();
    const std::vector<CallRecord>& StepLog() const { return step_; }
    // No fault in the step, no failure and no short read: every call did
    // what was asked.
    bool StepClean() const;
    bool StepFaulted() const;
    // Negative results the table returned in this step, and in the sequence.
    bool ReturnedInStep(int32_t code) const { return stepCodes_.count(code) != 0; }
    bool ReturnedInSequence(int32_t code) const { return sequenceCodes_.count(code) != 0; }

    // Streams still open, each closed now in the backend.
    size_t CloseLeftovers();
    StreamBackend* Backend() const { return backend_; }

    // What the driver did against the table's contract, since Begin.
    std::vector<std::string> breaches;
    uint64_t calls = 0;   // calls served, over the process
    uint64_t faults = 0;  // faults injected, over the process
    bool trace = false;   // print each call as it is served

    // Slot bodies.
    int32_t DoOpen(bool create, const void* name, bool wide, int32_t formatId, int32_t fileType, const void* base,
                   int32_t flags);
    int32_t DoClose(int32_t handle);
    int32_t DoWrite(int32_t handle, const void* buffer, int32_t count);
    int32_t DoRead(int32_t handle, void* buffer, int32_t count);
    int32_t DoSeek(int32_t handle, int32_t distance, int32_t method);

private:
    struct Stream {
        int32_t inner;      // the backend's handle
        std::wstring file;  // the backend's name of its file
    };
    Stream* Find(int32_t handle);
    int32_t Outer(int32_t inner);
    int32_t Finish(CallRecord record);
    int32_t FailureCode();
    bool Faulty() { return percent_ != 0 && random_.Percent(percent_); }

    StreamBackend* backend_ = nullptr;
    Random random_;
    uint32_t percent_ = 0;
    std::map<int32_t, Stream> streams_;
    int32_t nextHandle_ = 1;
    std::vector<CallRecord> step_;
    std::set<int32_t> stepCodes_;
    std::set<int32_t> sequenceCodes_;
};

}  // namespace fuzz

#endif
