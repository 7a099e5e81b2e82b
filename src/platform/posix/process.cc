#include "platform/process.h"

#include <stdlib.h>
#include <unistd.h>

namespace tabulo::platform {

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace tabulo::platform
