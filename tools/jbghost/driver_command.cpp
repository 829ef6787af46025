/*
 * Prints what the driver hands to a host before any document is opened. The entry table comes
 * first and needs no instance; then one instance is made, its last error and document tags are
 * shown, and it is freed. If no instance can be made, the table is already out and the command
 * ends as refused.
 */
#include "driver_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "../../include/zorazuz.h"
#include "console.h"
#include "examination.h"
#include "page_tags.h"
#include "text_table.h"
#include "tiff_names.h"

namespace {

// In table order, as DriverEntries holds them.
#define ENTRY_NAME(index, constant, name, member, arguments, ordinal) #name,
// The names are generated from the same list as the table, so index i here names slot i in
// EntryTable.
const char* const kEntryNames[ZORAZUZ_ENTRY_COUNT] = {ZORAZUZ_ENTRIES(ENTRY_NAME)};
#undef ENTRY_NAME

struct DocumentTagName {
    uint32_t number;   // document tag
    const char* name;  // what it holds
};

const DocumentTagName kDocumentTagNames[] = {
    {TAG_FILE_NAME, "file name"},         {TAG_FORMAT_ID, "format id"},
    {TAG_FILE_TYPE, "file type"},         {TAG_BASE_LOCATION, "base location"},
    {TAG_OPEN_FLAGS, "open flags"},       {TAG_OPEN_VETO, "open veto"},
};

// From here on the plain name means this function and hides the struct, so the array above has to
// be declared first. Numbers without a row fall back to the TIFF label.
std::string DocumentTagName(uint32_t number) {
    for (const auto& row : kDocumentTagNames) {
        if (row.number == number) return row.name;
    }
    return TiffTagLabel(number);
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string EntryTable(const DriverEntries& entries) {
    // The table is read as an array of pointers, which holds only while every member is a single
    // entry pointer.
    const auto* slots = reinterpret_cast<void* const*>(&entries);
    TextTable table({0});
    table.Row({"entry", "entry point", "address", ""});
    for (int i = 0; i < ZORAZUZ_ENTRY_COUNT; ++i) {
        std::string shared;
        // Stops at the first match, so a shared routine is always traced to its lowest entry: if
        // 2, 5 and 7 are equal, both 5 and 7 name 2.
        for (int j = 0; j < i && shared.empty(); ++j) {
            if (slots[j] == slots[i]) shared = "the routine of entry " + std::to_string(j);
        }
        table.Row({std::to_string(i), kEntryNames[i],
                   Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slots[i]))), shared});
    }
    return table.Text("  ");
}

std::string DocumentTags(const std::vector<TagReading>& tags) {
    TextTable table({0});
    for (const TagReading& tag : tags) {
        std::string value = tag.code == 0 && tag.count == 0 ? "no value" : TagValueText(tag);
        // Hex is added only where it differs from the decimal digit: 9 stays "9", 10 becomes "10
        // (0x0000000A)".
        if (tag.code == 0 && tag.integers.size() == 1 && tag.integers[0] > 9) {
            value += " (" + Hex(static_cast<uint32_t>(tag.integers[0])) + ")";
        }
        table.Row({std::to_string(tag.number), DocumentTagName(tag.number), TiffTypeLabel(tag.type), value});
    }
    return table.Text("  ");
}

}  // namespace

int RunDriver(const DriverLibrary& driver, const CommandLine&) {
    const DriverEntries& entries = driver;
    std::string version = FileVersion(driver);
    Write(Channel::Out, "ZORAZUZ.dll " + (version.empty() ? std::string("without a file version") : version) +
                            ": interface revision " + std::to_string(driver.Revision()) + ", " +
                            std::to_string(ZORAZUZ_ENTRY_COUNT) + " entries from KivIFSetupEx\n" +
                            EntryTable(entries));

    JBIGInstance* instance = nullptr;
    int32_t result = entries.New(&instance);
    if (result != 0) {
        Write(Channel::Err, "jbghost: ZorAZUZNew: " + CodeText(result) + "\n");
        return EXIT_REFUSED;
    }
    Write(Channel::Out, "document tags of a new instance (ZorAZUZNew), last error " +
                            std::to_string(entries.Error(instance)) + "\n" +
                            DocumentTags(ReadDocumentTags(entries, instance)));
    (void)entries.Free(instance);
    return EXIT_ALL_GOOD;
}
