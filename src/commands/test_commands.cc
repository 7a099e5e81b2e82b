#include "commands/test_commands.h"

#if defined(TABULO_TEST_SEAMS)
#include <stdexcept>

#include "foundation/text_rules.h"
#include "framework/command_call.h"
#include "framework/thread_registry.h"
#include "platform/file.h"
#include "platform/thread.h"
#endif

namespace tabulo {

#if defined(TABULO_TEST_SEAMS)
namespace {

int32_t declareNothing(DescriptorRegistrar&) { return 0; }

int32_t declareEcho(DescriptorRegistrar& r) {
  r.declareParameter(u"result", u"", 0, kOut, kRequired, u"", u"");
  r.declareParameter(u"millis", u"", 0, kIn, kOptional, u"0", u"");
  return 0;
}

// Sets "Result" to "first", then to "second"; sleeps "millis" in between.
int32_t invokeEcho(TableEngine&, CommandCall& call) {
  call.setOutput(u"Result", WideString(u"first"));
  const WideString millis = call.getInput(u"millis");
  // Sleeps in short steps, and ends early when the module stops, as a long
  // load or find does.
  const uint64_t end = platform::monotonicMilliseconds() +
                       static_cast<uint64_t>(readInteger(millis.buffer(), millis.length()));
  for (uint64_t now = platform::monotonicMilliseconds(); now < end && !moduleStopping().load();
       now = platform::monotonicMilliseconds()) {
    platform::sleepMilliseconds(static_cast<uint32_t>(end - now < 10 ? end - now : 10));
  }
  call.setOutput(u"Result", WideString(u"second"));
  return 7;
}

int32_t invokeThrow(TableEngine&, CommandCall& call) {
  call.setOutput(u"Result", WideString(u"before"));
  throw std::runtime_error("test");
}

int32_t invokeComError(TableEngine&, CommandCall& call) {
  call.setOutput(u"Result", WideString(u"before"));
  platform::throwComError(static_cast<int32_t>(0x80004005u));
}

int32_t invokeAsyncOnly(TableEngine&, CommandCall&) { return 0; }

int32_t declareReadPieces(DescriptorRegistrar& r) {
  r.declareParameter(u"bytes", u"", 0, kIn, kOptional, u"0", u"");
  return 0;
}

// From now on every read of a file returns at most "bytes" bytes (0: no
// limit), so that tables are read in pieces of every size.
int32_t invokeReadPieces(TableEngine&, CommandCall& call) {
  const WideString bytes = call.getInput(u"bytes");
  const int32_t piece = readInteger(bytes.buffer(), bytes.length());
  platform::limitReadPieces(piece > 0 ? static_cast<size_t>(piece) : 0);
  return 0;
}

const CommandDefinition kTestCommands[] = {
    {u"testEcho", declareEcho, u"", invokeEcho, 0},
    {u"testThrow", declareEcho, u"", invokeThrow, 0},
    {u"testComError", declareEcho, u"", invokeComError, 0},
    {u"testAsyncOnly", declareNothing, u"", invokeAsyncOnly, 1},
    {u"testReadPieces", declareReadPieces, u"", invokeReadPieces, 0},
    {nullptr, nullptr, nullptr, nullptr, 0},
};

}  // namespace

const CommandDefinition* testCommands() { return kTestCommands; }
#else
const CommandDefinition* testCommands() { return nullptr; }
#endif

}  // namespace tabulo
