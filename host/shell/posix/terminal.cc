// The terminal on POSIX: terminal queries, SIGINT, and libedit when the
// build found it (TABULO_HAVE_LIBEDIT), plain line input otherwise.
#include "host/shell/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if TABULO_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

#include "host/shell/script_text.h"
#include "platform/code_page.h"

namespace tabulo::shell {

bool isTerminal(StandardStream stream) {
  const int fd = stream == StandardStream::input ? 0 : stream == StandardStream::output ? 1 : 2;
  return isatty(fd) != 0;
}

int terminalWidth() {
  winsize size;
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

void writeStandard(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::error ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) : std::string();
}

std::string tableCharset(std::string* unknownSetting) {
  unknownSetting->clear();
  const char* setting = std::getenv("TABULO_CODEPAGE");
  if (setting == nullptr || *setting == '\0') return "UTF-8";
  if (!tabulo::platform::narrowCharsetAccepted(setting)) {
    // Shown as far as a name goes, and only as printable ASCII.
    constexpr size_t kShownBytes = 40;
    const std::string name(setting);
    for (size_t i = 0; i < name.size() && i < kShownBytes; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      *unknownSetting += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (name.size() > kShownBytes) *unknownSetting += "...";
    return "UTF-8";
  }
  return setting;
}

namespace {

void posixOnInterrupt(int) { raiseInterrupt(); }

}  // namespace

void catchInterrupts() {
  struct sigaction action {};
  action.sa_handler = posixOnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read in progress returns at once
  sigaction(SIGINT, &action, nullptr);
}

bool readPlainLine(std::string* line) {
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  *line = decodeScript(*line);
  return true;
}

#if TABULO_HAVE_LIBEDIT

namespace {

Completer gCompleter;
Completions gCandidates;
std::function<void()> gPrintBackground;
std::atomic<bool> gBackgroundWaiting{false};

char* nextCandidate(const char*, int state) {
  static size_t index;
  if (state == 0) index = 0;
  if (index >= gCandidates.words.size()) return nullptr;
  return strdup(gCandidates.words[index++].c_str());
}

char** completeWord(const char* word, int start, int) {
  rl_attempted_completion_over = 1;
  if (!gCompleter) return nullptr;
  const std::string before(rl_line_buffer, static_cast<size_t>(start));
  gCandidates = gCompleter(before, word);
  if (gCandidates.words.empty()) return nullptr;
  // A parameter name ends in '=' and a folder in '/': what follows comes
  // without a blank.
  const bool open = gCandidates.words.size() == 1 && !gCandidates.words[0].empty() &&
                    (gCandidates.words[0].back() == '=' || gCandidates.words[0].back() == '/');
  rl_completion_append_character = open ? '\0' : ' ';
  return rl_completion_matches(word, nextCandidate);
}

// The editor's input: one byte at a time, as its own reader does, but
// Ctrl-C ends the line at once (the editor's own reader keeps reading). The
// wait is in short steps, so a Ctrl-C that came between two reads counts too.
int readKey(FILE*) {
  for (;;) {
    if (interruptPending()) return EOF;
    if (gBackgroundWaiting.exchange(false) && gPrintBackground) {
      // Above the input line: clear it, print, then draw prompt and line
      // again as they were.
      std::fputs("\r\x1b[K", stdout);
      std::fflush(stdout);
      gPrintBackground();
      rl_forced_update_display();
    }
    pollfd input{0, POLLIN, 0};
    const int ready = poll(&input, 1, 100);
    if (ready < 0 && errno != EINTR) return EOF;
    if (ready <= 0) continue;
    unsigned char key;
    const ssize_t got = read(0, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return EOF;
  }
}

// Writes the history to `path` without ever writing through a link or into
// a file that is not ours: the lines go to a new file (created exclusively,
// 0600) in the same folder, which is then renamed over `path`. A link or
// anything else standing at `path` is replaced, never followed. Nothing is
// written when the folder is not a directory of this user that nobody else
// may write to, since another account could then swap the new file.
void saveHistory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 022) != 0) {
    return;
  }
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return;
  close(fd);
  if (write_history(temporary.c_str()) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
  }
}

}  // namespace

LineEditor::LineEditor(const std::string& historyFile, Completer completer,
                       std::function<void()> printBackground)
    : historyFile_(historyFile) {
  gCompleter = std::move(completer);
  gPrintBackground = std::move(printBackground);
  rl_readline_name = "tabulo-shell";
  rl_attempted_completion_function = completeWord;
  rl_getc_function = readKey;
  // Words end at blanks and at ';'; '=' and '.' stay inside a word, so
  // that "fieldList=Ti" and "books.res" complete as one.
  static char breaks[] = " \t\n;";
  rl_basic_word_break_characters = breaks;
  rl_completer_word_break_characters = breaks;
  using_history();
  stifle_history(1000);
  if (!historyFile_.empty()) read_history(historyFile_.c_str());
}

LineEditor::~LineEditor() {
  if (!historyFile_.empty()) saveHistory(historyFile_);
  gCompleter = nullptr;
  gPrintBackground = nullptr;
}

bool LineEditor::readLine(const std::string& prompt, std::string* line) {
  takeInterrupt();  // a Ctrl-C before the prompt showed belongs to nothing
  char* text = readline(prompt.c_str());
  if (takeInterrupt()) {
    // Ctrl-C: the line typed so far is dropped, and a new one begins.
    std::free(text);
    std::fputs("^C\n", stdout);
    std::fflush(stdout);
    line->clear();
    return true;
  }
  if (text == nullptr) return false;
  *line = text;
  std::free(text);
  if (line->find_first_not_of(" \t") != std::string::npos) add_history(line->c_str());
  return true;
}

bool LineEditor::editing() { return true; }

void LineEditor::notifyBackgroundOutput() { gBackgroundWaiting.store(true); }

#else  // no libedit: plain input, without history or completion

LineEditor::LineEditor(const std::string& historyFile, Completer, std::function<void()>)
    : historyFile_(historyFile) {}

LineEditor::~LineEditor() = default;

bool LineEditor::readLine(const std::string& prompt, std::string* line) {
  takeInterrupt();  // a Ctrl-C before the prompt showed belongs to nothing
  writeStandard(StandardStream::output, prompt);
  return readPlainLine(line);
}

bool LineEditor::editing() { return false; }

void LineEditor::notifyBackgroundOutput() {}

#endif

}  // namespace tabulo::shell
