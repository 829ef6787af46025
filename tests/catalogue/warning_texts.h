// The warning as the driver composes it from its built-in English texts.
#ifndef TESTS_CATALOGUE_WARNING_TEXTS_H
#define TESTS_CATALOGUE_WARNING_TEXTS_H

#include <string>

// The four lines, line 3 ending in `phrase`.
inline std::string EnglishWarning(const std::string& phrase) {
    return "Couldn't load file driver for JBIG Files (*.JBG) files.\n"
           "It requires a RIVEDUD library of version 51.180 or newer.\n"
           "The loaded version of RIVEDUD " + phrase + ".\n"
           "You may receive this warning for other file drivers also.";
}

inline const char ENGLISH_CAPTION[] = "Can't load file driver";

#endif
