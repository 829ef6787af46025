// The rules the URL backend applies to an ftp server's replies and to the
// commands it sends: what a SIZE or MDTM reply says, and which paths may
// go into a command. Pure: no system header, so that the rules build
// natively for sanitizer runs.
#ifndef STREAM_FTP_REPLY_H
#define STREAM_FTP_REPLY_H

#include <cstddef>
#include <cstdint>

// Room for the time an MDTM reply gives, "YYYYMMDDHHMMSS" with a fraction
// of at most FTP_TIME_FRACTION_DIGITS digits, and its NUL.
constexpr size_t FTP_TIME_FRACTION_DIGITS = 6;
constexpr size_t FTP_TIME_UNITS = 14 + 1 + FTP_TIME_FRACTION_DIGITS + 1;

// The size a reply to SIZE gives: "213 <decimal digits>", nothing after
// the digits but line ends or spaces, within the first units units (up to
// a NUL). Any size past 0x7FFFFFFF is given as 0x80000000, past every
// position a stream can name. -1 when the reply is anything else: another
// code (the server knows no SIZE, or no such file), a continued reply, a
// sign, no digits.
int64_t ParseSizeReply(const wchar_t* reply, size_t units);

// The time a reply to MDTM gives: "213 YYYYMMDDHHMMSS", optionally with a
// fraction ".d" of 1 to FTP_TIME_FRACTION_DIGITS digits, under the same
// rules of what may follow, and each field in its range (month 1-12, day
// 1-31, hour 0-23, minute 0-59, second 0-60). The time's text, as the
// server gave it, goes into out (FTP_TIME_UNITS units, NUL-terminated);
// false, with out untouched, when the reply is no such answer.
bool ParseModifiedReply(const wchar_t* reply, size_t units, wchar_t* out);

// The raw headers that the cache entry of an ftp body keeps: its size as
// "Content-Length", which the checks of a whole entry read, and the MDTM
// time as "Ftp-Modified", each line ended by CR LF, an empty line last.
// False when they do not fit in room units or the size is negative.
bool FtpEntryHeaders(int64_t size, const wchar_t* modified, wchar_t* out, size_t room);

// Whether an entry's raw headers record that size and that MDTM time,
// exactly as the server gives it now.
bool FtpEntryMatches(const wchar_t* headers, size_t units, int64_t size, const wchar_t* modified);

// Whether a path may follow a command on the control connection: it holds
// no CR or LF, which would end the command there and send what follows as
// a command of its own.
bool FtpPathIsSafe(const wchar_t* path);

#endif
