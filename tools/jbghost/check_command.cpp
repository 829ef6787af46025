/*
 * Finds the documents under the operands, inspects them one after another through the driver, and
 * reports each verdict and a summary. Each Inspection feeds the accepted count or a tally of
 * refusals keyed by Reason, and also either a JSON array or a line of text. Text lines go out
 * while the loop runs, whereas JSON is gathered and written once at the end. Paths that do not
 * exist are listed and counted apart from refusals.
 */
#include "check_command.h"

#include <map>
#include <utility>

#include "console.h"
#include "file_search.h"
#include "examination.h"
#include "examination_json.h"
#include "progress_bar.h"
#include "text_table.h"

namespace {

// A reason for refusal in the summary: the code and, for a broken header
// rule, the rule.
struct Reason {
    int32_t code;
    std::string rule;
    // Orders by code first and then by rule, so the map keeps one count per pair and the summary
    // lists refusals by ascending code. Documents refused with the same code for different rules
    // are counted apart.
    bool operator<(const Reason& other) const {
        return std::pair(code, rule) < std::pair(other.code, other.rule);
    }
};

std::string ReasonText(const Reason& reason) {
    std::string text = CodeName(reason.code);
    if (!reason.rule.empty()) text += " (" + reason.rule + ")";
    return text;
}

std::string Line(const Inspection& inspection) {
    if (inspection.code == 0) {
        return "accepted  " + ShownName(inspection.name) + "  (" + std::to_string(inspection.size) + " bytes)\n";
    }
    return "refused   " + ShownName(inspection.name) + "  " + RefusalText(inspection) + "\n";
}

}  // namespace

int RunCheck(const DriverLibrary& driver, const CommandLine& line) {
    FoundFiles found = FindDocuments(line.operands);
    ProgressBar progress("check", found.files.size(), PROGRESS_MIN_DOCUMENTS);
    size_t accepted = 0;
    std::map<Reason, size_t> reasons;
    JsonWriter json;
    json.BeginObject().Key("documents").BeginArray();
    progress.Show(0);
    for (size_t i = 0; i < found.files.size(); ++i) {
        Inspection inspection = Inspect(driver, found.files[i]);
        if (inspection.code == 0) {
            ++accepted;
        } else {
            ++reasons[{inspection.code, inspection.ruleId}];
        }
        if (line.json) {
            WriteInspectionJson(json, inspection, false);
        } else {
            // The bar is taken off before the line is written and shown again after it, so that
            // the two do not mix. JSON waits until the loop is over and needs no such step.
            progress.Clear();
            Write(Channel::Out, Line(inspection));
        }
        progress.Show(i + 1);
    }
    progress.Clear();
    json.EndArray();
    // Each file is either accepted or tallied, so the counts in reasons add up to this number: 5
    // files with 3 accepted leave 2. Missing paths are not part of it.
    size_t refused = found.files.size() - accepted;

    if (line.json) {
        json.Key("missing").BeginArray();
        for (const std::wstring& path : found.missing) json.String(ShownName(path));
        json.EndArray();
        json.Key("summary").BeginObject();
        json.Key("total").Number(static_cast<int64_t>(found.files.size()));
        json.Key("accepted").Number(static_cast<int64_t>(accepted));
        json.Key("refused").Number(static_cast<int64_t>(refused));
        json.Key("missing").Number(static_cast<int64_t>(found.missing.size()));
        json.Key("reasons").BeginArray();
        for (const auto& [reason, count] : reasons) {
            json.BeginObject();
            json.Key("code").Number(reason.code);
            json.Key("codeName").String(CodeName(reason.code));
            json.Key("rule").StringOrNull(reason.rule);
            json.Key("count").Number(static_cast<int64_t>(count));
            json.EndObject();
        }
        // Closes the reasons, then the summary, then the object begun before the loop.
        json.EndArray().EndObject().EndObject();
        Write(Channel::Out, json.Text());
    } else {
        std::string text;
        for (const std::wstring& path : found.missing) {
            text += "missing   " + ShownName(path) + "  no such file or folder\n";
        }
        TextTable table({1});
        table.Row({"documents", std::to_string(found.files.size())});
        table.Row({"accepted", std::to_string(accepted)});
        table.Row({"refused", std::to_string(refused)});
        for (const auto& [reason, count] : reasons) {
            table.Row({"  " + ReasonText(reason), std::to_string(count)});
        }
        if (!found.missing.empty()) table.Row({"missing paths", std::to_string(found.missing.size())});
        text += "summary\n" + table.Text("  ");
        Write(Channel::Out, text);
    }
    // With no files found and no path missing, nothing was refused, so the status is
    // EXIT_ALL_GOOD.
    return refused == 0 && found.missing.empty() ? EXIT_ALL_GOOD : EXIT_REFUSED;
}
