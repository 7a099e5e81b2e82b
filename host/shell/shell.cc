/*
 * Runs statements typed at a prompt or read from a script and prints what the session answers.
 * runLine splits a line into statements, and runStatement sends each to a meta command or to
 * runRequest, which either waits for the answer or starts an asynchronous call whose results
 * arrive later as events. Events may be printed from a listener, so printed_ and returnTargets_
 * are guarded by eventsMutex_. Failures are counted in failures_, and per-alias state is kept from
 * the requests sent. Call finish() before the end, so that pending calls are collected and
 * interrupted ones joined.
 */
#include "host/shell/shell.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <fstream>

#include "host/shell/shell_paths.h"
#include "host/shell/table_view.h"
#include "host/shell/working_indicator.h"
#include "host/utf8_text.h"

namespace tabulo::shell {

using host::toUtf8;
using host::Text;
using host::fromUtf8;

namespace {

// The module's message for error 3 speaks of patterns' match types; a range
// takes these.
constexpr const char* kRangeMatchTypes = "the matchType of a range is TXTRange or NUMRange";

// How long .wait waits for one asynchronous call's return code.
constexpr auto kEventWait = std::chrono::seconds(30);
// How long an interactive asynchronous call is given to report before the
// prompt comes back, so that quick calls print tidily.
constexpr auto kPromptGrace = std::chrono::milliseconds(250);

// "target: value", or "target:" and the value's lines indented below it.
std::string labelled(const std::string& target, const std::string& value) {
  if (value.empty()) return target + ":\n";
  if (value.find('\n') == std::string::npos) return target + ": " + value + "\n";
  std::string out = target + ":\n";
  size_t from = 0;
  for (;;) {
    // On the last line end is npos and substr stops at the end of the text. "a\nb" under t prints
    // "t:", "  a" and "  b".
    const size_t end = value.find('\n', from);
    out += "  " + value.substr(from, end - from) + "\n";
    if (end == std::string::npos) return out;
    from = end + 1;
  }
}

// The value a request gives for a parameter, or the parameter's default.
Text parameterValue(const ParsedRequest& parsed, const char16_t* name) {
  // No early exit: when a name is given twice the last value wins, so fieldList=a fieldList=b
  // yields b. A value given as empty stays empty and does not fall back to the default.
  Text value;
  bool given = false;
  for (const auto& [n, v] : parsed.request.parameters) {
    if (host::equalsNoCase(host::canonicalName(n), name)) {
      value = v;
      given = true;
    }
  }
  if (!given && parsed.command != nullptr) {
    if (const host::ParameterInfo* p = parsed.command->parameter(name)) value = p->defaultValue;
  }
  return value;
}

}  // namespace

// The alias is loaded before the listener is set. Only an interactive shell listens; otherwise
// events wait until waitForPending prints them.
Shell::Shell(host::Session& session, Console& console, ShellSettings settings)
    : session_(session), console_(console), settings_(settings) {
  if (!session_.isLoaded(fromUtf8(alias_))) session_.loadAlias(fromUtf8(alias_));
  if (settings_.interactive) {
    session_.events().setListener([this] {
      // While a line is being edited, printing here would break into it, so the editor is told
      // instead.
      if (typing_.load() && LineEditor::editing()) {
        LineEditor::notifyBackgroundOutput();
      } else {
        printEvents();
      }
    });
  }
}

// Interrupted calls use this object and its session, so their threads are joined first. The
// listener captures this too and must not outlive it.
Shell::~Shell() {
  joinAbandonedCalls();
  session_.events().setListener(nullptr);
}

std::string Shell::prompt() const {
  const std::string name = alias_.empty() ? std::string("tabulo") : alias_;
  const std::vector<Text> loaded = session_.aliases();
  // The comparison is exact, so the shell's alias is put in canonical form first; the prompt
  // itself shows it as typed.
  const bool isLoaded = std::find(loaded.begin(), loaded.end(), host::canonicalName(fromUtf8(alias_))) !=
                        loaded.end();
  return name + (isLoaded ? "> " : " (unloaded)> ");
}

std::string Shell::errorPlace() const {
  return sourceFile_.empty() ? std::string() : sourceFile_ + ":" + std::to_string(sourceLine_) + ": ";
}

// False tells the caller to stop reading: the shell was asked to quit, or a statement failed with
// bail set. Blank lines and comments return true.
bool Shell::runLine(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return true;
  for (const std::string& statement : splitStatements(line)) {
    // The narration of a script (.print, .echo) is not echoed itself.
    const std::string head = asciiLower(statement.substr(0, statement.find_first_of(" \t")));
    if (echo_ && head != ".print" && head != ".echo") console_.out(prompt() + statement + "\n");
    // The counter is compared, not runStatement's result, so failures counted while events are
    // printed stop a bailing script as well.
    const int before = failures_.load();
    // Kept for error messages and for the criteria list, both of which quote the statement as
    // written.
    statement_ = statement;
    runStatement(statement);
    if (quit_) return false;
    if (settings_.bail && failures_.load() > before) return false;
  }
  return true;
}

bool Shell::runStatement(const std::string& statement) {
  // .print takes its text as it stands, quotes and all.
  const std::string head = asciiLower(statement.substr(0, statement.find_first_of(" \t")));
  if (head == ".print") {
    // The search starts behind the command word. With nothing after it, .print writes an empty
    // line.
    const size_t text = statement.find_first_not_of(" \t", head.size());
    console_.out((text == std::string::npos ? std::string() : statement.substr(text)) + "\n");
    return true;
  }
  std::vector<Word> words;
  std::string error;
  if (!splitWords(statement, &words, &error)) return fail(error);
  if (words.empty()) return true;
  // A quoted word or a NAME=VALUE word is never a meta command, even if it begins with a dot.
  if (!words[0].quoted && !words[0].named && words[0].text[0] == '.') {
    return runMeta(words);
  }
  return runRequest(words);
}

// Always returns false, so callers can report and leave in one line. It also counts the failure,
// which printError does not: callers of that add to failures_ themselves.
bool Shell::fail(const std::string& message) {
  console_.err(errorPlace() + "error: " + message +
               (sourceFile_.empty() ? std::string() : " (in: " + statement_ + ")") + "\n");
  ++failures_;
  return false;
}

void Shell::printError(int32_t code) {
  const Text message = session_.errorMessage(code);
  console_.err(errorPlace() + "error " + std::to_string(code) +
               (message.empty() ? "" : ": " + toUtf8(message)) +
               (sourceFile_.empty() ? std::string() : " (in: " + statement_ + ")") + "\n");
}

void Shell::printElapsed(double milliseconds) {
  char text[64];
  // Goes to the error stream, so timing does not mix with results piped from the output stream.
  std::snprintf(text, sizeof(text), "time: %.2f ms\n", milliseconds);
  console_.err(text);
}

// ---- Requests -------------------------------------------------------------

bool Shell::runRequest(const std::vector<Word>& words) {
  ParsedRequest parsed;
  std::string error;
  if (!parseRequest(words, session_.manifest(), fromUtf8(alias_), &parsed, &error)) {
    return fail(error);
  }
  // Warnings do not stop the request or count as failures; the values are sent as typed.
  for (const std::string& warning : parsed.warnings) console_.err(errorPlace() + "warning: " + warning + "\n");
  // "~/" in a file path is the home folder, as in a POSIX shell.
  for (auto& [name, value] : parsed.request.parameters) {
    const host::ParameterInfo* p = parsed.command != nullptr ? parsed.command->parameter(name) : nullptr;
    // Replaced in the request itself, so remember() and unreadableReason() later see the expanded
    // path as well. Commands the manifest does not know have no parameter data and are left alone.
    if (p != nullptr && p->filespec) value = fromUtf8(expandHome(toUtf8(value)));
  }
  return async_ ? runAsynchronous(parsed) : runSynchronous(parsed);
}

// Outputs are printed before the code is looked at, so a failed command still shows what it
// delivered. State is remembered only on code 0.
bool Shell::runSynchronous(ParsedRequest& parsed) {
  // Outputs the statement left out need targets before the call; asynchronous calls add a suffix
  // here to tell calls apart.
  session_.routeOutputs(&parsed.request, u"");
  WorkingIndicator indicator(console_, settings_.progress);
  indicator.start(toUtf8(parsed.request.command));
  const auto begin = std::chrono::steady_clock::now();
  host::CallResult result;
  const bool answered = callInterruptibly(parsed.request, &result);
  // Taken before anything is printed, so the time covers the call and not the terminal.
  const auto end = std::chrono::steady_clock::now();
  indicator.stop();
  // Nothing is remembered and no outputs are read, because result was never filled.
  if (!answered) {
    console_.err("^C: stopped waiting; " + toUtf8(parsed.request.command) +
                 " goes on in the plugin, and its result is dropped\n");
    ++failures_;
    return false;
  }
  printOutputs(parsed, result);
  const bool isLoad =
      parsed.command != nullptr && host::equalsNoCase(parsed.command->name, u"load");
  if (result.code != 0) {
    printError(result.code);
    // Code 5 from load gets a reason worked out on this side, and the shell's record of the table
    // and its criteria is cleared.
    if (result.code == 5 && isLoad) {
      console_.err("  " + unreadableReason(parsed) + "\n");
      forgetTable(parsed.request.alias);
    }
    if (result.code == 3 && parsed.command != nullptr &&
        host::equalsNoCase(parsed.command->name, u"addRange")) {
      console_.err(std::string("  ") + kRangeMatchTypes + "\n");
    }
    ++failures_;
  } else {
    remember(parsed);
    if (settings_.tables && isLoad) describeTable(parsed.request.alias);  // say what came in
  }
  if (timer_) printElapsed(std::chrono::duration<double, std::milli>(end - begin).count());
  return result.code == 0;
}

bool Shell::runAsynchronous(ParsedRequest& parsed) {
  // The suffix keeps concurrent calls apart: the first call gets "#1" on its routed outputs and
  // reports its code under "rc#1".
  Text suffix = u"#";
  suffix += host::decimal(static_cast<int64_t>(++asyncCalls_));
  // A target the statement gave is kept, even an empty one from a bare @. Such a call reports no
  // code, so nothing waits for it later.
  if (!parsed.returnTargetGiven) parsed.request.returnTarget = u"rc" + suffix;
  session_.routeOutputs(&parsed.request, suffix);
  if (!parsed.request.returnTarget.empty()) {
    // Registered before the call starts: its code could arrive at once on another thread, and
    // printEvents would then take it for an ordinary output.
    std::lock_guard<std::mutex> lock(eventsMutex_);
    returnTargets_.insert(parsed.request.returnTarget);
  }
  const host::PendingCall call = session_.start(parsed.request);
  // The call never started, so it is not added to pending_ and .wait does not look for its code.
  if (call.dispatchCode != 0) {
    printError(call.dispatchCode);
    ++failures_;
    return false;
  }
  remember(parsed);  // as sent: its code comes later, as an event
  pending_.push_back(call);
  if (settings_.interactive && !call.returnTarget.empty()) {
    // The result is ignored: a slower call stays pending and reports later.
    session_.events().waitFor(call.returnTarget, call.firstEvent, kPromptGrace);
  }
  return true;
}

// Waits for the calls in turn, up to 30 seconds each. A missing code is a failure, but the
// remaining calls are still waited for.
bool Shell::waitForPending() {
  bool ok = true;
  WorkingIndicator indicator(console_, settings_.progress);
  indicator.start(".wait");
  for (const host::PendingCall& call : pending_) {
    if (call.returnTarget.empty()) continue;
    // Without a window nothing can arrive: no point in waiting.
    const auto limit = session_.hasEventWindow() ? kEventWait : std::chrono::seconds(0);
    if (!session_.events().waitFor(call.returnTarget, call.firstEvent, limit)) {
      ++lostReturnCodes_;
      ok = fail("no return code arrived under " + toUtf8(call.returnTarget));
    }
  }
  indicator.stop();
  // Cleared even when codes were missing, so a later .wait does not wait for them again.
  pending_.clear();
  printEvents();
  std::lock_guard<std::mutex> lock(eventsMutex_);
  // Deliveries up to printed_ have been shown and can be dropped. The lock is taken only after
  // printEvents(), which takes it itself.
  session_.events().forget(printed_);
  return ok;
}

void Shell::finish() {
  // Events may remain although no call is pending, so both are checked.
  if (!pending_.empty() || session_.events().end() > printed_) waitForPending();
  joinAbandonedCalls();
}

// Returns false only when Ctrl-C ended the waiting; *result is then untouched. Without a prompt
// the call runs on this thread and cannot be interrupted.
bool Shell::callInterruptibly(const host::Request& request, host::CallResult* result) {
  if (!settings_.interactive) {
    *result = session_.call(request);
    return true;
  }
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    host::CallResult result;
  };
  // Shared ownership, because an abandoned thread goes on after this function has returned and its
  // locals are gone. The request is copied into the thread for the same reason.
  auto shared = std::make_shared<Shared>();
  auto running = std::make_shared<std::atomic<bool>>(true);
  std::thread call([this, shared, running, request] {
    // Called without the lock, so the waiting side can keep checking for an interrupt.
    host::CallResult answer = session_.call(request);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(answer);
    shared->finished = true;
    running->store(false);
    shared->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  while (!shared->finished) {
    // Wakes at least about every 50 ms to look for Ctrl-C. A spurious wake-up is harmless, since
    // finished is tested again.
    shared->done.wait_for(lock, std::chrono::milliseconds(50));
    // finished is tested first, so an answer that arrived together with Ctrl-C is still used.
    if (!shared->finished && takeInterrupt()) {
      lock.unlock();
      // The thread is moved, not detached: destroying a joinable std::thread would end the
      // program, and it must be joined while the session lives.
      abandoned_.push_back(AbandonedCall{std::move(call), running});
      return false;
    }
  }
  *result = std::move(shared->result);
  lock.unlock();
  call.join();
  return true;
}

void Shell::joinAbandonedCalls() {
  // Counted before joining, so the notice appears only if there is something to wait for. Threads
  // already done are joined silently.
  const size_t running = static_cast<size_t>(std::count_if(
      abandoned_.begin(), abandoned_.end(), [](const AbandonedCall& c) { return c.running->load(); }));
  if (running > 0) {
    console_.err("waiting for " + std::to_string(running) +
                 " interrupted request(s) still running in the plugin\n");
  }
  for (AbandonedCall& call : abandoned_) call.thread.join();
  abandoned_.clear();
}

void Shell::printEvents() {
  // Held for the whole batch and taken before eventsMutex_; code that needs both should keep this
  // order to avoid a deadlock.
  auto hold = console_.hold();
  std::lock_guard<std::mutex> lock(eventsMutex_);
  const std::vector<host::Delivery> events = session_.events().since(printed_);
  for (const host::Delivery& event : events) {
    const std::string target = shown(event.target);
    // A return code prints as "rc#1: 0", with the module's message in brackets if it is not zero;
    // this is where an asynchronous failure is counted. Other targets print as labelled output.
    if (returnTargets_.count(event.target) != 0) {
      const int32_t code = host::readCode(event.value);
      std::string line = target + ": " + shown(event.value);
      if (code != 0) {
        const Text message = session_.errorMessage(code);
        if (!message.empty()) line += " (" + toUtf8(message) + ")";
        ++failures_;
      }
      console_.out(line + "\n");
    } else {
      console_.out(labelled(target, shown(event.value)));
    }
  }
  // Advanced under the same lock as the read, so two threads cannot print an event twice.
  printed_ += events.size();
}

void Shell::printOutputs(const ParsedRequest& parsed, const host::CallResult& result) {
  // A single output is printed bare, without its target, so that it can be piped. Several are
  // labelled, and none prints nothing.
  if (result.outputs.size() == 1) {
    const bool rows = parsed.command != nullptr &&
                      (host::equalsNoCase(parsed.command->name, u"results") ||
                       host::equalsNoCase(parsed.command->name, u"browse"));
    if (settings_.tables && rows && result.code == 0 &&
        printRows(parsed, result.outputs[0].value)) {
      return;
    }
    // No rows are no lines, so that a pipe counts them right.
    if (rows && result.outputs[0].value.empty()) return;
    printLong(result.outputs[0].value);
    return;
  }
  for (const host::Delivery& output : result.outputs) {
    console_.out(labelled(shown(output.target), shown(output.value)));
  }
}

bool Shell::printLong(const Text& text) {
  // A piece at a time, so that a window of a million rows is never held a
  // second time, converted; a surrogate pair stays in one piece. Ctrl-C
  // stops it between two pieces.
  constexpr size_t kPieceUnits = size_t{1} << 16;
  const auto held = console_.hold();
  const std::u16string_view all(text);
  for (size_t at = 0; at < all.size();) {
    if (outputInterrupted()) return false;
    size_t end = all.size() - at > kPieceUnits ? at + kPieceUnits : all.size();
    // A high surrogate in the last place would be cut from its partner, so the piece becomes one
    // unit shorter and the pair starts the next one.
    if (end < all.size() && all[end - 1] >= 0xD800 && all[end - 1] <= 0xDBFF) --end;
    console_.out(shown(Text(all.substr(at, end - at))));
    at = end;
  }
  // Ends the value, so an empty one still prints an empty line.
  console_.out("\n");
  return true;
}

bool Shell::printInPieces(const std::string& text) {
  constexpr size_t kPieceBytes = size_t{1} << 16;
  const auto held = console_.hold();
  for (size_t at = 0; at < text.size(); at += kPieceBytes) {
    if (outputInterrupted()) return false;
    console_.out(std::string_view(text).substr(at, kPieceBytes));
  }
  return true;
}

bool Shell::outputInterrupted() {
  // The order matters: a non-interactive shell does not consume the interrupt.
  if (!settings_.interactive || !takeInterrupt()) return false;
  // Ends the half-printed line before the notice.
  console_.out("\n");
  console_.err("^C: output stopped\n");
  return true;
}

// Only table mode goes through visibleText; raw mode converts the text unchanged, as scripts and
// scenarios compare it.
std::string Shell::shown(const Text& text) const {
  return toUtf8(settings_.tables ? visibleText(text, /*keepLayout=*/true) : text);
}

// A direct call that skips routing, printing and state. The code is not looked at: a failure
// without output gives an empty text.
Text Shell::syncOutput(const Text& alias, const char16_t* command) {
  host::Request request{alias, command, Text(), {{u"result", u"result"}}};
  const host::CallResult result = session_.call(request);
  const Text* value = result.output(u"result");
  return value != nullptr ? *value : Text();
}

bool Shell::printRows(const ParsedRequest& parsed, const Text& text) {
  const Text& alias = parsed.request.alias;
  const Row fields = host::splitText(syncOutput(alias, u"fields"), u'\t');
  // The columns the plugin selected: all fields for an empty list, else
  // every field named by a piece of the list, in list order.
  Row header;
  const Text list = host::canonicalName(parameterValue(parsed, u"fieldList"));
  if (list.empty()) {
    header = fields;
  } else {
    // The list decides the order, so "Price,Title" puts Price first. A name matching no field adds
    // no column, and one matching several adds them all.
    for (const Text& piece : host::splitText(list, u',')) {
      const Text name = host::canonicalName(piece);
      for (const Text& field : fields) {
        if (host::equalsNoCase(field, name)) header.push_back(field);
      }
    }
  }
  const std::vector<Row> rows = splitRows(text);
  for (const Row& row : rows) {
    if (row.size() != header.size()) {
      // One row of another width means the names cannot be trusted to line up, so the table is
      // drawn without a header.
      header.clear();
      break;
    }
  }
  const bool results = host::equalsNoCase(parsed.command->name, u"results");
  // The total depends on the command: results counts the rows found, browse the whole table.
  const std::string total = toUtf8(syncOutput(alias, results ? u"found" : u"rowCount"));
  if (rows.empty()) {
    console_.out("(no rows; " + total + (results ? " found)\n" : " in the table)\n"));
    return true;
  }
  // Still true, because the interrupt was reported and the caller must not print the rows again.
  if (!printInPieces(renderTable(header, rows, settings_.width))) return true;  // no footer
  const int64_t start = host::readCode(parameterValue(parsed, u"start"));
  // Positions count from the given start: 20 rows from 0 end at 19 and show "0-19", while a single
  // row shows just its position.
  const int64_t last = start + static_cast<int64_t>(rows.size()) - 1;
  std::string footer = "(";
  footer += std::to_string(rows.size());
  footer += rows.size() == 1 ? " row: " : " rows: ";
  footer += std::to_string(start);
  if (last != start) footer += '-' + std::to_string(last);
  footer += " of " + total;
  footer += results ? " found)\n" : ")\n";
  console_.out(footer);
  return true;
}

// Loads into alias t and waits for the answer, even in asynchronous mode. It bypasses runRequest,
// so a "~/" in the path is not expanded here.
bool Shell::openTable(const std::string& path) {
  useAlias("t");
  ParsedRequest parsed;
  parsed.request = host::Request{u"t", u"load", Text(), {{u"path", fromUtf8(path)}}};
  parsed.command = session_.manifest().command(u"load");
  const host::CallResult result = session_.call(parsed.request);
  if (result.code != 0) {
    printError(result.code);
    if (result.code == 5) console_.err("  " + unreadableReason(parsed) + "\n");
    forgetTable(u"t");
    ++failures_;
    return false;
  }
  remember(parsed);
  describeTable(u"t");
  return true;
}

void Shell::forgetTable(const Text& alias) {
  // Creates the entry if the alias has none. maxRows is left as it was, since it is not tied to
  // the table.
  AliasState& state = state_[host::canonicalName(alias)];
  state.table.clear();
  state.criteria.clear();
}

// Records what the shell sent, not what the plugin holds. Criteria last until the next load,
// unload or reset, while maxRows survives all three. Unknown commands are ignored.
void Shell::remember(const ParsedRequest& parsed) {
  if (parsed.command == nullptr) return;
  AliasState& state = state_[host::canonicalName(parsed.request.alias)];
  const Text& command = parsed.command->name;
  if (host::equalsNoCase(command, u"load")) {
    state.table = toUtf8(parameterValue(parsed, u"path"));
    state.criteria.clear();
  } else if (host::equalsNoCase(command, u"unload")) {
    state.table.clear();
    state.criteria.clear();
  } else if (host::equalsNoCase(command, u"reset")) {
    state.criteria.clear();
  } else if (host::equalsNoCase(command, u"addPattern") || host::equalsNoCase(command, u"addRange")) {
    state.criteria.push_back(statement_);
  } else if (host::equalsNoCase(command, u"maxRows")) {
    int64_t rows = host::readCode(parameterValue(parsed, u"number"));
    // Values below 1 are recorded as 1, so "maxRows -3" shows 1.
    state.maxRows = std::to_string(rows < 1 ? 1 : rows);
  }
}

bool Shell::showState() {
  const Text alias = host::canonicalName(fromUtf8(alias_));
  const std::vector<Text> loaded = session_.aliases();
  const bool isLoaded = std::find(loaded.begin(), loaded.end(), alias) != loaded.end();
  std::string out = "alias     " + alias_ + (isLoaded ? "" : " (not loaded)") + "\n";
  if (isLoaded) {
    // Table, criteria and maxRows come from the shell's record; rows and found are asked from the
    // plugin now.
    const AliasState& state = state_[alias];
    out += "table     " + (state.table.empty() ? std::string("(none)") : state.table) + "\n";
    out += "rows      " + toUtf8(syncOutput(alias, u"rowCount")) + "\n";
    out += "criteria  ";
    if (state.criteria.empty()) out += "(none since the last load or reset)\n";
    for (size_t i = 0; i < state.criteria.size(); ++i) {
      // The first criterion stands beside its label, and later ones are indented ten spaces to
      // line up with it.
      out += (i == 0 ? "" : "          ") + state.criteria[i] + "\n";
    }
    out += "found     " + toUtf8(syncOutput(alias, u"found")) + "\n";
    out += "maxRows   " + state.maxRows + "\n";
  }
  out += std::string("mode      ") + (async_ ? "asynchronous" : "synchronous") + "\n";
  console_.out(out);
  return true;
}

std::string Shell::unreadableReason(const ParsedRequest& parsed) const {
  namespace fs = std::filesystem;
  std::string path = toUtf8(parameterValue(parsed, u"path"));
  if (path.empty()) return "no path was given";
  // The first moniker that begins the path is replaced by its folder, and the search stops there.
  for (const auto& [moniker, folder] : monikers_) {
    if (path.compare(0, moniker.size(), moniker) == 0) {
      path = folder + path.substr(moniker.size());
      break;
    }
  }
  std::error_code error;
  // With the error_code form a missing file or a failed lookup does not throw.
  const fs::file_status status = fs::status(pathFromUtf8(path), error);
  std::string reason;
  if (!fs::exists(status)) {
    reason = "there is no such file";
  } else if (fs::is_directory(status)) {
    reason = "it is a folder";
  } else if (!fs::is_regular_file(status)) {
    // Decided before the open below, because opening a pipe can block until something writes to
    // it.
    reason = "it is not a regular file (a device or a pipe never ends)";
  } else if (!std::ifstream(pathFromUtf8(path), std::ios::binary)) {
    reason = "it cannot be read (no permission)";
  } else {
    reason = "the plugin could not open it";
  }
  return path + ": " + reason;
}

// Written to the error stream as one line, such as "t: 5 rows, 2 fields (Title, Price)", so it
// stays out of piped results.
void Shell::describeTable(const Text& alias) {
  const Text rows = syncOutput(alias, u"rowCount");
  const Row fields = host::splitText(syncOutput(alias, u"fields"), u'\t');
  std::string note = toUtf8(alias);
  note += ": " + toUtf8(rows) + " rows, " + std::to_string(fields.size()) + " fields";
  std::string names;
  // The header may come from any file: never raw control bytes on a terminal.
  for (const Text& f : fields) names += (names.empty() ? "" : ", ") + toUtf8(visibleText(f));
  if (!names.empty()) note += " (" + names + ")";
  console_.err(note + "\n");
}

}  // namespace tabulo::shell
