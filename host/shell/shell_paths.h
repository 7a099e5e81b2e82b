// File paths as the shell holds them: UTF-8 text, turned into paths of the
// file system only here, so that a name in any script reaches the same file
// on every platform (on Windows through the wide file functions, never
// through the ANSI code page).
#ifndef TABULO_HOST_SHELL_SHELL_PATHS_H_
#define TABULO_HOST_SHELL_SHELL_PATHS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tabulo::shell {

std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// "~" alone or followed by '/' (or '\' on Windows) names the user's home
// folder (terminal.h, homeFolder); any other text, or no known home, comes
// back as it stands.
std::string expandHome(const std::string& path);

// The entries of the word's folder whose names begin with the rest of the
// word, each as the word would read completed, folders with a '/' after
// them; hidden ones only when the rest begins with '.'. Sorted.
std::vector<std::string> fileNamesStartingWith(const std::string& word);

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_SHELL_PATHS_H_
