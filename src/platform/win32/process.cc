#include "platform/process.h"

#include <windows.h>

#include <cstdlib>

namespace tabulo::platform {

uint32_t currentProcessId() { return GetCurrentProcessId(); }

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableA(name.c_str(), value.c_str());
  _putenv_s(name.c_str(), value.c_str());
}

}  // namespace tabulo::platform
