// What the Internet library's own codes mean to a user: the last error
// that the driver leaves after a URL open that the library refused (a
// certificate that is not trusted, a server that cannot be reached).
#ifndef TOOLS_JBGHOST_INTERNET_ERRORS_H
#define TOOLS_JBGHOST_INTERNET_ERRORS_H

#include <cstdint>

// The words for the library's code, or null when the code is none of the
// library's that a user can act on.
const char* InternetErrorText(uint32_t code);

#endif
