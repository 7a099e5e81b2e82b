// Script text as the shell reads it: statements are UTF-8 inside the shell
// on every platform, whatever the script file was saved in.
//
// A text that begins with the UTF-8 mark (EF BB BF) is UTF-8 and the mark is
// not part of it; a text that is well-formed UTF-8 is taken as it stands;
// anything else was written in the platform's narrow charset (on Windows
// the ANSI code page, as a text editor saves by default) and is converted.
#ifndef TABULO_HOST_SHELL_SCRIPT_TEXT_H_
#define TABULO_HOST_SHELL_SCRIPT_TEXT_H_

#include <string>
#include <string_view>

namespace tabulo::shell {

std::string decodeScript(std::string_view bytes);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_SCRIPT_TEXT_H_
