// Word completion at the prompt: what the shell offers for the word under
// the cursor. The line readers of both platforms take a Completer.
#ifndef TABULO_HOST_SHELL_COMPLETION_H_
#define TABULO_HOST_SHELL_COMPLETION_H_

#include <functional>
#include <string>
#include <vector>

namespace tabulo::shell {

// The line readers offer `words` as they come; whoever hands a completer to
// a reader adds the file names that `fileNames` asks for (main.cc), so that
// the terminal's files need nothing of the shell's paths.
struct Completions {
  std::vector<std::string> words;  // candidates that start with the word
  bool fileNames = false;          // file names complete the word as well
};
// `before` is the line up to the start of the word, `word` the word so far.
using Completer = std::function<Completions(const std::string& before, const std::string& word)>;

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_COMPLETION_H_
