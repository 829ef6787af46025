// jbghost: a host program for the JBIG file-format driver ZORAZUZ.dll. It
// loads the driver the way a host toolkit does and uses it, with the host
// tag library, to inspect, copy, create, list and check JBIG documents.
#include <windows.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "driver_library.h"
#include "memory_files.h"

namespace {

int Run(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    ParsedCommandLine parsed = ParseCommandLine(args, Commands());
    if (!parsed.ok) {
        Write(Channel::Err, UsageErrorText(Utf8(parsed.error)));
        return EXIT_USAGE;
    }
    const CommandLine& line = parsed.line;
    if (line.request == Request::Help) {
        Write(Channel::Out, UsageText(Commands()));
        return EXIT_ALL_GOOD;
    }
    if (line.request == Request::Version) {
        Write(Channel::Out, std::string("jbghost ") + KIV_PROJECT_VERSION + "\n");
        return EXIT_ALL_GOOD;
    }

    DriverLibrary driver;
    if (!driver.Loaded()) {
        Write(Channel::Err, "jbghost: " + driver.Failure() + "\n");
        return EXIT_REFUSED;
    }
    std::string error;
    if (line.load && !LoadMemoryFiles(*line.load, line.operands, &error)) {
        Write(Channel::Err, "jbghost: " + error + "\n");
        return EXIT_REFUSED;
    }
    return line.command->run(driver, line);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Libraries loaded from here on, the driver first, come from the
    // program's folder and the system folder only: never from the current
    // folder or PATH, where anyone may leave a library of the same name.
    // Should the call fail, the loads keep the system's own order.
    (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // No exception leaves the program: the exit status is one of the three
    // that the usage text lists.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Write(Channel::Err, "jbghost: not enough memory\n");
    } catch (const std::exception& failure) {
        Write(Channel::Err, std::string("jbghost: ") + failure.what() + "\n");
    } catch (...) {
        Write(Channel::Err, "jbghost: an unexpected failure\n");
    }
    return EXIT_REFUSED;
}
