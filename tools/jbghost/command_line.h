// The command line of jbghost: commands, their operands and options.
// Pure: no system calls, so that every rule is easy to test.
#ifndef JBGHOST_COMMAND_LINE_H
#define JBGHOST_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exit statuses of every command.
constexpr int EXIT_ALL_GOOD = 0;  // every document accepted, every job done
constexpr int EXIT_REFUSED  = 1;  // a document was refused or a job failed
constexpr int EXIT_USAGE    = 2;  // the command line is wrong; nothing was done

enum class Command { Help, Version, Info, Copy, Tiff, Create, Formats, Check, Driver };

struct CommandLine {
    Command command = Command::Help;
    std::vector<std::wstring> operands;  // documents, paths, or SOURCE DEST / DATA DEST
    bool json = false;                   // --json: one JSON document on standard output
    std::optional<uint32_t> width;       // --width W (create of a JBIG stream)
    std::optional<uint32_t> length;      // --length L (create of a JBIG stream)
    std::optional<std::wstring> load;    // --load FILE: bytes for the mem: names read
};

struct ParsedCommandLine {
    bool ok = false;        // false: `error` says what is wrong
    CommandLine line;       // valid when ok
    std::wstring error;     // one sentence, without the program name
};

// Parses the arguments after the program name. Options may stand anywhere
// after the command, as "--width 5" or "--width=5"; "--" ends the options.
// "--help" or "-h" anywhere asks for the usage text, whatever else is given;
// "--version" anywhere, without "--help", for the program's version.
ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& args);

// What the program says on standard error for bad usage: the sentence and
// the hint at --help. `error` is UTF-8 text.
std::string UsageErrorText(const std::string& error);

// The usage text that --help prints.
const char* UsageText();

// True when the name is a "mem:" name, which the driver hands to the
// in-memory file library.
bool IsMemoryName(const std::wstring& name);

// True when the driver's built-in streams take the name for a URL: it
// begins with one of ZORAZUZ_URL_SCHEMES, in any letter case.
bool IsUrlName(const std::wstring& name);

#endif
