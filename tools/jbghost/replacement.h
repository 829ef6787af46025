// A new document is written under a temporary name beside its destination,
// verified there, and only then put in the destination's place in one step,
// so that a failure at any point leaves the destination as it was, or still
// absent.
#ifndef JBGHOST_REPLACEMENT_H
#define JBGHOST_REPLACEMENT_H

#include <string>

class Replacement {
public:
    Replacement() = default;
    // Removes the temporary unless it was put in place.
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Makes the temporary for DEST: for a local DEST, a new empty file in
    // DEST's folder; for a mem: DEST, a mem: name that no memory file has.
    // False, with `error` saying why, when it cannot be had.
    bool Begin(const std::wstring& dest, std::string* error);

    // The name to write the new document under.
    const std::wstring& temporary() const { return temporary_; }

    // Puts the temporary in DEST's place: a local file is flushed to the disk
    // and moved over DEST (MoveFileExW, replacing, written through); a memory
    // file's bytes replace DEST's in one KivrFilePut, which changes nothing
    // when it fails. False, with `error` saying why, when DEST could not be
    // replaced; the temporary is removed either way.
    bool Commit(std::string* error);

private:
    void Discard();

    std::wstring dest_;
    std::wstring temporary_;
    bool memory_ = false;   // a mem: destination
    bool pending_ = false;  // the temporary exists and is not in place
};

#endif
