// The shell's dot commands (.help, .use, ...); help_text.cc lists them.
#include "host/shell/shell.h"

#include <algorithm>

#include "host/shell/help_text.h"
#include "host/shell/shell_paths.h"
#include "host/utf8_text.h"

namespace tabulo::shell {

using host::toUtf8;
using host::Text;
using host::fromUtf8;

namespace {

const char16_t* const kProperties[] = {
    u"Plugin_Name",    u"Plugin_Version",  u"Plugin_Author",           u"Plugin_Description",
    u"Min_Varnel_Ver", u"Plugin_Commands", u"Plugin_Aliases",          u"Plugin_Window",
    u"Plugin_Commands_Pending",            u"Plugin_Messages_Pending",
};

}  // namespace

// Loads the alias only if it is not loaded yet. `alias_` changes last, so a refusal leaves the
// former alias current.
bool Shell::useAlias(const std::string& alias) {
  const Text name = fromUtf8(alias);
  if (!session_.isLoaded(name) && session_.loadAlias(name) != 0) {
    return fail("the plugin refused the alias " + alias);
  }
  alias_ = alias;
  return true;
}

bool Shell::showProperties() {
  size_t width = 0;
  // The width counts UTF-16 units while the padding below counts bytes; they agree because the
  // names are ASCII. The longest has 23, so values start after 25 columns.
  for (const char16_t* name : kProperties) width = std::max(width, Text(name).size());
  std::string out;
  for (const char16_t* name : kProperties) {
    // Declared inside the loop so that one property's value cannot carry over to the next.
    Text value;
    session_.property(name, &value);
    std::string label = toUtf8(name);
    label.resize(width, ' ');
    out += label + "  " + toUtf8(value) + "\n";
  }
  console_.out(out);
  return true;
}

// `words` must hold at least the command: words[0] is read unchecked, and `argc` would wrap around
// on an empty list. The command name is matched in lower case, its arguments as typed.
bool Shell::runMeta(const std::vector<Word>& words) {
  const std::string name = asciiLower(words[0].text);
  const size_t argc = words.size() - 1;
  auto arg = [&](size_t i) { return words[i].text; };
  // The flag is written only after the argument passes, so a refused one leaves the setting alone.
  // "ON" is refused, as the comparison is exact.
  auto onOff = [&](bool* flag) {
    if (argc != 1 || (arg(1) != "on" && arg(1) != "off")) return fail(name + " takes on or off");
    *flag = arg(1) == "on";
    return true;
  };

  if (name == ".help") {
    if (argc == 0) {
      console_.out(overviewHelp(session_.manifest(), alias_, settings_.width));
      return true;
    }
    std::string command = arg(1);
    if (!command.empty() && command[0] == '.') {
      const std::string help = metaCommandHelp(asciiLower(command), settings_.width);
      if (help.empty()) return fail("no shell command " + command + " (see .help)");
      console_.out(help);
      return true;
    }
    // An alias in front is dropped, so "t.browse" finds the help of "browse"; whether that alias
    // is loaded does not matter.
    if (const size_t dot = command.find('.'); dot != std::string::npos) {
      command = command.substr(dot + 1);
    }
    const host::CommandInfo* info = session_.manifest().command(fromUtf8(command));
    if (info == nullptr) return fail("no command " + arg(1) + " (see .help)");
    console_.out(commandHelp(session_.manifest(), *info, settings_.width));
    return true;
  }
  if (name == ".use") {
    if (argc != 1) return fail(".use takes an alias");
    return useAlias(arg(1));
  }
  if (name == ".load") {
    if (argc != 1) return fail(".load takes an alias");
    // Unlike .use, this calls loadAlias even for a loaded alias. The remembered state goes only
    // after success, so a refusal keeps what .show tells.
    if (session_.loadAlias(fromUtf8(arg(1))) != 0) {
      return fail("the plugin refused the alias " + arg(1));
    }
    state_.erase(host::canonicalName(fromUtf8(arg(1))));  // a fresh instance
    alias_ = arg(1);
    return true;
  }
  if (name == ".unload") {
    if (argc > 1) return fail(".unload takes one alias");
    const std::string alias = argc == 1 ? arg(1) : alias_;
    if (session_.unloadAlias(fromUtf8(alias)) != 0) return fail("no alias " + alias + " is loaded");
    state_.erase(host::canonicalName(fromUtf8(alias)));
    return true;
  }
  if (name == ".aliases") {
    // `alias_` holds the name as typed, so it is made canonical before it is compared with the
    // session's names.
    const Text current = host::canonicalName(fromUtf8(alias_));
    std::string out;
    for (const Text& alias : session_.aliases()) {
      out += (alias == current ? "* " : "  ") + toUtf8(alias) + "\n";
    }
    console_.out(out.empty() ? "(no aliases)\n" : out);
    return true;
  }
  if (name == ".async") return onOff(&async_);
  if (name == ".wait") return waitForPending();
  if (name == ".timer") return onOff(&timer_);
  if (name == ".echo") return onOff(&echo_);
  if (name == ".moniker") {
    if (argc == 0) {
      std::string out;
      for (const auto& [moniker, folder] : monikers_) out += moniker + "  " + folder + "\n";
      console_.out(out.empty() ? "(no monikers)\n" : out);
      return true;
    }
    if (argc != 2) return fail(".moniker takes a name and a folder");
    // Expanded before it is stored, so the session and the shell's own list hold the same folder;
    // pathCompletions relies on that list.
    const std::string folder = expandHome(arg(2));
    session_.setMoniker(fromUtf8(arg(1)), fromUtf8(folder));
    // Removing the old entry first keeps one folder for each name; a moniker set again moves to
    // the end of the listing.
    monikers_.erase(std::remove_if(monikers_.begin(), monikers_.end(),
                                   [&](const auto& m) { return m.first == arg(1); }),
                    monikers_.end());
    monikers_.emplace_back(arg(1), folder);
    return true;
  }
  if (name == ".properties") return showProperties();
  if (name == ".show") {
    if (argc != 0) return fail(".show takes nothing");
    return showState();
  }
  if (name == ".quit" || name == ".exit") {
    // Quitting counts as success here; the flag, not the return value, carries the request to
    // stop.
    quit_ = true;
    return true;
  }
  return fail("unknown shell command " + words[0].text + " (see .help)");
}

}  // namespace tabulo::shell
