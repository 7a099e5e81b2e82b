/*
 * Converts between UTF-8 text and file system paths, and finds the entries that complete a partly
 * typed path. The word is split at its last separator, the folder is opened with a leading "~"
 * expanded, and each match is returned behind the folder as typed. No state is kept between calls.
 */
#include "host/shell/shell_paths.h"

#include <algorithm>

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
  // The rest keeps its separator: with the home "/home/me", "~/data" becomes "/home/me/data".
  return home.empty() ? path : home + path.substr(1);
}

std::vector<std::string> fileNamesStartingWith(const std::string& word) {
  namespace fs = std::filesystem;
  size_t slash = word.rfind('/');
  if (kBackslashSeparates) {
    const size_t backslash = word.rfind('\\');
    if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash)) slash = backslash;
  }
  const std::string folder = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
  const std::string start = slash == std::string::npos ? word : word.substr(slash + 1);
  std::vector<std::string> names;
  std::error_code error;
  const fs::path where = folder.empty() ? fs::path(".") : pathFromUtf8(expandHome(folder));
  // With the error code a folder that cannot be opened ends the loop instead of throwing.
  for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
    const std::string name = utf8FromPath(it->path().filename());
    if (name.compare(0, start.size(), start) != 0) continue;
    if (!name.empty() && name[0] == '.' && (start.empty() || start[0] != '.')) continue;
    std::error_code kind;
    // A separate error code, so an entry whose kind cannot be read does not end the loop.
    names.push_back(folder + name + (it->is_directory(kind) ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tabulo::shell
