// The command line of jbghost: commands, their operands and options.
// Pure: no system calls, so that every rule is easy to test.
#ifndef JBGHOST_COMMAND_LINE_H
#define JBGHOST_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Exit statuses of every command.
constexpr int EXIT_ALL_GOOD = 0;  // every document accepted, every job done
constexpr int EXIT_REFUSED  = 1;  // a document was refused or a job failed
constexpr int EXIT_USAGE    = 2;  // the command line is wrong; nothing was done

class DriverLibrary;
struct CommandLine;

// The options a command takes, as bits of CommandRow::options.
constexpr uint32_t OPTION_JSON = 1;  // --json
constexpr uint32_t OPTION_LOAD = 2;  // --load FILE
constexpr uint32_t OPTION_SIZE = 4;  // --width W and --length L

// Which operands a command reads, for --load to fill.
enum class Reads {
    First,  // the first: SOURCE of SOURCE DEST
    All,    // every operand
};

// One command: a row of the program's table of commands (commands.cpp).
struct CommandRow {
    const wchar_t* name;      // as typed
    const wchar_t* operands;  // what it takes, for the diagnostic ("SOURCE DEST", "no operands")
    int minOperands;          // operands it needs
    int maxOperands;          // operands it takes; -1: any number
    uint32_t options;         // the OPTION_ bits of the options it takes
    Reads reads;              // the operands --load fills
    const char* usage;        // its lines of the usage text, each ending in a newline
    int (*run)(const DriverLibrary& driver, const CommandLine& line);  // does the job; an exit status
};

// What the command line asks for.
enum class Request { Run, Help, Version };

struct CommandLine {
    Request request = Request::Help;
    const CommandRow* command = nullptr;  // Request::Run: the command to run
    std::vector<std::wstring> operands;    // documents, paths, or SOURCE DEST / DATA DEST
    bool json = false;                     // --json: one JSON document on standard output
    std::optional<uint32_t> width;         // --width W (create of a JBIG stream)
    std::optional<uint32_t> length;        // --length L (create of a JBIG stream)
    std::optional<std::wstring> load;      // --load FILE: bytes for the mem: names read
};

struct ParsedCommandLine {
    bool ok = false;        // false: `error` says what is wrong
    CommandLine line;       // valid when ok
    std::wstring error;     // one sentence, without the program name
};

// Parses the arguments after the program name against the table of
// commands. Options may stand anywhere after the command, as "--width 5" or
// "--width=5"; "--" ends the options. "--help" or "-h" anywhere asks for
// the usage text, whatever else is given; "--version" anywhere, without
// "--help", for the program's version.
ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& args, std::span<const CommandRow> commands);

// What the program says on standard error for bad usage: the sentence and
// the hint at --help. `error` is UTF-8 text.
std::string UsageErrorText(const std::string& error);

// The usage text that --help prints: every command's lines in the order of
// the table, then what the operands are, the options (each naming the
// commands of the table that take it) and the exit statuses.
std::string UsageText(std::span<const CommandRow> commands);

// True when the name is a "mem:" name, which the driver hands to the
// in-memory file library.
bool IsMemoryName(const std::wstring& name);

// True when the driver's built-in streams take the name for a URL: it
// begins with one of ZORAZUZ_URL_SCHEMES, in any letter case.
bool IsUrlName(const std::wstring& name);

#endif
