/*
 * Turns the arguments into a CommandLine or one error sentence, and builds the usage text from the
 * same table of commands. ParseCommandLine first looks for a request for help or version, then
 * finds the command's row, then walks the remaining arguments: operands are collected and options
 * go to TakeOption, which checks them against the row's option bits. CheckOperands runs last,
 * because the operands are complete only once the walk is over. The first error ends the parsing;
 * the checking helpers return it as text, with an empty text for success.
 */
#include "command_line.h"

#include <cwctype>

#include "../../include/zorazuz.h"
#include "masked_url.h"

namespace {

const char kUsageHead[] =
    "usage: jbghost COMMAND [OPTIONS] OPERANDS\n"
    "\n"
    "Commands:\n";

const char kUsageOperands[] =
    "\n"
    "A NAME or SOURCE is a local path, an http://, https:// or ftp:// location,\n"
    "or a mem: name (a file in this process's memory, see --load). A DEST is a\n"
    "local path or a mem: name: the new document is written beside it under a\n"
    "temporary name and replaces DEST only once verified, so that a failure\n"
    "leaves DEST as it was. DATA's header, with W and L in it, must meet the\n"
    "driver's header rules (W from 16, L from the header's L0, both at most\n"
    "4294967295); nothing is written otherwise.\n"
    "\n"
    "Options:\n";

const char kUsageTail[] =
    "  --version             print the program's version\n"
    "  -h, --help            print this text\n"
    "\n"
    "Exit status: 0 every document accepted and every job done; 1 a document\n"
    "was refused or a job failed; 2 bad usage.\n";

// The names of the commands that take the option, as "info, formats, check".
std::string TakenBy(std::span<const CommandRow> commands, uint32_t option) {
    std::string names;
    for (const CommandRow& command : commands) {
        if ((command.options & option) == 0) continue;
        if (!names.empty()) names += ", ";
        // Narrowing each character is lossless only for ASCII, so command names in the table must
        // stay within it.
        for (const wchar_t* c = command.name; *c != 0; ++c) names += static_cast<char>(*c);
    }
    return names;
}

// The lines of the options that commands take, each naming the commands
// of the table that take it.
std::string OptionLines(std::span<const CommandRow> commands) {
    return "  --json                print one JSON document (" + TakenBy(commands, OPTION_JSON) + ")\n"
           "  --width W             page width in pixels, 16 to 4294967295 (create of a\n"
           "                        JBIG stream)\n"
           "  --length L            page length in pixels, L0 to 4294967295 (create of\n"
           "                        a JBIG stream)\n"
           "  --load FILE           put FILE's bytes under every mem: name that the\n"
           "                        command reads (" + TakenBy(commands, OPTION_LOAD) + "); a new process\n"
           "                        holds no memory files\n";
}

bool ParseCount(const std::wstring& text, uint32_t* value) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, which reaches
    // 9999999999 at most. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + static_cast<uint64_t>(c - L'0');
    }
    // Ten digits can still exceed 32 bits: 4294967296 passes the loop and is refused here. *value
    // is written only on success.
    if (v > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix fails at the first position it lacks.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.size() || static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) return false;
    }
    return true;
}

ParsedCommandLine Fail(const std::wstring& error) {
    ParsedCommandLine result;
    result.error = error;
    return result;
}

// "--help" anywhere before "--" wins over everything else, then "--version".
std::optional<Request> AskedForText(const std::vector<std::wstring>& args) {
    bool version = false;
    for (const std::wstring& arg : args) {
        if (arg == L"--") break;
        // Returns at once, while --version is only remembered, because a --help further on still
        // has to win.
        if (arg == L"--help" || arg == L"-h") return Request::Help;
        if (arg == L"--version") version = true;
    }
    if (version) return Request::Version;
    return std::nullopt;
}

const CommandRow* FindCommand(const std::wstring& name, std::span<const CommandRow> commands) {
    for (const CommandRow& command : commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// Takes the option args[*i] into the line, with its value when it has one
// (*i then moves past the value). An empty text, or what is wrong.
std::wstring TakeOption(const std::vector<std::wstring>& args, size_t* i, CommandLine* line) {
    const std::wstring& arg = args[*i];
    const CommandRow& row = *line->command;
    const std::wstring command = row.name;
    std::wstring option = arg;
    std::optional<std::wstring> inlineValue;
    size_t equals = arg.find(L'=');
    // The split is at the first "=", so "--load=a=b" gives the option "--load" and the value
    // "a=b".
    if (arg.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
        option = arg.substr(0, equals);
        inlineValue = arg.substr(equals + 1);
    }
    auto value = [&](std::wstring* out) {
        if (inlineValue) {
            *out = *inlineValue;
            return true;
        }
        // Without an inline value the next argument is taken, whatever it looks like, and *i moves
        // onto it so that the caller's loop does not meet it again as an operand. For "--width 5"
        // with *i at 1, *i becomes 2 and the loop goes on at 3.
        if (*i + 1 >= args.size()) return false;
        *out = args[++*i];
        return true;
    };
    // Given a value, as in "--json=1", this does not match and the argument ends as an unknown
    // option.
    if (option == L"--json" && !inlineValue) {
        if ((row.options & OPTION_JSON) == 0) return command + L" does not take --json";
        line->json = true;
    } else if (option == L"--width" || option == L"--length") {
        if ((row.options & OPTION_SIZE) == 0) return command + L" does not take " + option;
        std::wstring text;
        uint32_t number = 0;
        if (!value(&text)) return option + L" needs a number";
        // Any 32-bit number passes here, 0 included. The header's narrower limits are checked by
        // the create command, once it has read DATA.
        if (!ParseCount(text, &number)) return option + L" needs a number from 0 to 4294967295, not '" + text + L"'";
        (option == L"--width" ? line->width : line->length) = number;
    } else if (option == L"--load") {
        if ((row.options & OPTION_LOAD) == 0) return command + L" does not take --load";
        std::wstring file;
        if (!value(&file) || file.empty()) return L"--load needs a file";
        if (line->load) return L"--load may be given once";
        line->load = file;
    } else {
        return L"unknown option '" + arg + L"'";
    }
    return L"";
}

// What is wrong with the operands of a line whose options are all taken,
// or an empty text.
std::wstring CheckOperands(const CommandLine& line) {
    const CommandRow& row = *line.command;
    int count = static_cast<int>(line.operands.size());
    if (count < row.minOperands || (row.maxOperands >= 0 && count > row.maxOperands)) {
        return std::wstring(row.name) + L" takes " + row.operands;
    }
    if (line.load) {
        // A Reads::First row needs minOperands of at least 1, since the count check above is what
        // guarantees operands[0]. Only operands that are read count: "copy a.jbg mem:x --load f"
        // is refused, because its mem: name is the destination.
        size_t reads = row.reads == Reads::First ? 1 : line.operands.size();
        bool readsMemory = false;
        for (size_t i = 0; i < reads; ++i) readsMemory = readsMemory || IsMemoryName(line.operands[i]);
        if (!readsMemory) return L"--load needs a mem: name to read";
    }
    return L"";
}

}  // namespace

std::string UsageText(std::span<const CommandRow> commands) {
    std::string text = kUsageHead;
    for (const CommandRow& command : commands) text += command.usage;
    return text + kUsageOperands + OptionLines(commands) + kUsageTail;
}

std::string UsageErrorText(const std::string& error) {
    return "jbghost: " + error + "\nTry 'jbghost --help'.\n";
}

// Searching backwards from position 0 can match only at the start. Letter case counts, so "MEM:x"
// is not a memory name.
bool IsMemoryName(const std::wstring& name) { return name.rfind(L"mem:", 0) == 0; }

bool IsUrlName(const std::wstring& name) {
#define SCHEME_ROW(scheme) scheme,
    // The array is built from the driver header's own list, so a scheme added there is recognised
    // here too. StartsWithNoCase needs the schemes in lower case.
    static const wchar_t* const schemes[] = {ZORAZUZ_URL_SCHEMES(SCHEME_ROW)};
#undef SCHEME_ROW
    for (const wchar_t* scheme : schemes) {
        if (StartsWithNoCase(name, scheme)) return true;
    }
    return false;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& args, std::span<const CommandRow> commands) {
    ParsedCommandLine result;
    if (std::optional<Request> asked = AskedForText(args)) {
        result.ok = true;
        result.line.request = *asked;
        return result;
    }
    if (args.empty()) return Fail(L"no command given");
    CommandLine& line = result.line;
    line.request = Request::Run;
    line.command = FindCommand(args[0], commands);
    // The command must be the first argument, so an option before it is reported as an unknown
    // command. This check has to precede the loop, because TakeOption and CheckOperands
    // dereference line.command.
    if (line.command == nullptr) return Fail(L"unknown command '" + MaskedUrl(args[0]) + L"'");

    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        // An empty argument and a lone "-" are operands. After "--" everything is, so "check --
        // -a.jbg" yields the operand "-a.jbg".
        if (optionsEnded || arg.size() < 2 || arg[0] != L'-') {
            line.operands.push_back(arg);
        } else if (arg == L"--") {
            optionsEnded = true;
        } else if (std::wstring error = TakeOption(args, &i, &line); !error.empty()) {
            return Fail(error);
        }
    }
    if (std::wstring error = CheckOperands(line); !error.empty()) return Fail(error);
    result.ok = true;
    return result;
}
