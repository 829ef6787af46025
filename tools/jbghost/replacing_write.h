// A command that writes a user's file replaces its destination: SOURCE and
// DEST may not be one file, DEST must be able to take a document, the new
// file is written under a temporary name, verified, and only then put in
// DEST's place; on a failure DEST is as it was. copy, create and tiff give
// only what they write and how it is verified.
#ifndef JBGHOST_REPLACING_WRITE_H
#define JBGHOST_REPLACING_WRITE_H

#include <string>

#include "command_line.h"

// What one command writes. Each step says itself why it failed, on
// standard output, before it returns false.
class ReplacingJob {
public:
    virtual ~ReplacingJob() = default;

    // Checks what can be checked before DEST is looked at: EXIT_ALL_GOOD to
    // go on, or the exit status to end with, its reason said.
    virtual int Check() { return EXIT_ALL_GOOD; }

    // Gets ready to write, before the temporary is made: opens the source.
    virtual bool Open() { return true; }

    // Writes the new document under `temporary`.
    virtual bool WriteInto(const std::wstring& temporary) = 0;

    // Reads `temporary` back and compares it with the source. True when it
    // holds what it should; `verdict` says how it went, also when not.
    virtual bool Verify(const std::wstring& temporary, std::string* verdict) = 0;
};

// Runs the job for `command` from SOURCE to DEST: the same-file and DEST
// checks, the job's Check and Open, the temporary beside DEST, the job's
// write and verification, and the temporary put in DEST's place. Returns
// the exit status; after a failure, DEST is as it was or still absent, and
// the last line says so.
int ReplaceDestination(ReplacingJob& job, const char* command, const std::wstring& source,
                       const std::wstring& dest);

// True, after saying so on standard error, when SOURCE and DEST name one
// local file (under one name, or through a hard or symbolic link) or one
// memory file: replacing DEST would replace SOURCE.
bool SameDocument(const std::wstring& source, const std::wstring& dest, const char* command);

// False, after saying why, when DEST cannot take a new document: a URL (the
// driver writes none) or a folder.
bool DestinationUsable(const std::wstring& dest, const char* command);

// True when DEST names an existing file or memory file.
bool DestinationExists(const std::wstring& dest);

// The closing line of a failed copy or create: DEST untouched, or not made.
std::string DestinationUntouched(const char* command, const std::wstring& dest, bool existed);

#endif
