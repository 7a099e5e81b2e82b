// Arbitrary requests through the synchronous dispatch of a running module,
// to an alias with a loaded table. Requests that would load files are left
// out: their paths come from the input and could name anything.
#include <cstdint>
#include <fstream>
#include <string>

#include "boundary/exports.h"
#include "boundary/module.h"
#include "codec/encoded_list.h"
#include "framework/dispatch.h"
#include "platform/process.h"
#include "platform/string_buffer.h"
#include "registry/registries.h"

namespace {

using tabulo::WideString;

// Besides three regular rows, this holds an empty line, a line of blanks, and a row with a padded
// cell, a price that is not a number and a fifth cell under a header of four.
const char* kTable =
    "Title\tAuthor\tPrice\tGenre\n"
    "War and Peace\tTolstoy\t12.50\thistory\n"
    "The Hobbit\tTolkien\t9.99\tfantasy\n"
    "Star Wars\tLucas\t15\tfantasy\n"
    "\n"
    "  \n"
    "Warlock\t Smith \tabc\thorror\textra\n";

struct Session {
  Session() {
    const std::string path =
        "/tmp/tabulo-fuzz-dispatch-" + std::to_string(tabulo::platform::currentProcessId()) + ".tsv";
    std::ofstream(path, std::ios::binary) << kTable;
    // The list declares three elements: an empty return target (length 0000000000), the name path,
    // and the file's path, which can be widened unit by unit because it is plain ASCII.
    loadRequest = u"lib.load,00000000030000000000" + field(4) + u"path" + field(path.size()) +
                  std::u16string(path.begin(), path.end());
    OnLoad(tabulo::platform::toHost(const_cast<char16_t*>(u"lib")));
  }
  // Writes n as ten decimal digits, filled from the right: 4 becomes 0000000004.
  static std::u16string field(size_t n) {
    std::u16string out(10, u'0');
    for (int i = 9; i >= 0; --i, n /= 10) out[i] = static_cast<char16_t>(u'0' + n % 10);
    return out;
  }
  void reload() {
    int32_t slot = 0;
    tabulo::dispatchRequest(loadRequest.data(), static_cast<int32_t>(loadRequest.size()), &slot, nullptr);
  }
  tabulo::Module module;
  std::u16string loadRequest;
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = new Session;  // lives as long as the process
  // Loads the table on the first input and again on each 64th after it, because the requests in
  // between can change the alias's state.
  if (session->calls++ % 64 == 0) session->reload();
  std::u16string text = u"lib.";
  for (size_t i = 0; i < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0)));
  }
  const tabulo::ParsedRequest parsed = tabulo::parseRequest(text.data(), static_cast<int32_t>(text.size()));
  // Compares the parsed and folded name, so a spelling such as lOAd is left out too.
  if (tabulo::canonicalKey(parsed.command).compare(u"LOAD") == 0) return 0;
  char16_t* results = nullptr;
  int32_t slot = 0;
  tabulo::dispatchRequest(text.data(), static_cast<int32_t>(text.size()), &slot, &results);
  tabulo::platform::freeStringBuffer(results);
  return 0;
}
