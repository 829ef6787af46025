// The warning in the user's language, through the real localisation library
// and a tag library of version 51.179. The program runs once per catalogue:
// KIV_LOCALE_CASE names it, LC_ALL sets the user's language, and the
// folder holds the catalogue as kivlocn.<language>.lng.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../../catalogue/format_catalogue.h"
#include "../../catalogue/localised_text.h"
#include "../../catalogue/warning.h"
#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "system_watch.h"

namespace {

struct LocaleCase {
    const char* id;
    std::string outdated;   // the message for version 51.179
    std::string noVersion;  // the message without a version number
    std::string caption;
};

std::string Lines(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    return a + "\n" + b + "\n" + c + "\n" + d;
}

// Texts in code page 1252, as the library hands them out.
LocaleCase German() {
    const std::string line1 = "Der Dateitreiber f\xFCr JBIG Files (*.JBG) konnte nicht geladen werden.";
    const std::string line2 = "Er ben\xF6tigt die Bibliothek RIVEDUD in Version 51.180 oder neuer.";
    const std::string line4 = "Diese Warnung kann auch bei anderen Dateitreibern erscheinen.";
    return {"de", Lines(line1, line2, "Die geladene Bibliothek RIVEDUD ist Version 51.179.", line4),
            Lines(line1, line2, "Die geladene Bibliothek RIVEDUD hat keine Versionsangabe.", line4),
            "Dateitreiber kann nicht geladen werden"};
}

LocaleCase French() {
    const std::string line1 = "Impossible de charger le pilote des fichiers JBIG Files (*.JBG).";
    const std::string line2 = "Il requiert RIVEDUD en version 51.180 ou plus r\xE9" "cente.";
    const std::string line4 = "D'autres pilotes de fichiers peuvent afficher cet avertissement.";
    return {"fr", Lines(line1, line2, "La biblioth\xE8que RIVEDUD charg\xE9" "e est en version 51.179.", line4),
            Lines(line1, line2, "La biblioth\xE8que RIVEDUD charg\xE9" "e n'a pas d'information de version.", line4),
            "Impossible de charger le pilote de fichiers"};
}

// fixtures/kivlocn.de.lng: lines 1 and 2 and the no-version phrase have
// unsafe translations and stay English; the version phrase is cut at its
// 39 characters, line 4 where the message ends.
LocaleCase Fixture() {
    const std::string line1 = "Couldn't load file driver for JBIG Files (*.JBG) files.";
    const std::string line2 = "It requires a RIVEDUD library of version 51.180 or newer.";
    const std::string head = line1 + "\n" + line2 + "\nGeladen: " +
                             std::string("ist die Version 51.179 aus einer sehr langen Reihe").substr(0, 39) + ".\n";
    const std::string noVersion = line1 + "\n" + line2 + "\nGeladen: has no version information.\n";
    return {"fixture", head + std::string(259 - head.size(), 'W'),
            noVersion + std::string(259 - noVersion.size(), 'W'), "Titel der Pr\xFC" "fung"};
}

LocaleCase ThisCase() {
    const char* id = std::getenv("KIV_LOCALE_CASE");
    for (const LocaleCase& c : {German(), French(), Fixture()}) {
        if (id != nullptr && c.id == std::string(id)) return c;
    }
    return {};
}

TEST(LocalisedWarning, ComposesBothPhrasesFromTheCatalogue) {
    LocaleCase c = ThisCase();
    ASSERT_NE(c.id, nullptr) << "KIV_LOCALE_CASE names no case";
    SCOPED_TRACE(c.id);
    struct Verdict {
        HostVersion        version;
        HostVersionVerdict verdict;
        const std::string& message;
    } verdicts[] = {
        {{51, 179}, HostVersionVerdict::OUTDATED, c.outdated},
        {{0, 0}, HostVersionVerdict::NO_VERSION, c.noVersion},
    };
    for (const Verdict& v : verdicts) {
        LibraryLocaliser localiser;
        char message[WARNING_MESSAGE_SIZE];
        std::string caption = ComposeWarning(DRIVER_NAME_TEXT, v.version, v.verdict, localiser, message);
        EXPECT_EQ(std::string(message), v.message);
        EXPECT_EQ(caption, c.caption);
    }
}

TEST(LocalisedWarning, TheGateShowsItInTheBox) {
    LocaleCase c = ThisCase();
    ASSERT_NE(c.id, nullptr) << "KIV_LOCALE_CASE names no case";
    SystemWatch watch;
    EXPECT_EQ(ZorAZUZGetFormatName(KIVT_SELECT_NONE, 0, 0, 0, 0), ERR_HOST_LIBRARY_TOO_OLD);
    ASSERT_EQ(watch.boxes.size(), 1u);
    EXPECT_EQ(watch.boxes[0].message, c.outdated);
    EXPECT_EQ(watch.boxes[0].caption, c.caption);
    EXPECT_EQ(watch.boxes[0].style, 0x30u);
}

}  // namespace
