// ModuleClient: loads a built module and calls its six exports the way a
// host does, owning every string by the platform's contract.
#ifndef TABULO_TESTS_SUPPORT_MODULE_CLIENT_H_
#define TABULO_TESTS_SUPPORT_MODULE_CLIENT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/platform.h"

namespace tabulo::testing {

class ModuleClient {
 public:
  explicit ModuleClient(const std::string& path);
  ~ModuleClient();
  ModuleClient(const ModuleClient&) = delete;
  ModuleClient& operator=(const ModuleClient&) = delete;

  bool loaded() const { return library_ != nullptr; }
  const std::string& error() const { return error_; }

  int32_t onLoad(const std::u16string& alias);
  int32_t onUnload(const std::u16string& alias);
  int32_t get(const std::u16string& name, std::u16string* value);
  int32_t set(const std::u16string& name, const std::u16string& value);
  int32_t dispatch(const std::u16string& request);
  // `results` stays as given when the module leaves the variable untouched.
  int32_t dispatchSync(const std::u16string& request, std::u16string* results);
  int32_t dispatchSyncNullResults(const std::u16string& request);

  // Raw exports, for tests of null arguments.
  using LoadFunction = int32_t(TABULO_EXPORT_CALL*)(platform::HostUnit*);
  using GetFunction = int32_t(TABULO_EXPORT_CALL*)(platform::HostUnit*, platform::HostUnit**);
  using SetFunction = int32_t(TABULO_EXPORT_CALL*)(platform::HostUnit*, platform::HostUnit*);
  LoadFunction onLoadFunction = nullptr;
  LoadFunction onUnloadFunction = nullptr;
  GetFunction getFunction = nullptr;
  SetFunction setFunction = nullptr;
  LoadFunction dispatchFunction = nullptr;
  GetFunction dispatchSyncFunction = nullptr;

 private:
  platform::LibraryHandle* library_ = nullptr;
  std::string error_;
};

// Builds "alias.command," followed by the encoded list of `elements`.
std::u16string request(const std::u16string& aliasAndCommand,
                       const std::vector<std::u16string>& elements);
std::u16string encode(const std::vector<std::u16string>& elements);
// Decodes a well-formed list (test side, independent of the module's code).
std::vector<std::u16string> decode(const std::u16string& list);

}  // namespace tabulo::testing

#endif  // TABULO_TESTS_SUPPORT_MODULE_CLIENT_H_
