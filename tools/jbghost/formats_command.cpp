/*
 * Asks the driver for its whole catalogue and prints it as text or JSON. ReadCatalogue walks from
 * the format to its sub-formats and their compressions, using Count for the bounds and Name for
 * the texts, and copies everything into a Catalogue. The two writers work from that copy, and of
 * the driver itself they ask only for what identifies it. RunFormats reads the catalogue to the
 * end before it prints, so a failure halfway gives one message and no partial listing.
 */
#include "formats_command.h"

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "examination.h"
#include "json_writer.h"
#include "text_table.h"
#include "tiff_names.h"

namespace {

struct Choice {
    std::string compression;             // display name
    std::vector<KivtTagValue> describe;  // the tags that describe the choice
};

struct SubFormat {
    std::string name;             // display name
    std::vector<Choice> choices;  // its compressions
};

struct Catalogue {
    std::string name;                   // the format's display name
    std::string pattern;                // its file-name pattern
    std::vector<SubFormat> subFormats;
};

// One display name through ZorAZUZGetFormatNameW, with the description of
// a whole selection when `description` is given.
int32_t Name(const DriverEntries& entries, uint32_t subFormat, uint32_t compression, std::string* name,
             KivtFormatDescription* description) {
    // Room for 127 characters and the terminator on the first try; longer names take another pass.
    std::vector<wchar_t> buffer(128);
    for (;;) {
        int32_t length = entries.GetFormatNameW(subFormat, compression,
                                                reinterpret_cast<uintptr_t>(buffer.data()),
                                                static_cast<uint32_t>(buffer.size()),
                                                reinterpret_cast<uintptr_t>(description));
        if (length < 0) return length;
        // The returned length does not count the terminator, so a length equal to the buffer size
        // means a cut name. With 128 slots, a length of 127 is accepted; 128 grows the buffer to
        // 129 and asks again, and then 128 fits.
        if (static_cast<size_t>(length) < buffer.size()) {
            *name = Utf8(std::wstring_view(buffer.data(), static_cast<size_t>(length)));
            return 0;
        }
        buffer.resize(static_cast<size_t>(length) + 1);  // the name was cut: room for all of it
    }
}

// Returns the count or a negative failure code in one number. The two cannot be confused, because
// a 16-bit count is at most 65535 and so never negative as an int32_t.
int32_t Count(const DriverEntries& entries, uint32_t what, uint32_t subFormat) {
    uint16_t count = 0;
    int32_t result = entries.GetFormatCount(what, subFormat, &count);
    return result < 0 ? result : count;
}

// The pair of selectors decides which name comes back. KIVT_SELECT_NONE with 0 gives the format's
// name and with 1 its file pattern; a sub-format index with KIVT_SELECT_NONE gives the
// sub-format's name; two indexes give a compression and its description. The first failure ends
// the walk and is returned, which leaves the catalogue partly filled and not to be used.
int32_t ReadCatalogue(const DriverEntries& entries, Catalogue* catalogue) {
    int32_t result = Name(entries, KIVT_SELECT_NONE, 0, &catalogue->name, nullptr);
    if (result == 0) result = Name(entries, KIVT_SELECT_NONE, 1, &catalogue->pattern, nullptr);
    if (result != 0) return result;
    int32_t subFormats = Count(entries, KIVT_COUNT_SUBFORMATS, 0);
    if (subFormats < 0) return subFormats;
    for (uint32_t i = 0; i < static_cast<uint32_t>(subFormats); ++i) {
        SubFormat subFormat;
        result = Name(entries, i, KIVT_SELECT_NONE, &subFormat.name, nullptr);
        if (result != 0) return result;
        int32_t compressions = Count(entries, KIVT_COUNT_COMPRESSIONS, i);
        if (compressions < 0) return compressions;
        for (uint32_t j = 0; j < static_cast<uint32_t>(compressions); ++j) {
            Choice choice;
            // Zeroed anew for each choice, so no tag of the previous one can carry over.
            KivtFormatDescription description{};
            result = Name(entries, i, j, &choice.compression, &description);
            if (result != 0) return result;
            // Copied out because the description lasts only for this pass of the loop.
            choice.describe.assign(description.pairs, description.pairs + description.count);
            subFormat.choices.push_back(choice);
        }
        catalogue->subFormats.push_back(subFormat);
    }
    return 0;
}

// Tag 259 with value 4 gives "259=4", followed by the meaning in parentheses when TiffValueName
// has one for that pair.
std::string TagText(const KivtTagValue& pair) {
    std::string text = std::to_string(pair.tag) + "=" + std::to_string(pair.value);
    const char* meaning = TiffValueName(pair.tag, pair.value);
    return meaning ? text + " (" + meaning + ")" : text;
}

// Builds the table and, along the way, gathers the tags it mentions for the legend printed below
// it.
void WriteText(const DriverLibrary& driver, const Catalogue& catalogue) {
    std::string text = catalogue.name + ", files " + catalogue.pattern +
                       " (ZORAZUZ.dll, interface revision " + std::to_string(driver.Revision()) + ")\n";
    TextTable table;
    table.Row({"sub-format", "compression", "tags that describe it"});
    std::vector<uint32_t> tags;
    for (const SubFormat& subFormat : catalogue.subFormats) {
        for (const Choice& choice : subFormat.choices) {
            std::string describe;
            for (const KivtTagValue& pair : choice.describe) {
                if (!describe.empty()) describe += ' ';
                describe += TagText(pair);
                bool seen = false;
                // A linear search is enough for so short a list, and it keeps the tags in the
                // order of their first appearance, which a sorted set would lose.
                for (uint32_t tag : tags) seen = seen || tag == pair.tag;
                if (!seen) tags.push_back(pair.tag);
            }
            table.Row({subFormat.name, choice.compression, describe});
        }
    }
    text += table.Text("  ");
    std::string named, hosts;
    for (uint32_t tag : tags) {
        const char* name = TiffTagName(tag);
        // Binds to one of the two legend lists, so the lines below extend whichever fits: a tag
        // with a TIFF name is listed with it, one without is listed by its number alone.
        std::string& list = name ? named : hosts;
        if (!list.empty()) list += ", ";
        list += std::to_string(tag);
        if (name) list += std::string(" ") + name;
    }
    text += "tags: " + named;
    // Left out when every tag has a name, since the sentence would then have no subject.
    if (!hosts.empty()) text += "; " + hosts + " are the host toolkit's own";
    Write(Channel::Out, text + "\n");
}

// Follows the nesting of the catalogue: each tag stays inside its compression, and each
// compression inside its sub-format, so no separate legend is needed.
void WriteJson(const DriverLibrary& driver, const Catalogue& catalogue) {
    JsonWriter json;
    json.BeginObject();
    json.Key("driver").BeginObject();
    json.Key("file").String("ZORAZUZ.dll");
    json.Key("revision").Number(driver.Revision());
    json.Key("name").String(DisplayName(driver));
    json.EndObject();
    json.Key("format").BeginObject();
    json.Key("name").String(catalogue.name);
    json.Key("pattern").String(catalogue.pattern);
    json.Key("subFormats").BeginArray();
    for (const SubFormat& subFormat : catalogue.subFormats) {
        json.BeginObject();
        json.Key("name").String(subFormat.name);
        json.Key("compressions").BeginArray();
        for (const Choice& choice : subFormat.choices) {
            json.BeginObject();
            json.Key("name").String(choice.compression);
            json.Key("tags").BeginArray();
            for (const KivtTagValue& pair : choice.describe) {
                json.BeginObject();
                json.Key("tag").Number(pair.tag);
                json.Key("name").StringOrNull(TiffTagName(pair.tag));
                json.Key("value").Number(pair.value);
                json.EndObject();
            }
            json.EndArray().EndObject();
        }
        json.EndArray().EndObject();
    }
    // Closes the sub-format array, the format object and the outermost object, in the reverse of
    // the order they were opened.
    json.EndArray().EndObject().EndObject();
    Write(Channel::Out, json.Text());
}

}  // namespace

int RunFormats(const DriverLibrary& driver, const CommandLine& line) {
    Catalogue catalogue;
    int32_t result = ReadCatalogue(driver, &catalogue);
    if (result != 0) {
        // CodeText adds the meaning when the code is one of the driver's own, and gives the bare
        // number otherwise.
        Write(Channel::Out, "formats: the driver's catalogue cannot be read: " + CodeText(result) + "\n");
        return EXIT_REFUSED;
    }
    if (line.json) {
        WriteJson(driver, catalogue);
    } else {
        WriteText(driver, catalogue);
    }
    return EXIT_ALL_GOOD;
}
