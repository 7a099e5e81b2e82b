// Tab completion: what the line editor offers for the word under the cursor.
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

// The size check keeps the slice as long in bytes as the prefix. An empty prefix matches every
// text, so an empty word lets every candidate through.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  return host::equalsNoCase(fromUtf8(text.substr(0, prefix.size())), fromUtf8(prefix));
}

// Parameters whose values are field names: one, or a comma-separated list.
bool takesFieldNames(const host::ParameterInfo& p) {
  return host::equalsNoCase(p.name, u"fieldName") || host::equalsNoCase(p.name, u"fieldList");
}

}  // namespace

// The words before the cursor decide what is offered: with none, commands and aliases; after a dot
// command, its argument; after a request's command, parameter names and values. `before` must not
// contain `word` itself.
Completions Shell::complete(const std::string& before, const std::string& word) {
  Completions result;
  // A candidate has to be the whole word as it would read completed, including an alias or NAME=
  // already typed, because it is compared with all of `word`.
  auto offer = [&](const std::string& candidate) {
    if (startsWithNoCase(candidate, word)) result.words.push_back(candidate);
  };
  const host::Manifest& manifest = session_.manifest();
  std::vector<Word> words;
  std::string error;
  // Only the current statement counts.
  const size_t semicolon = before.rfind(';');
  // Neither the return value nor the error is looked at, so completion goes on with whatever words
  // came out.
  splitWords(semicolon == std::string::npos ? before : before.substr(semicolon + 1), &words,
             &error);

  if (words.empty()) {
    if (!word.empty() && word[0] == '.') {
      for (const MetaCommandHelp* m = metaCommands(); m->usage != nullptr; ++m) {
        const std::string usage = m->usage;
        // Without a space find gives npos, and substr then keeps the whole usage.
        offer(usage.substr(0, usage.find(' ')));
      }
      offer(".exit");
      return result;
    }
    const size_t dot = word.find('.');
    // The alias typed stays in front of each command: "t.rowc" gives the prefix "t." and so the
    // candidate "t.rowCount".
    const std::string prefix = dot == std::string::npos ? std::string() : word.substr(0, dot + 1);
    for (const host::CommandInfo& c : manifest.commands()) offer(prefix + toUtf8(c.name));
    if (dot == std::string::npos) {
      for (const Text& alias : session_.aliases()) offer(asciiLower(toUtf8(alias)) + ".");
    }
    return result;
  }

  const std::string first = asciiLower(words[0].text);
  // A first word that is empty is harmless here, since index 0 of an empty string reads as '\0'.
  if (first[0] == '.') {
    // Two words before the cursor are the command and the moniker's name, so the folder comes
    // next. This has to be set before the return below, which ends completion for later arguments.
    result.fileNames = first == ".moniker" && words.size() == 2;
    if (words.size() > 1) return result;
    if (first == ".help") {
      for (const host::CommandInfo& c : manifest.commands()) offer(toUtf8(c.name));
    } else if (first == ".use" || first == ".unload" || first == ".load") {
      for (const Text& alias : session_.aliases()) offer(asciiLower(toUtf8(alias)));
    } else if (first == ".async" || first == ".timer" || first == ".echo") {
      offer("on");
      offer("off");
    }
    return result;
  }

  const std::string head = words[0].text;
  const size_t dot = head.find('.');
  const host::CommandInfo* command =
      manifest.command(fromUtf8(dot == std::string::npos ? head : head.substr(dot + 1)));
  if (command == nullptr) return result;
  // The field names of the alias the request goes to; `start` is the part
  // of the word before the name being completed (NAME=, earlier list items).
  auto offerFields = [&](const std::string& start) {
    // The names come from running the plugin's fields command, so completing a field makes a
    // synchronous call.
    const Text alias = fromUtf8(dot == std::string::npos ? alias_ : head.substr(0, dot));
    for (const Text& field : host::splitText(syncOutput(alias, u"fields"), u'\t')) {
      if (!field.empty()) offer(start + toUtf8(field));
    }
  };
  // Gives the index where the last list item starts, but not before `from`. For
  // "fieldList=Title,p" with `from` 10 the comma is at 15, so the result is 16 and
  // "fieldList=Title," is kept.
  auto listStart = [](const std::string& text, size_t from) {
    const size_t comma = text.rfind(',');
    return comma == std::string::npos || comma < from ? from : comma + 1;
  };
  if (const size_t equals = word.find('='); equals != std::string::npos) {
    const host::ParameterInfo* p = command->parameter(fromUtf8(word.substr(0, equals)));
    if (p != nullptr && p->filespec) {
      const std::string name = word.substr(0, equals + 1);
      for (const std::string& path : pathCompletions(word.substr(equals + 1)).words) offer(name + path);
      return result;
    }
    if (p != nullptr) {
      for (const Text& v : p->allowedValues) offer(word.substr(0, equals + 1) + toUtf8(v));
      if (takesFieldNames(*p)) offerFields(word.substr(0, listStart(word, equals + 1)));
    }
    return result;
  }
  // Inputs not named yet; the next plain value goes to the first of them.
  std::vector<const host::ParameterInfo*> open;
  size_t plainValues = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    if (!words[i].named) ++plainValues;
  }
  // `open` keeps the manifest's order, which is the order plain values are given in. Outputs are
  // offered by name but take no plain value, so they stay out of it.
  for (const host::ParameterInfo& p : command->parameters) {
    const bool named = std::any_of(words.begin() + 1, words.end(), [&](const Word& w) {
      return w.named && host::equalsNoCase(fromUtf8(w.name), p.name);
    });
    if (named) continue;
    offer(toUtf8(p.name) + "=");
    if (!p.output) open.push_back(&p);
  }
  // After "addPattern Title x " two plain values are given, so open[2] is next and its allowed
  // values join the names.
  if (plainValues < open.size()) {
    const host::ParameterInfo* next = open[plainValues];
    for (const Text& v : next->allowedValues) offer(toUtf8(v));
    if (next->filespec) {  // a path: monikers and file names, not parameter names
      result = pathCompletions(word);
    } else if (takesFieldNames(*next)) {  // field names, not parameter names
      result.words.clear();
      offerFields(word.substr(0, listStart(word, 0)));
    }
  }
  return result;
}

// A word that goes on past a moniker is completed from that folder alone, even when nothing
// matches there; `fileNames` then stays false.
Completions Shell::pathCompletions(const std::string& word) const {
  Completions result;
  for (const auto& [moniker, folder] : monikers_) {
    // The word must be longer than the moniker; one that equals it falls to the second loop, which
    // adds the '/'.
    if (word.size() > moniker.size() && word.compare(0, moniker.size(), moniker) == 0) {
      // Inside a moniker's folder: its files, written with the moniker.
      for (const std::string& name : fileNamesStartingWith(folder + word.substr(moniker.size()))) {
        // The names come back beginning with the folder text passed in, so its length can be cut
        // off. With the folder "/data", "/data/shell.tsv" loses 5 bytes and becomes
        // "%tables%/shell.tsv".
        result.words.push_back(moniker + name.substr(folder.size()));
      }
      return result;
    }
  }
  for (const auto& [moniker, folder] : monikers_) {
    if (moniker.compare(0, word.size(), word) == 0) result.words.push_back(moniker + "/");
  }
  result.fileNames = true;
  return result;
}

}  // namespace tabulo::shell
