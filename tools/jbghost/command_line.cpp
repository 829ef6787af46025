#include "command_line.h"

#include <cwctype>

#include "../../include/zorazuz.h"

namespace {

const char kUsage[] =
    "usage: jbghost COMMAND [OPTIONS] OPERANDS\n"
    "\n"
    "Commands:\n"
    "  info NAME...          describe documents: page count, size, every header\n"
    "                        field and the page tags\n"
    "  copy SOURCE DEST      copy a document through the driver into DEST, then\n"
    "                        verify it byte for byte\n"
    "  tiff SOURCE DEST      write the document's page as a TIFF file that TIFF\n"
    "                        readers decode: its page data as the one strip\n"
    "                        (compression 34661, FillOrder 2), its real length\n"
    "                        also when the header sets VLENGTH; a page of more\n"
    "                        than one bit plane is refused\n"
    "  create DATA DEST --width W --length L\n"
    "                        write DATA, a complete encoded JBIG stream with its\n"
    "                        20-byte header, as a new document whose header width\n"
    "                        and length the driver patches\n"
    "  create TIFF DEST      the same from a TIFF file whose one strip holds a\n"
    "                        JBIG stream (compression 34661, FillOrder 2, or 1\n"
    "                        with its bits reversed), W and L from its tags\n"
    "  formats               list the driver's sub-formats and compressions\n"
    "  check PATH...         check every .jbg file under the paths, recursively\n"
    "  driver                show the entry table the driver hands a host and the\n"
    "                        document tags of a new instance\n"
    "\n"
    "A NAME or SOURCE is a local path, an http://, https:// or ftp:// location,\n"
    "or a mem: name (a file in this process's memory, see --load). A DEST is a\n"
    "local path or a mem: name: the new document is written beside it under a\n"
    "temporary name and replaces DEST only once verified, so that a failure\n"
    "leaves DEST as it was. DATA's header, with W and L in it, must meet the\n"
    "driver's header rules (W from 16, L from the header's L0, both at most\n"
    "4294967295); nothing is written otherwise.\n"
    "\n"
    "Options:\n"
    "  --json                print one JSON document (info, formats, check)\n"
    "  --width W             page width in pixels, 16 to 4294967295 (create of a\n"
    "                        JBIG stream)\n"
    "  --length L            page length in pixels, L0 to 4294967295 (create of\n"
    "                        a JBIG stream)\n"
    "  --load FILE           put FILE's bytes under every mem: name that the\n"
    "                        command reads (info, copy, tiff); a new process\n"
    "                        holds no memory files\n"
    "  --version             print the program's version\n"
    "  -h, --help            print this text\n"
    "\n"
    "Exit status: 0 every document accepted and every job done; 1 a document\n"
    "was refused or a job failed; 2 bad usage.\n";

struct CommandRow {
    const wchar_t* word;   // as typed
    Command command;       // what it selects
    int minOperands;       // operands it needs
    int maxOperands;       // operands it takes; -1: any number
    bool takesJson;        // --json allowed
    bool takesLoad;        // --load allowed
    bool takesSize;        // --width and --length allowed
    const wchar_t* operands;  // what it takes, for the diagnostic
};

const CommandRow kCommands[] = {
    {L"info", Command::Info, 1, -1, true, true, false, L"NAME..."},
    {L"copy", Command::Copy, 2, 2, false, true, false, L"SOURCE DEST"},
    {L"tiff", Command::Tiff, 2, 2, false, true, false, L"SOURCE DEST"},
    {L"create", Command::Create, 2, 2, false, false, true, L"DATA DEST"},
    {L"formats", Command::Formats, 0, 0, true, false, false, L"no operands"},
    {L"check", Command::Check, 1, -1, true, false, false, L"PATH..."},
    {L"driver", Command::Driver, 0, 0, false, false, false, L"no operands"},
};

bool ParseCount(const std::wstring& text, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (v > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.size() || std::towlower(text[i]) != prefix[i]) return false;
    }
    return true;
}

ParsedCommandLine Fail(const std::wstring& error) {
    ParsedCommandLine result;
    result.error = error;
    return result;
}

}  // namespace

const char* UsageText() { return kUsage; }

std::string UsageErrorText(const std::string& error) {
    return "jbghost: " + error + "\nTry 'jbghost --help'.\n";
}

bool IsMemoryName(const std::wstring& name) { return name.rfind(L"mem:", 0) == 0; }

bool IsUrlName(const std::wstring& name) {
#define SCHEME_ROW(scheme) scheme,
    static const wchar_t* const schemes[] = {ZORAZUZ_URL_SCHEMES(SCHEME_ROW)};
#undef SCHEME_ROW
    for (const wchar_t* scheme : schemes) {
        if (StartsWithNoCase(name, scheme)) return true;
    }
    return false;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& args) {
    bool version = false;
    for (const std::wstring& arg : args) {
        if (arg == L"--") break;
        if (arg == L"--help" || arg == L"-h") {
            ParsedCommandLine result;
            result.ok = true;
            result.line.command = Command::Help;
            return result;
        }
        if (arg == L"--version") version = true;
    }
    if (version) {
        ParsedCommandLine result;
        result.ok = true;
        result.line.command = Command::Version;
        return result;
    }
    if (args.empty()) return Fail(L"no command given");

    const CommandRow* row = nullptr;
    for (const CommandRow& candidate : kCommands) {
        if (args[0] == candidate.word) row = &candidate;
    }
    if (row == nullptr) return Fail(L"unknown command '" + args[0] + L"'");

    CommandLine line;
    line.command = row->command;
    const std::wstring& command = args[0];
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != L'-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == L"--") {
            optionsEnded = true;
            continue;
        }
        std::wstring option = arg;
        std::optional<std::wstring> inlineValue;
        size_t equals = arg.find(L'=');
        if (arg.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
            option = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        auto value = [&](std::wstring* out) {
            if (inlineValue) {
                *out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        if (option == L"--json" && !inlineValue) {
            if (!row->takesJson) return Fail(command + L" does not take --json");
            line.json = true;
        } else if (option == L"--width" || option == L"--length") {
            if (!row->takesSize) return Fail(command + L" does not take " + option);
            std::wstring text;
            uint32_t number = 0;
            if (!value(&text)) return Fail(option + L" needs a number");
            if (!ParseCount(text, &number)) {
                return Fail(option + L" needs a number from 0 to 4294967295, not '" +
                            text + L"'");
            }
            (option == L"--width" ? line.width : line.length) = number;
        } else if (option == L"--load") {
            if (!row->takesLoad) return Fail(command + L" does not take --load");
            std::wstring file;
            if (!value(&file) || file.empty()) return Fail(L"--load needs a file");
            if (line.load) return Fail(L"--load may be given once");
            line.load = file;
        } else {
            return Fail(L"unknown option '" + arg + L"'");
        }
    }

    int count = static_cast<int>(line.operands.size());
    if (count < row->minOperands || (row->maxOperands >= 0 && count > row->maxOperands)) {
        return Fail(command + L" takes " + row->operands);
    }
    if (line.load) {
        bool readsMemory = false;
        bool oneSource = row->command == Command::Copy || row->command == Command::Tiff;
        size_t reads = oneSource ? 1 : line.operands.size();
        for (size_t i = 0; i < reads; ++i) readsMemory = readsMemory || IsMemoryName(line.operands[i]);
        if (!readsMemory) return Fail(L"--load needs a mem: name to read");
    }
    ParsedCommandLine result;
    result.ok = true;
    result.line = line;
    return result;
}
