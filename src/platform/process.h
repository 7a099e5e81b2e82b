// The calling process: its identifier and its environment.
#ifndef TABULO_PLATFORM_PROCESS_H_
#define TABULO_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>

namespace tabulo::platform {

uint32_t currentProcessId();
// Sets an environment variable of this process (tests and hosts use it to
// point the window layer at a directory of their own).
void setEnvironmentVariable(const std::string& name, const std::string& value);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_PROCESS_H_
