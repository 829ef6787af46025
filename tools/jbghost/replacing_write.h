// A command that writes a user's file replaces its destination: SOURCE and
// DEST may not be one file, DEST must be able to take a document, and on a
// failure DEST is as it was.
#ifndef JBGHOST_REPLACING_WRITE_H
#define JBGHOST_REPLACING_WRITE_H

#include <string>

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
