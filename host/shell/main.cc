// tabulo-shell: try the plugin from a terminal, script it, and replay
// scenario files through its real boundary.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/module_width.h"
#include "host/session.h"
#include "host/shell/console.h"
#include "host/shell/help_text.h"
#include "host/shell/scenario.h"
#include "host/shell/script_text.h"
#include "host/shell/shell.h"
#include "host/shell/shell_paths.h"
#include "host/shell/terminal.h"
#include "host/utf8_text.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using tabulo::host::Session;
using tabulo::shell::Console;
using tabulo::shell::Shell;
using tabulo::shell::StandardStream;

constexpr const char* kUsage =
    "usage: tabulo-shell [OPTIONS] [TABLE]\n"
    "\n"
    "Starts a session with the Tabulo plugin. With TABLE, the table file is loaded\n"
    "into the alias t first. Without -c or -f, statements come from the terminal\n"
    "(with line editing) or from standard input.\n"
    "\n"
    "  --module PATH    the plugin module (default: " TABULO_MODULE_FILE_NAME
    " next to this program)\n"
    "  -c STATEMENTS    run these statements (separated by ';'), then leave\n"
    "  -f FILE          run the statements in FILE, one per line, then leave\n"
    "  --raw            print rows as the plugin returns them, also on a terminal\n"
    "  --bail           stop at the first failure, with exit status 1\n"
    "  --check FILE...  replay scenario files; prints 'N passed, N failed'\n"
    "  --reference      print the Markdown command reference\n"
    "  --help           this text\n"
    "  --version        the shell's version and the plugin's\n"
    "\n"
    "Type .help in a session for the commands.\n";

// What the command line asked for. When several modes are given, runShell takes check first, then
// reference, then version; only after those do the table and the scripts count.
struct Options {
  std::string module;
  std::string table;
  std::vector<std::pair<char, std::string>> scripts;  // ('c', text) or ('f', path)
  std::vector<std::string> checks;
  bool check = false;
  bool raw = false;
  bool bail = false;
  bool reference = false;
  bool version = false;
};

// The folder of this program, for the module that is built beside it.
fs::path programFolder(const std::string& argv0) {
  // The error_code overload does not throw: where /proc/self/exe cannot be read, `error` is set
  // and argv[0] serves instead.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  return fs::absolute(tabulo::shell::pathFromUtf8(argv0), error).parent_path();
}

// A module path as the host library opens it: in the platform's narrow
// charset (the shell's own text is UTF-8).
std::string platformPath(const std::string& utf8) {
  return tabulo::host::narrow(tabulo::host::fromUtf8(utf8));
}

// Every argument is UTF-8 text (main converts on Windows).
bool parseOptions(const std::vector<std::string>& argv, Options* options, std::string* error) {
  const int argc = static_cast<int>(argv.size());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the value of this option and moves `i` past it, whatever it looks
    // like: in `-c --raw` the text "--raw" is the statement and the option is not set.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--module") {
      if (!value(&options->module)) return false;
    } else if (arg == "-c" || arg == "-f") {
      if (!value(&text)) return false;
      // arg[1] is the letter after the dash, 'c' or 'f'. Both kinds share one list, so `-c A -f B
      // -c C` runs in just that order.
      options->scripts.emplace_back(arg[1], text);
    } else if (arg == "--raw") {
      options->raw = true;
    } else if (arg == "--bail") {
      options->bail = true;
    } else if (arg == "--reference") {
      options->reference = true;
    } else if (arg == "--check") {
      options->check = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      // Leaves at once, before a module is looked for. Arguments are read left to right, so a bad
      // option standing before --help is still reported as an error.
      std::exit(0);
    } else if (arg == "--version") {
      options->version = true;
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option " + arg;
      return false;
    } else if (options->check) {
      // Once --check was seen, each argument that is not an option is a scenario file. Options may
      // still stand between them: `--check a --raw b` gives the files a and b.
      options->checks.push_back(arg);
    } else if (options->table.empty()) {
      options->table = arg;
    } else {
      *error = "more than one TABLE: " + arg;
      return false;
    }
  }
  // Can only be judged after the loop, since the files may come anywhere after --check.
  if (options->check && options->checks.empty()) {
    *error = "--check needs scenario files";
    return false;
  }
  return true;
}

std::string propertyText(Session& session, const char16_t* name) {
  tabulo::host::Text value;
  // The result of the call is not looked at; if nothing is written to `value`, the text is empty.
  session.property(name, &value);
  return tabulo::host::toUtf8(value);
}

int printReference(Session& session) {
  tabulo::shell::PluginFacts facts{propertyText(session, u"Plugin_Name"),
                                   propertyText(session, u"Plugin_Version"),
                                   propertyText(session, u"Plugin_Author"),
                                   propertyText(session, u"Plugin_Description")};
  Console console;
  console.out(tabulo::shell::referenceMarkdown(session.manifest(), facts));
  return 0;
}

// Runs one script; false when the shell was told to stop. A file is read
// whole, as the editor that saved it wrote it (script_text.h).
bool runScript(Shell& shell, char kind, const std::string& source) {
  if (kind == 'c') return shell.runLine(source);
  // Binary mode keeps the bytes as they are on disk, since text mode on Windows would change line
  // ends before decodeScript sees them.
  std::ifstream bytes(tabulo::shell::pathFromUtf8(source), std::ios::binary);
  std::stringstream whole;
  whole << bytes.rdbuf();
  // The whole text is decoded before it is cut into lines, so getline looks for line ends in
  // decoded text and not in raw bytes.
  std::istringstream file(tabulo::shell::decodeScript(whole.str()));
  std::string line;
  int number = 0;
  bool goOn = true;
  while (goOn && std::getline(file, line)) {
    // getline removes only the '\n'; a file with CRLF line ends would leave a '\r' at the end of
    // the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Counted from 1 and for blank lines too, so the number matches what an editor shows.
    shell.setSource(source, ++number);
    goOn = shell.runLine(line);
  }
  // Clears the source, so that what runs after this file is not reported under its name and last
  // line.
  shell.setSource(std::string(), 0);
  return goOn;
}

std::string historyFile() {
  // The account's own home, never HOME: under `sudo -E` or `su` HOME may
  // name another account's folder.
  const std::string home = tabulo::platform::accountHomeFolder();
  // A home of "/" gives "/.tabulo_history", without a doubled slash. An unknown home gives an
  // empty name, with which the editor neither reads nor saves a history.
  return home.empty() ? std::string() : home + (home.back() == '/' ? "" : "/") + ".tabulo_history";
}

// Prompts and runs lines until input ends or runLine returns false. The handler for Ctrl-C is set
// before the first prompt, and finish() comes after the editor is gone.
int runInteractive(Shell& shell, Console& console) {
  tabulo::shell::catchInterrupts();
  {
    // The history is saved when the editor goes, before anything may wait.
    tabulo::shell::LineEditor editor(
        tabulo::shell::LineEditor::editing() ? historyFile() : std::string(),
        [&](const std::string& before, const std::string& word) {
          // The shell supplies the words it knows and says through `fileNames` whether files fit
          // here as well; only then is the file system asked.
          tabulo::shell::Completions found = shell.complete(before, word);
          if (found.fileNames) {
            for (std::string& name : tabulo::shell::fileNamesStartingWith(word)) {
              found.words.push_back(std::move(name));
            }
          }
          return found;
        },
        [&] { shell.printArrivedEvents(); });
    std::string line;
    for (;;) {
      // The typing mark is set just around readLine, so the shell can tell a waiting prompt from a
      // running statement. It is taken back before the result is tested, so it is also down when
      // the loop ends.
      shell.setTyping(true);
      const bool read = editor.readLine(shell.prompt(), &line);
      shell.setTyping(false);
      if (!read) break;
      shell.printArrivedEvents();  // any that came as the line ended
      if (!shell.runLine(line)) break;
    }
  }
  // When input ended without a quit statement, the cursor still stands behind the prompt; the line
  // break gives the terminal's next prompt a line of its own.
  if (!shell.quitRequested()) console.out("\n");
  shell.finish();
  return 0;
}

}  // namespace

// Runs the program and returns its exit status. 2 means it could not start or read what it was
// given: bad options, no usable module, a table that does not load, an unreadable script. 1 stands
// for failed scenarios, for failures under --bail and for lost return codes. The rest is 0.
int runShell(const std::vector<std::string>& argv) {
  Options options;
  std::string error;
  if (!parseOptions(argv, &options, &error)) {
    std::fprintf(stderr, "tabulo-shell: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.module.empty()) {
    // Next to the program in a build tree; in lib/tabulo/ of an installed one.
    const fs::path folder = programFolder(argv[0]);
    const fs::path beside = folder / TABULO_MODULE_FILE_NAME;
    // For a program in /opt/x/bin this is /opt/x/lib/tabulo/ plus the module name. It is taken
    // only if it exists and `beside` does not; with neither there, `beside` stays and is the path
    // the error names.
    const fs::path installed = folder.parent_path() / "lib" / "tabulo" / TABULO_MODULE_FILE_NAME;
    options.module = tabulo::shell::utf8FromPath(
        !fs::exists(beside) && fs::exists(installed) ? installed : beside);
  }
  // Scenario runs change the current directory; the module stays found.
  options.module = tabulo::shell::utf8FromPath(fs::absolute(tabulo::shell::pathFromUtf8(options.module)));
  // Two spellings of one path are kept from here on: options.module in UTF-8 for messages and file
  // checks, modulePath in the narrow charset for opening the module.
  const std::string modulePath = platformPath(options.module);

  Console console;
  if (options.check) {
    // Scenario runs are given the path and not a session, so this comes before one is opened here.
    // Any result but 0 becomes exit status 1.
    return tabulo::shell::runScenarios(options.checks, modulePath, console) == 0 ? 0 : 1;
  }

  // Declared outside the block that holds the Shell, which works on a reference to it; the session
  // must go last.
  Session session;
  // Asked before opening, so that a missing file gets advice on where to put it rather than the
  // error of a failed open.
  if (!fs::exists(tabulo::shell::pathFromUtf8(options.module))) {
    console.err("tabulo-shell: no plugin module at " + options.module + "; put " +
                TABULO_MODULE_FILE_NAME + " beside tabulo-shell, or name it with --module PATH\n");
    return 2;
  }
  if (!session.open(modulePath, &error)) {
    // The error text is in the narrow charset, so it is widened first and then written as UTF-8
    // like other output.
    console.err("tabulo-shell: " + tabulo::host::toUtf8(tabulo::host::widen(error)) + "\n");
    const int moduleWidth = tabulo::host::windowsModuleWidth(modulePath);
    // A width of 0 gives nothing to compare, so no advice follows. A 64-bit shell with a 32-bit
    // module has own = "win64" and other = "win32", and the user may change either side.
    if (moduleWidth != 0 && moduleWidth != tabulo::host::kProgramWidth) {
      const std::string own = tabulo::host::kProgramWidth == 32 ? "win32" : "win64";
      const std::string other = moduleWidth == 32 ? "win32" : "win64";
      console.err("tabulo-shell: take the Tabulo.dll of the -" + own +
                  " zip for this shell, or run the tabulo-shell.exe of the -" + other +
                  " zip with this DLL\n");
    }
    return 2;
  }
  // Comes after open because the reference is written from the manifest and properties of the
  // loaded plugin.
  if (options.reference) return printReference(session);
  std::string unknownCharset;
  const std::string charset = tabulo::shell::tableCharset(&unknownCharset);
  if (options.version) {
    console.out("tabulo-shell " TABULO_VERSION "\n" + propertyText(session, u"Plugin_Name") + " " +
                propertyText(session, u"Plugin_Version") + " (" + options.module + ")\n" +
                "table files without a mark: " + charset + "\n");
    return 0;
  }
  if (!unknownCharset.empty()) {
    console.err("tabulo-shell: TABULO_CODEPAGE=" + unknownCharset +
                " is not a charset this system knows that keeps ASCII as single bytes and no "
                "control or path byte inside a character; the plugin reads table files as UTF-8\n");
  }
  if (!session.hasEventWindow()) {
    std::string refused = session.eventWindowProblem();
    if (!refused.empty()) {
      // Indents the lines after the first. The step of 3 passes the inserted break and two blanks;
      // from the same place, find would meet the same '\n' forever. In "a\nb" the break is at 1
      // and the search goes on at 4, the 'b'.
      for (size_t at = 0; (at = refused.find('\n', at)) != std::string::npos; at += 3) {
        refused.replace(at, 1, "\n  ");
      }
      refused = "; every place for it was refused:\n  " + refused;
    }
#if defined(_WIN32)
    console.err("tabulo-shell: no window for events, so asynchronous calls cannot report" +
                (refused.empty() ? std::string() : ": " + session.eventWindowProblem()) +
                "\n  Synchronous calls still work.\n");
#else
    console.err("tabulo-shell: no window for events (see docs/posix-windows.md); "
                "asynchronous calls cannot report" + refused + "\n");
#endif
  }

  // A script on the command line makes the run non-interactive even at a terminal.
  const bool interactive = options.scripts.empty() && tabulo::shell::isTerminal(StandardStream::input);
  tabulo::shell::ShellSettings settings;
  // Each stream is judged by itself: with output sent to a file and errors still on the terminal,
  // rows come out raw while progress is shown.
  settings.tables = !options.raw && tabulo::shell::isTerminal(StandardStream::output);
  settings.progress = tabulo::shell::isTerminal(StandardStream::error);
  settings.interactive = interactive;
  settings.bail = options.bail;
  settings.width = tabulo::shell::terminalWidth();

  int status = 0;
  {
    Shell shell(session, console, settings);
    if (interactive) {
      console.err("tabulo-shell: " + propertyText(session, u"Plugin_Name") + " " +
                  propertyText(session, u"Plugin_Version") + ", table files in " + charset +
                  ". Type .help for help, .quit to leave.\n");
    }
    bool goOn = true;
    // The table is opened before any statement runs. If that fails, no input is read and the
    // status is 2, with or without --bail.
    if (!options.table.empty() && !shell.openTable(options.table)) {
      // The session was asked to start with this table: it cannot.
      goOn = false;
      status = 2;
    }
    if (goOn && interactive) {
      status = runInteractive(shell, console);
    } else if (goOn && !options.scripts.empty()) {
      for (const auto& [kind, source] : options.scripts) {
        // Opened here only to see whether it can be read, since runScript would take an unreadable
        // file for an empty one. The test waits for the script's turn, so an earlier script may
        // have written the file.
        if (kind == 'f' && !std::ifstream(tabulo::shell::pathFromUtf8(source))) {
          console.err("tabulo-shell: cannot read " + source + "\n");
          status = 2;
          break;
        }
        if (!runScript(shell, kind, source)) break;
      }
    } else if (goOn) {
      std::string line;
      int number = 0;
      // readPlainLine removes the '\r' itself, so this loop does not repeat that step of
      // runScript.
      while (tabulo::shell::readPlainLine(&line)) {
        shell.setSource("stdin", ++number);
        if (!shell.runLine(line)) break;
      }
      shell.setSource(std::string(), 0);
    }
    // runInteractive has its own call to finish, made once the editor is gone.
    if (!interactive) shell.finish();
    // Without --bail, failed statements leave the status at 0. The test for 0 keeps a 2 that was
    // set above.
    if (status == 0 && options.bail && shell.failures() > 0) status = 1;
    // A call whose code never came back may have failed unseen.
    if (status == 0 && shell.lostReturnCodes() > 0) status = 1;
  }
  return status;
}

// The arguments as UTF-8: on Windows from the wide command line, so that no
// character of them passes through the ANSI code page.
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view wide(argv[i]);
    // wchar_t has 16 bits on Windows, so the units can be copied one for one into Text; surrogate
    // pairs stay together.
    arguments.push_back(tabulo::host::toUtf8(tabulo::host::Text(wide.begin(), wide.end())));
  }
  return runShell(arguments);
}
#else
int main(int argc, char** argv) { return runShell(std::vector<std::string>(argv, argv + argc)); }
#endif
