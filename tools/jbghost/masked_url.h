// A document name as jbghost shows it: the password of a URL replaced by
// "***", its user name kept, so that no report or error line repeats a
// password. Pure: no system calls.
#ifndef JBGHOST_MASKED_URL_H
#define JBGHOST_MASKED_URL_H

#include <string>

// The name with a URL's password masked: "http://alice:s3cret@host/x.jbg"
// shows as "http://alice:***@host/x.jbg". A URL is a scheme (a letter, then
// letters, digits, '+', '-' or '.'; any letter case) followed by "://".
// Its credentials are what stands before the last '@' ahead of the path,
// and the password is what follows their first ':'. A name that is no URL,
// and a URL without a password, come back as given. Only the driver's own
// reading of a name decides what it opens; this is for display alone.
std::wstring MaskedUrl(const std::wstring& name);

#endif
