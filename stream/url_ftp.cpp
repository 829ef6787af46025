// ftp through the Internet library (url_ftp.h).
#include "url_ftp.h"

#include <cwchar>

#include "url_record.h"

namespace {

// Binary first: a server may refuse SIZE in ASCII mode, or give the size
// of an ASCII transfer, which is not the file's.
constexpr wchar_t BINARY_COMMAND[] = L"TYPE I";
constexpr wchar_t SIZE_COMMAND[] = L"SIZE ";
constexpr wchar_t MODIFIED_COMMAND[] = L"MDTM ";
constexpr size_t COMMAND_NAME_UNITS = 5;  // a command's name and its space
// Room for a reply to SIZE or MDTM; a longer one is no answer of either.
constexpr DWORD REPLY_UNITS = 128;

const wchar_t* NoneIfEmpty(const wchar_t* text) { return text != nullptr && text[0] != L'\0' ? text : nullptr; }

// Sends the command, with the path (of at most a combined URL) when there
// is one, and takes the server's reply into reply (REPLY_UNITS units);
// false when the command cannot be sent, the server refuses it, or its
// reply does not fit.
bool Command(const InternetLibrary& library, HINTERNET connection, const wchar_t* name, const wchar_t* path,
             wchar_t* reply) {
    wchar_t command[COMMAND_NAME_UNITS + COMBINED_URL_UNITS];
    if (wcslen(path) >= COMBINED_URL_UNITS) return false;
    wcscpy(command, name);
    wcscat(command, path);
    // A refusal (a 5xx) fails the call; the reply is then no 213 either.
    if (!library.Get<FN_FTP_COMMAND>()(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, command, 0, nullptr)) {
        return false;
    }
    DWORD error = 0;
    DWORD units = REPLY_UNITS - 1;
    if (!library.Get<FN_LAST_RESPONSE>()(&error, reply, &units)) return false;
    reply[units < REPLY_UNITS ? units : REPLY_UNITS - 1] = L'\0';
    return true;
}

}  // namespace

HINTERNET ConnectFtp(const InternetLibrary& library, HINTERNET session, const FtpPlace& place) {
    if (!FtpPathIsSafe(place.path)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    // Passive: an active transfer's connection from the server passes no
    // firewall or address translation on the client's side.
    HINTERNET connection = library.Get<FN_CONNECT>()(session, place.host, place.port, NoneIfEmpty(place.user),
                                                     NoneIfEmpty(place.password), INTERNET_SERVICE_FTP,
                                                     INTERNET_FLAG_PASSIVE, 0);
    if (connection != nullptr) BoundWaits(library, connection);
    return connection;
}

void AskFtpFacts(const InternetLibrary& library, HINTERNET connection, const wchar_t* path, FtpFacts* facts) {
    facts->size = -1;
    facts->modified[0] = L'\0';
    wchar_t reply[REPLY_UNITS];
    if (!Command(library, connection, BINARY_COMMAND, L"", reply)) return;
    if (Command(library, connection, SIZE_COMMAND, path, reply)) facts->size = ParseSizeReply(reply, REPLY_UNITS);
    if (Command(library, connection, MODIFIED_COMMAND, path, reply)) {
        (void)ParseModifiedReply(reply, REPLY_UNITS, facts->modified);  // no time: modified stays empty
    }
}

HINTERNET OpenFtpFile(const InternetLibrary& library, HINTERNET connection, const wchar_t* path) {
    return library.Get<FN_FTP_OPEN_FILE>()(connection, path, GENERIC_READ,
                                           FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_NO_CACHE_WRITE, 0);
}
