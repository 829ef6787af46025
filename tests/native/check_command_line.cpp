// jbghost's command-line rules, case by case, against a table of commands
// of the shapes the program's own table has.
#include <cstdio>
#include <string>
#include <vector>

#include "../../tools/jbghost/command_line.h"

namespace {

// The two numbers are the fewest and the most operands, with -1 for no upper limit. The second
// text is what the error sentences quote, as in "info takes NAME...". Reads says which operands
// the command reads, and so whether a mem: name among them justifies --load: for copy only the
// first one counts.
const CommandRow kTable[] = {
    {L"info", L"NAME...", 1, -1, OPTION_JSON | OPTION_LOAD, Reads::All, "  info NAME...\n", nullptr},
    {L"copy", L"SOURCE DEST", 2, 2, OPTION_LOAD, Reads::First, "  copy SOURCE DEST\n", nullptr},
    {L"create", L"DATA DEST", 2, 2, OPTION_SIZE, Reads::First, "  create DATA DEST\n", nullptr},
    {L"formats", L"no operands", 0, 0, OPTION_JSON, Reads::All, "  formats\n", nullptr},
};

// What one line must give. For Help and Version only the request is compared, so the fields after
// it are mere fillers in those rows.
struct Case {
    const char* id;
    std::vector<std::wstring> args;
    Request request;
    const wchar_t* command;  // Request::Run: the command found
    std::vector<std::wstring> operands;
    bool json;
    // The type is wider than 32 bits so that -1 stays apart from the largest size, 4294967295.
    long long width, length;  // -1: not given
    const wchar_t* load;      // null: not given
};

// The error is the whole sentence and not a part of it, so a change of wording in the parser has
// to be made here too.
struct ErrorCase {
    const char* id;
    std::vector<std::wstring> args;
    const wchar_t* error;
};

// Lines that parse, and what they give.
const Case kCases[] = {
    {"help", {L"--help"}, Request::Help, nullptr, {}, false, -1, -1, nullptr},
    {"short help", {L"-h"}, Request::Help, nullptr, {}, false, -1, -1, nullptr},
    {"help after a bad command", {L"frobnicate", L"--help"}, Request::Help, nullptr, {}, false, -1, -1, nullptr},
    {"help wins over version", {L"--version", L"info", L"-h"}, Request::Help, nullptr, {}, false, -1, -1, nullptr},
    {"version", {L"info", L"--version"}, Request::Version, nullptr, {}, false, -1, -1, nullptr},
    {"help after -- is an operand", {L"info", L"--", L"--help"}, Request::Run, L"info", {L"--help"}, false, -1, -1,
     nullptr},
    {"names", {L"info", L"a", L"b"}, Request::Run, L"info", {L"a", L"b"}, false, -1, -1, nullptr},
    {"json anywhere", {L"info", L"--json", L"a"}, Request::Run, L"info", {L"a"}, true, -1, -1, nullptr},
    {"a lone dash is an operand", {L"info", L"-"}, Request::Run, L"info", {L"-"}, false, -1, -1, nullptr},
    {"options end at --", {L"info", L"--", L"--json"}, Request::Run, L"info", {L"--json"}, false, -1, -1, nullptr},
    {"sizes", {L"create", L"a", L"b", L"--width", L"16", L"--length=4294967295"}, Request::Run, L"create",
     {L"a", L"b"}, false, 16, 4294967295LL, nullptr},
    {"size zero", {L"create", L"a", L"b", L"--width=0"}, Request::Run, L"create", {L"a", L"b"}, false, 0, -1, nullptr},
    {"load", {L"info", L"mem:a", L"--load", L"f"}, Request::Run, L"info", {L"mem:a"}, false, -1, -1, L"f"},
    {"load for a later name", {L"info", L"a", L"mem:b", L"--load=f"}, Request::Run, L"info", {L"a", L"mem:b"},
     false, -1, -1, L"f"},
    {"load for the source", {L"copy", L"mem:a", L"b", L"--load", L"f"}, Request::Run, L"copy",
     {L"mem:a", L"b"}, false, -1, -1, L"f"},
};

// Lines that are refused, and the sentence that says why.
const ErrorCase kErrors[] = {
    {"no command", {}, L"no command given"},
    {"unknown command", {L"frobnicate"}, L"unknown command 'frobnicate'"},
    {"command in other letters", {L"INFO", L"a"}, L"unknown command 'INFO'"},
    {"json with a value", {L"info", L"a", L"--json=1"}, L"unknown option '--json=1'"},
    {"json refused", {L"copy", L"a", L"b", L"--json"}, L"copy does not take --json"},
    {"unknown option", {L"info", L"a", L"--bogus"}, L"unknown option '--bogus'"},
    {"too few", {L"info"}, L"info takes NAME..."},
    {"too many", {L"copy", L"a", L"b", L"c"}, L"copy takes SOURCE DEST"},
    {"none taken", {L"formats", L"x"}, L"formats takes no operands"},
    {"size too large", {L"create", L"a", L"b", L"--width=4294967296"},
     L"--width needs a number from 0 to 4294967295, not '4294967296'"},
    {"size not a number", {L"create", L"a", L"b", L"--length", L"ten"},
     L"--length needs a number from 0 to 4294967295, not 'ten'"},
    {"size signed", {L"create", L"a", L"b", L"--width=+5"}, L"--width needs a number from 0 to 4294967295, not '+5'"},
    {"size empty", {L"create", L"a", L"b", L"--width="}, L"--width needs a number from 0 to 4294967295, not ''"},
    {"size without value", {L"create", L"a", L"b", L"--length"}, L"--length needs a number"},
    {"size refused", {L"info", L"a", L"--width", L"5"}, L"info does not take --width"},
    {"load without file", {L"info", L"mem:a", L"--load"}, L"--load needs a file"},
    {"load with an empty file", {L"info", L"mem:a", L"--load="}, L"--load needs a file"},
    {"load twice", {L"info", L"mem:a", L"--load", L"f", L"--load", L"g"}, L"--load may be given once"},
    {"load without a memory name", {L"info", L"a", L"--load", L"f"}, L"--load needs a mem: name to read"},
    {"load for the destination only", {L"copy", L"a", L"mem:b", L"--load", L"f"}, L"--load needs a mem: name to read"},
    {"load refused", {L"create", L"mem:a", L"b", L"--load", L"f"}, L"create does not take --load"},
};

// The two kinds are checked separately, and a plain file name is neither.
struct NameCase {
    const wchar_t* name;
    bool url, memory;
};

// A URL is known by http:, https: or ftp: in any case of letters, and the colon is enough without
// slashes; "http" alone is a file name. The mem: prefix counts in small letters only, so MEM:a is
// not a memory name.
const NameCase kNames[] = {
    {L"http://host/a.jbg", true, false}, {L"HTTPS://host/a.jbg", true, false}, {L"Ftp://host/a", true, false},
    {L"http:a.jbg", true, false},        {L"https:", true, false},            {L"http", false, false},
    {L"file://a", false, false},         {L"mem:a", false, true},             {L"MEM:a", false, false},
    {L"a.jbg", false, false},
};

// Raised by Fail and read once at the end of main, where it decides the exit code.
int failures = 0;

// Reports and goes on, so that one run shows every case that differs. The texts are narrow, which
// is why ids are kept as char and not as wchar_t.
void Fail(const char* id, const char* what) {
    std::printf("command_line: %s: %s\n", id, what);
    ++failures;
}

// Overloaded with the check below, so main runs both tables with the same call. A line that parses
// is reported before its error text is looked at.
void Check(const ErrorCase& c) {
    ParsedCommandLine parsed = ParseCommandLine(c.args, kTable);
    if (parsed.ok) {
        Fail(c.id, "parsed, and should not have");
    } else if (parsed.error != c.error) {
        Fail(c.id, "another error");
    }
}

void Check(const Case& c) {
    ParsedCommandLine parsed = ParseCommandLine(c.args, kTable);
    // A refused line has no result worth comparing, so this one message replaces a row of others
    // that would follow from it.
    if (!parsed.ok) return Fail(c.id, "refused");
    const CommandLine& line = parsed.line;
    if (line.request != c.request) Fail(c.id, "another request");
    // Help and Version stop here: their rows name no command, and a std::wstring must not be
    // compared with the null that stands in its place.
    if (c.request != Request::Run) return;
    // The null test comes first, as the name is read through the pointer. Making a std::wstring
    // compares the letters; two bare pointers would compare addresses.
    if (line.command == nullptr || std::wstring(line.command->name) != c.command) Fail(c.id, "another command");
    if (line.operands != c.operands) Fail(c.id, "other operands");
    if (line.json != c.json) Fail(c.id, "json");
    // A size that was not given turns into -1, which keeps it apart from --width=0, a size that
    // was given and is zero.
    if ((line.width ? static_cast<long long>(*line.width) : -1) != c.width) Fail(c.id, "width");
    if ((line.length ? static_cast<long long>(*line.length) : -1) != c.length) Fail(c.id, "length");
    // Presence is compared first. Only when both sides agree and the row has a file is the
    // optional read, so it is not read while empty.
    if (line.load.has_value() != (c.load != nullptr) || (c.load && *line.load != c.load)) Fail(c.id, "load");
}

}  // namespace

int main() {
    for (const Case& c : kCases) Check(c);
    for (const ErrorCase& c : kErrors) Check(c);
    for (const NameCase& n : kNames) {
        if (IsUrlName(n.name) != n.url) Fail("url names", "a name taken for another kind");
        if (IsMemoryName(n.name) != n.memory) Fail("memory names", "a name taken for another kind");
    }
    // Each command's lines, in the table's order, between the head and the
    // options.
    std::string usage = UsageText(kTable);
    // If the heading is missing, the position is npos and each command in the loop is reported.
    size_t at = usage.find("Commands:\n");
    for (const CommandRow& command : kTable) {
        // The search starts at the previous command's place, so a command printed out of order is
        // not found. The position is then npos, and the commands after it are reported too.
        size_t found = usage.find(command.usage, at);
        if (at == std::string::npos || found == std::string::npos || found < at) Fail("usage", command.usage);
        at = found;
    }
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the usage line. The options are looked for from the last command on,
    // which puts them after the list.
    if (usage.rfind("usage: jbghost COMMAND", 0) != 0 || usage.find("Options:\n", at) == std::string::npos) {
        Fail("usage", "head or options missing");
    }
    // Each option names the commands of the table that take it.
    if (usage.find("one JSON document (info, formats)\n") == std::string::npos) Fail("usage", "--json");
    // The names follow the table's order and its option bits: info and copy carry OPTION_LOAD,
    // create and formats do not. Another row with that bit changes this text.
    if (usage.find("command reads (info, copy); ") == std::string::npos) Fail("usage", "--load");
    // Nothing is printed when all cases hold; the exit code alone tells.
    return failures == 0 ? 0 : 1;
}
