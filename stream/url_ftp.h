// An ftp document as the read-through asks for it: a connection of its own
// to the URL's server, the file's size and time asked on it before the
// file is opened (the library takes no command while a file is open on the
// connection, and its own size query answers nothing), then the file.
// Nothing outside the URL backend includes this.
#ifndef STREAM_URL_FTP_H
#define STREAM_URL_FTP_H

#include <cstdint>

#include "ftp_reply.h"
#include "wininet.h"

// Where an ftp file is: the parts of its URL that a connection and its
// commands need. An empty user or password is none.
struct FtpPlace {
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* path;
};

// What the server says of the file before it is opened.
struct FtpFacts {
    int64_t size;                     // SIZE's answer; -1 when the server gave none
    wchar_t modified[FTP_TIME_UNITS];  // MDTM's time as the server gave it; empty when it gave none
};

// Connects to the place's server under the session, in passive mode, with
// the place's own credentials (anonymous without them), every wait bounded
// (BoundWaits). Null, with the library's error as the thread's last error,
// when it cannot connect or the path cannot go into a command (a CR or LF
// in it).
HINTERNET ConnectFtp(const InternetLibrary& library, HINTERNET session, const FtpPlace& place);

// Asks the server the file's size and time, in binary mode. A server that
// refuses binary mode leaves both unknown, and one that answers either
// with anything but a well-formed 213 leaves that one unknown; nothing
// fails.
void AskFtpFacts(const InternetLibrary& library, HINTERNET connection, const wchar_t* path, FtpFacts* facts);

// Opens the file for a binary read on the connection; the library keeps
// no copy of it. Null, with the library's error as the thread's last
// error, when the server refuses it.
HINTERNET OpenFtpFile(const InternetLibrary& library, HINTERNET connection, const wchar_t* path);

#endif
