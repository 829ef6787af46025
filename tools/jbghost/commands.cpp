/*
 * Holds the commands as one constant table that serves both the parser and the usage text. A row
 * ties the typed name to its operand limits, option bits, usage lines and the function that does
 * the job, so these cannot drift apart between parsing and help. TakeOption accepts an option only
 * if the row has its bit. CheckOperands looks at the Reads value only when --load was given, so
 * there it has no effect for a row without OPTION_LOAD.
 */
#include "commands.h"

#include <iterator>

#include "check_command.h"
#include "copy_command.h"
#include "create_command.h"
#include "driver_command.h"
#include "formats_command.h"
#include "info_command.h"
#include "tiff_command.h"

namespace {

// name, operands, least and most operands (-1: any), options, what --load
// fills, usage lines, the function that runs it.
const CommandRow kCommands[] = {
    {L"info", L"NAME...", 1, -1, OPTION_JSON | OPTION_LOAD, Reads::All,
     "  info NAME...          describe documents: page count, size, every header\n"
     "                        field and the page tags\n",
     &RunInfo},
    {L"copy", L"SOURCE DEST", 2, 2, OPTION_LOAD, Reads::First,
     "  copy SOURCE DEST      copy a document through the driver into DEST, then\n"
     "                        verify it byte for byte\n",
     &RunCopy},
    {L"tiff", L"SOURCE DEST", 2, 2, OPTION_LOAD, Reads::First,
     "  tiff SOURCE DEST      write the document's page as a TIFF file that TIFF\n"
     "                        readers decode: its page data as the one strip\n"
     "                        (compression 34661, FillOrder 2), its real length\n"
     "                        also when the header sets VLENGTH; a page of more\n"
     "                        than one bit plane is refused\n",
     &RunTiff},
    {L"create", L"DATA DEST", 2, 2, OPTION_SIZE, Reads::First,
     "  create DATA DEST --width W --length L\n"
     "                        write DATA, a complete encoded JBIG stream with its\n"
     "                        20-byte header, as a new document whose header width\n"
     "                        and length the driver patches\n"
     "  create TIFF DEST      the same from a TIFF file whose one strip holds a\n"
     "                        JBIG stream (compression 34661, FillOrder 2, or 1\n"
     "                        with its bits reversed), W and L from its tags\n",
     &RunCreate},
    {L"formats", L"no operands", 0, 0, OPTION_JSON, Reads::All,
     "  formats               list the driver's sub-formats and compressions\n", &RunFormats},
    {L"check", L"PATH...", 1, -1, OPTION_JSON, Reads::All,
     "  check PATH...         check every .jbg file under the paths, recursively\n", &RunCheck},
    {L"driver", L"no operands", 0, 0, 0, Reads::All,
     "  driver                show the entry table the driver hands a host and the\n"
     "                        document tags of a new instance\n",
     &RunDriver},
};

}  // namespace

// The span views a table that lives as long as the program, so the row pointer that
// ParseCommandLine stores in CommandLine::command stays valid. Its length comes from the array, so
// a new row needs no count changed.
std::span<const CommandRow> Commands() { return kCommands; }
