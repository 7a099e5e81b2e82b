/*
 * Loads a module library, resolves its exports and wraps each one in a call that takes and returns
 * std::u16string. Check loaded() before calling a wrapper, because the wrappers use the resolved
 * pointers without testing them. Each wrapper puts its arguments into string buffers, makes the
 * call, reads back any output and then frees the buffers. The free functions build and parse the
 * length-prefixed lists that requests and results carry.
 */
#include "support/module_client.h"

#include <cstdio>

#include "platform/string_buffer.h"

namespace tabulo::testing {
namespace {

platform::HostUnit* hostString(const std::u16string& text) {
  return platform::toHost(
      platform::allocStringBuffer(text.data(), static_cast<uint32_t>(text.size())));
}

void freeHost(platform::HostUnit* s) { platform::freeStringBuffer(platform::toUnits(s)); }

// Copies the units out, so the result stays valid after the caller frees s.
std::u16string fromHost(platform::HostUnit* s) {
  const char16_t* units = platform::toUnits(s);
  return std::u16string(units, platform::stringBufferLength(units));
}

}  // namespace

ModuleClient::ModuleClient(const std::string& path) {
  library_ = platform::loadLibrary(path, &error_);
  if (library_ == nullptr) return;
  auto resolve = [this](const char* name) { return platform::librarySymbol(library_, name); };
  onLoadFunction = reinterpret_cast<LoadFunction>(resolve("OnLoad"));
  onUnloadFunction = reinterpret_cast<LoadFunction>(resolve("OnUnload"));
  getFunction = reinterpret_cast<GetFunction>(resolve("Get"));
  setFunction = reinterpret_cast<SetFunction>(resolve("Set"));
  dispatchFunction = reinterpret_cast<LoadFunction>(resolve("Dispatch"));
  dispatchSyncFunction = reinterpret_cast<GetFunction>(resolve("DispatchSync"));
  // All six or nothing: one missing symbol unloads the library and nulls library_, so loaded()
  // turns false. Pointers that did resolve are not reset and must not be called after that.
  if (!onLoadFunction || !onUnloadFunction || !getFunction || !setFunction ||
      !dispatchFunction || !dispatchSyncFunction) {
    error_ = "missing export";
    platform::unloadLibrary(library_);
    library_ = nullptr;
  }
}

ModuleClient::~ModuleClient() { platform::unloadLibrary(library_); }

int32_t ModuleClient::onLoad(const std::u16string& alias) {
  platform::HostUnit* s = hostString(alias);
  const int32_t result = onLoadFunction(s);
  freeHost(s);
  return result;
}

int32_t ModuleClient::onUnload(const std::u16string& alias) {
  platform::HostUnit* s = hostString(alias);
  const int32_t result = onUnloadFunction(s);
  freeHost(s);
  return result;
}

int32_t ModuleClient::get(const std::u16string& name, std::u16string* value) {
  platform::HostUnit* s = hostString(name);
  // The variable starts with a real buffer, so a value of "previous" afterwards shows that the
  // export left it alone. Whatever buffer it holds after the call is the one freed.
  platform::HostUnit* out = hostString(u"previous");
  const int32_t result = getFunction(s, &out);
  if (value != nullptr) *value = fromHost(out);
  freeHost(out);
  freeHost(s);
  return result;
}

int32_t ModuleClient::set(const std::u16string& name, const std::u16string& value) {
  platform::HostUnit* n = hostString(name);
  platform::HostUnit* v = hostString(value);
  const int32_t result = setFunction(n, v);
  freeHost(v);
  freeHost(n);
  return result;
}

int32_t ModuleClient::dispatch(const std::u16string& text) {
  platform::HostUnit* s = hostString(text);
  const int32_t result = dispatchFunction(s);
  freeHost(s);
  return result;
}

int32_t ModuleClient::dispatchSync(const std::u16string& text, std::u16string* results) {
  platform::HostUnit* s = hostString(text);
  // Seeding with the caller's text means an untouched variable reads back as the same text. With
  // null results the module still gets a valid variable; dispatchSyncNullResults passes the null
  // pointer itself.
  platform::HostUnit* out = hostString(results != nullptr ? *results : u"");
  const int32_t result = dispatchSyncFunction(s, &out);
  if (results != nullptr) *results = fromHost(out);
  freeHost(out);
  freeHost(s);
  return result;
}

int32_t ModuleClient::dispatchSyncNullResults(const std::u16string& text) {
  platform::HostUnit* s = hostString(text);
  const int32_t result = dispatchSyncFunction(s, nullptr);
  freeHost(s);
  return result;
}

std::u16string encode(const std::vector<std::u16string>& elements) {
  // Exactly ten characters are copied, so a size must fit in ten digits.
  auto field = [](size_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%010zu", n);
    return std::u16string(buffer, buffer + 10);
  };
  // The elements "ab" and "" give 0000000002, then 0000000002ab, then 0000000000.
  std::u16string out = field(elements.size());
  for (const auto& e : elements) out += field(e.size()) + e;
  return out;
}

std::u16string request(const std::u16string& aliasAndCommand,
                       const std::vector<std::u16string>& elements) {
  return aliasAndCommand + u"," + encode(elements);
}

std::vector<std::u16string> decode(const std::u16string& list) {
  auto number = [&](size_t at) {
    size_t n = 0;
    for (size_t i = at; i < at + 10 && i < list.size(); ++i) n = n * 10 + (list[i] - u'0');
    return n;
  };
  std::vector<std::u16string> out;
  if (list.size() < 10) return out;
  const size_t count = number(0);
  size_t at = 10;
  // Stops early when no full length field is left, so a count larger than the data adds no
  // elements.
  for (size_t k = 0; k < count && at + 10 <= list.size(); ++k) {
    const size_t n = number(at);
    out.push_back(list.substr(at + 10, n));
    // With "ab" first, at goes from 10 to 22, where the next length field starts.
    at += 10 + n;
  }
  return out;
}

}  // namespace tabulo::testing
