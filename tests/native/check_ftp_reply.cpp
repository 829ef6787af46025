// What an ftp server's replies to SIZE and MDTM give, what an ftp cache
// entry's headers record and match, and which paths may follow a command.
#include <cstdio>
#include <cwchar>
#include <string>

#include "../../stream/ftp_reply.h"

namespace {

// One more than 2147483647, the last position. It stands for every larger size, even one beyond 64
// bits, so "too large" stays distinct from -1, "no size".
constexpr int64_t PAST = 0x80000000LL;

// A size of -1 means that the reply gives none, which is not the same as a file of 0 bytes.
struct SizeRow {
    const char* id;
    const wchar_t* reply;
    int64_t size;
};

// A reply counts when it is 213, a space and decimal digits, with at most a space or a line end
// after them. Leading zeros do not make it octal: 000123 is 123. In "no space" the digits run on
// from the code, so no value can be told from it.
const SizeRow kSizes[] = {
    {"plain", L"213 52428800", 52428800},
    {"line end", L"213 52428800\r\n", 52428800},
    {"trailing space", L"213 52428800 ", 52428800},
    {"zero", L"213 0", 0},
    {"leading zeros", L"213 000123", 123},
    {"last position", L"213 2147483647", 2147483647},
    {"past the last position", L"213 2147483648", PAST},
    {"past 64 bits", L"213 99999999999999999999999", PAST},
    {"no such file", L"550 Could not get file size.", -1},
    {"unknown command", L"500 Unknown command.", -1},
    {"continued reply", L"213-52428800", -1},
    {"no value", L"213 ", -1},
    {"no space", L"21352428800", -1},
    {"sign", L"213 -1", -1},
    {"plus", L"213 +12", -1},
    {"two numbers", L"213 12 34", -1},
    {"text after", L"213 12 bytes", -1},
    {"hex", L"213 0x10", -1},
    {"code alone", L"213", -1},
    {"empty", L"", -1},
    {"other 2xx", L"200 12", -1},
    {"line end inside", L"213 12\r\n213 34", -1},
};

// The time is kept as text, so a row expects the server's own characters back, fraction included.
struct TimeRow {
    const char* id;
    const wchar_t* reply;
    const wchar_t* time;  // null: no time
};

// Fourteen digits for year, month, day, hour, minute and second, then perhaps a point with up to
// six more. Second 60 passes for a leap second and 61 does not. The row "letters" has a capital O
// where a zero belongs, so its length is right and only a check of each character refuses it.
const TimeRow kTimes[] = {
    {"plain", L"213 20270104225525", L"20270104225525"},
    {"line end", L"213 20270104225525\r\n", L"20270104225525"},
    {"fraction", L"213 20270104225525.123", L"20270104225525.123"},
    {"longest fraction", L"213 20270104225525.123456", L"20270104225525.123456"},
    {"leap second", L"213 20161231235960", L"20161231235960"},
    {"fraction too long", L"213 20270104225525.1234567", nullptr},
    {"empty fraction", L"213 20270104225525.", nullptr},
    {"month 13", L"213 20271304225525", nullptr},
    {"month 0", L"213 20270004225525", nullptr},
    {"day 32", L"213 20270132225525", nullptr},
    {"hour 24", L"213 20270104245525", nullptr},
    {"minute 60", L"213 20270104226025", nullptr},
    {"second 61", L"213 20270104225561", nullptr},
    {"too short", L"213 2027010422552", nullptr},
    {"too long", L"213 202701042255250", nullptr},
    {"letters", L"213 2027O104225525", nullptr},
    {"not available", L"550 Could not get file modification time.", nullptr},
    {"continued reply", L"213-20270104225525", nullptr},
    {"text after", L"213 20270104225525 UTC", nullptr},
};

struct PathRow {
    const char* id;
    const wchar_t* path;
    bool safe;
};

// A carriage return or line feed would end the command line early and let the rest, here DELE /x,
// go out as a command of its own. Written as %0D%0A they are ordinary characters and pass.
const PathRow kPaths[] = {
    {"plain", L"/folder/page.jbg", true},
    {"spaces", L"/a folder/page one.jbg", true},
    {"percent", L"/page%0D%0A.jbg", true},
    {"carriage return", L"/page.jbg\rDELE /x", false},
    {"line feed", L"/page.jbg\nDELE /x", false},
    {"empty", L"", true},
};

// An entry's headers, as made for one size and time, against the facts a
// server gives at a later open.
struct EntryRow {
    const char* id;
    const wchar_t* headers;  // null: as made for 52428800 and TIME
    int64_t size;
    const wchar_t* modified;
    bool matches;
};

// Used both to make the entry and as the server's later answer, so the "unchanged" row compares
// equal texts.
constexpr wchar_t TIME[] = L"20270104225525";

// Times match as text, not as moments: .000 added to the same second is already another time. In
// "time kept longer" the server's time is the beginning of the kept one, so comparing only that
// many characters would match wrongly. The last row has the size and a date, but under
// Last-Modified, which does not count.
const EntryRow kEntries[] = {
    {"unchanged", nullptr, 52428800, TIME, true},
    {"another size", nullptr, 52428801, TIME, false},
    {"another time", nullptr, 52428800, L"20270104225526", false},
    {"a finer time", nullptr, 52428800, L"20270104225525.000", false},
    {"no time kept", L"Content-Length: 52428800\r\n\r\n", 52428800, TIME, false},
    {"no size kept", L"Ftp-Modified: 20270104225525\r\n\r\n", 52428800, TIME, false},
    {"time kept longer", L"Content-Length: 52428800\r\nFtp-Modified: 20270104225525.5\r\n\r\n", 52428800, TIME,
     false},
    {"an http answer's", L"HTTP/1.1 200 OK\r\nContent-Length: 52428800\r\nLast-Modified: 20270104225525\r\n\r\n",
     52428800, TIME, false},
};

// Makes wide text printable by narrow printf; a character outside ASCII becomes a question mark.
// The text must end in a NUL.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text != L'\0'; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

}  // namespace

int main() {
    int failures = 0;
    for (const SizeRow& row : kSizes) {
        const int64_t size = ParseSizeReply(row.reply, std::wcslen(row.reply));
        if (size != row.size) {
            std::printf("size %s: %lld, not %lld\n", row.id, static_cast<long long>(size),
                        static_cast<long long>(row.size));
            ++failures;
        }
    }
    // The units bound the reply even without its NUL.
    if (ParseSizeReply(L"213 12345", 6) != 12) {
        std::printf("size: the units do not bound the reply\n");
        ++failures;
    }
    for (const TimeRow& row : kTimes) {
        // The buffer starts with a known word, so a refused reply can be seen to leave it as it
        // was.
        wchar_t out[FTP_TIME_UNITS] = L"untouched";
        const bool parsed = ParseModifiedReply(row.reply, std::wcslen(row.reply), out);
        const std::wstring expected = row.time != nullptr ? row.time : L"untouched";
        // Two conditions in one: the result must say whether there is a time, and the buffer must
        // hold that time or still the first word.
        if (parsed != (row.time != nullptr) || expected != out) {
            std::printf("time %s: %d \"%s\"\n", row.id, parsed, Narrow(out).c_str());
            ++failures;
        }
    }
    wchar_t made[128];
    if (!FtpEntryHeaders(52428800, TIME, made, 128) ||
        std::wstring(made) != L"Content-Length: 52428800\r\nFtp-Modified: 20270104225525\r\n\r\n") {
        std::printf("entry headers: \"%s\"\n", Narrow(made).c_str());
        ++failures;
    }
    // Counted without the NUL: 26 units for the size line, 30 for the time line and 2 for the
    // empty line make 58.
    const size_t madeUnits = std::wcslen(made);
    // With room for the 58 units but not for the NUL the call must fail. A size of 0 is a real
    // size and is taken; -1, which ParseSizeReply gives for no size, is refused.
    if (FtpEntryHeaders(52428800, TIME, made, madeUnits) || !FtpEntryHeaders(0, TIME, made, 128) ||
        FtpEntryHeaders(-1, TIME, made, 128)) {
        std::printf("entry headers: room, a zero size or a negative one\n");
        ++failures;
    }
    for (const EntryRow& row : kEntries) {
        wchar_t headers[128];
        if (row.headers != nullptr) {
            // The row's text is copied unchecked, so a new row must fit in 128 units with its NUL.
            std::wcscpy(headers, row.headers);
        } else {
            (void)FtpEntryHeaders(52428800, TIME, headers, 128);
        }
        // The length is passed without the NUL, as a count of the header units.
        if (FtpEntryMatches(headers, std::wcslen(headers), row.size, row.modified) != row.matches) {
            std::printf("entry %s: not %s\n", row.id, row.matches ? "matched" : "refused");
            ++failures;
        }
    }
    for (const PathRow& row : kPaths) {
        if (FtpPathIsSafe(row.path) != row.safe) {
            std::printf("path %s: not %s\n", row.id, row.safe ? "safe" : "refused");
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
