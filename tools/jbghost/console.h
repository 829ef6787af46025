// Standard output and standard error of jbghost, in UTF-8 or on a console.
#ifndef JBGHOST_CONSOLE_H
#define JBGHOST_CONSOLE_H

#include <string>
#include <string_view>

enum class Channel { Out, Err };

// Writes UTF-8 text. On a console it is shown as UTF-16 text; into a file or
// a pipe it goes as UTF-8 bytes with "\n" line ends, as scripts expect.
void Write(Channel channel, std::string_view text);

// True when the channel is a console (a terminal), not a file or a pipe.
bool IsConsole(Channel channel);

// UTF-8 from UTF-16 and back; invalid units become U+FFFD.
std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view text);

// A document name as jbghost prints it, in text or JSON: UTF-8, with a URL's
// password masked (MaskedUrl). Every name jbghost shows goes through it.
std::string ShownName(const std::wstring& name);

#endif
