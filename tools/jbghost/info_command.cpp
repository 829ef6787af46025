#include "info_command.h"

#include "console.h"
#include "examination.h"
#include "examination_json.h"
#include "json_writer.h"
#include "text_table.h"
#include "tiff_names.h"

namespace {

// Only a count of exactly 1 takes the singular, so 0 gives "0 pages".
std::string Plural(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void WriteText(const Inspection& inspection) {
    std::string text = ShownName(inspection.name) + ": ";
    if (inspection.code == 0) {
        text += "accepted, " + Plural(inspection.pages, "page", "pages") + ", " +
                Plural(inspection.size, "byte", "bytes") + "\n";
    } else {
        text += "refused at " + std::string(inspection.step) + ": " + CodeText(inspection.code) + "\n";
        if (!inspection.ruleText.empty()) {
            bool shortFile = inspection.ruleId == SHORT_FILE_RULE;
            text += shortFile ? "  header missing: " : "  header rule broken: ";
            text += inspection.ruleText + "\n";
        }
        if (!inspection.note.empty()) text += "  " + inspection.note + "\n";
        if (inspection.size >= 0) text += "  file size: " + Plural(inspection.size, "byte", "bytes") + "\n";
    }
    if (inspection.haveHeader) {
        TextTable table({1});
        for (const HeaderField& field : HeaderFields(DecodeHeader(inspection.header).bih)) {
            table.Row({field.name, std::to_string(field.value), field.meaning});
        }
        text += "  header\n" + table.Text("    ");
    }
    if (inspection.vlength) {
        uint32_t yd = DecodeHeader(inspection.header).bih.yd;
        text += "  length: " + (inspection.newLength
                                    ? std::to_string(*inspection.newLength) + " lines from the NEWLEN marker, " +
                                          std::to_string(yd) + " in the header (YD)"
                                    : std::to_string(yd) + " lines as the header says: VLENGTH is set, and no "
                                                            "NEWLEN marker came") +
                "\n";
    }
    if (!inspection.tags.empty()) {
        TextTable table({0});
        for (const TagReading& tag : inspection.tags) {
            table.Row({std::to_string(tag.number), TiffTagLabel(tag.number), TiffTypeLabel(tag.type),
                       TagValueText(tag)});
        }
        text += "  page tags\n" + table.Text("    ");
    }
    Write(Channel::Out, text);
}

}  // namespace

int RunInfo(const DriverLibrary& driver, const CommandLine& line) {
    int status = EXIT_ALL_GOOD;
    JsonWriter json;
    // Opened and closed for text output too, where the result is simply not printed; with --json
    // and no names it holds an empty array.
    json.BeginObject().Key("documents").BeginArray();
    for (const std::wstring& name : line.operands) {
        Inspection inspection = Inspect(driver, name);
        // Set on a refusal and never set back, so one refused document decides the status even
        // when later ones are accepted.
        if (inspection.code != 0) status = EXIT_REFUSED;
        if (line.json) {
            WriteInspectionJson(json, inspection, true);
        } else {
            WriteText(inspection);
        }
    }
    json.EndArray().EndObject();
    if (line.json) Write(Channel::Out, json.Text());
    return status;
}
