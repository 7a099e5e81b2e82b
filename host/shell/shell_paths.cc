#include "host/shell/shell_paths.h"

#include "host/shell/terminal.h"

namespace tabulo::shell {

std::filesystem::path pathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string expandHome(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  const bool separator = path.size() > 1 && (path[1] == '/' || (kBackslashSeparates && path[1] == '\\'));
  if (path.size() > 1 && !separator) return path;  // ~user is not ours to read
  const std::string home = homeFolder();
  return home.empty() ? path : home + path.substr(1);
}

}  // namespace tabulo::shell
