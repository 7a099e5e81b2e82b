/*
 * Turns a script's raw bytes into UTF-8, testing for the mark first; marked bytes lose it and are
 * not validated.
 */
#include "host/shell/script_text.h"

#include "host/host_text.h"
#include "host/utf8_text.h"

namespace tabulo::shell {

std::string decodeScript(std::string_view bytes) {
  if (bytes.substr(0, host::kUtf8Mark.size()) == host::kUtf8Mark) {
    return std::string(bytes.substr(host::kUtf8Mark.size()));
  }
  if (host::isValidUtf8(bytes)) return std::string(bytes);
  return host::toUtf8(host::widen(bytes));
}

}  // namespace tabulo::shell
