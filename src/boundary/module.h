// Module: the one object whose lifetime is the module's.
//
// Its members are constructed in start order and destroyed in reverse, so
// the start and stop orders live here and nowhere else:
//   0. the narrow charset setting is read (POSIX: TABULO_CODEPAGE);
//   1. the four property registrars (the first creates the registries);
//   2. the descriptor and binding registrars of the twelve commands, each
//      command's descriptor before its binding;
//   3. the CopyDataQueue and its delivery thread;
//   4. the standby helper threads of loads and finds, where the platform
//      keeps any (none is started before a load or find asks for one);
//   5. the thread registry of running commands.
// Stop: running commands are ended first (Windows: the DLL's detach step
// parks and terminates them, platform/thread_parking.h; POSIX: they are
// asked to finish and joined), then the
// members go in reverse order: the helper threads after the commands that
// hand them work; the last property registrar destroys the registries and
// every instance still loaded.
//
// The loadable module holds one static Module (module_instance.cc); tests
// may create their own, one at a time.
#ifndef TABULO_BOUNDARY_MODULE_H_
#define TABULO_BOUNDARY_MODULE_H_

#include <memory>
#include <vector>

#include "boundary/properties.h"
#include "framework/command_registry.h"
#include "framework/thread_registry.h"
#include "messaging/copy_data_queue.h"
#include "platform/code_page.h"
#include "platform/helper_threads.h"

namespace tabulo {

class CommandRegistrations {
 public:
  CommandRegistrations();
  // Destroys the registrars in the reverse order of their construction.
  ~CommandRegistrations();
  CommandRegistrations(const CommandRegistrations&) = delete;
  CommandRegistrations& operator=(const CommandRegistrations&) = delete;

 private:
  struct Registration {
    std::unique_ptr<DescriptorRegistrar> descriptor;
    std::unique_ptr<BindingRegistrar> binding;
  };
  std::vector<Registration> registrations_;
};

class Module {
 public:
  Module() = default;
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The detach step: parks the command threads and ends them (waiting at
  // most the parking limit, never for a thread to end).
  static void terminateCommandThreads();

 private:
  // Read first: every conversion after it uses the chosen charset.
  [[maybe_unused]] const bool otherCharset_ = platform::chooseNarrowCharset();
  PropertyRegistrar name_{u"Plugin_Name", u"Tabulo"};
  PropertyRegistrar version_{u"Plugin_Version", u"21"};
  PropertyRegistrar author_{u"Plugin_Author", u"Quorvik Inc."};
  PropertyRegistrar description_{u"Plugin_Description",
                                 u"A self-contained engine for simple search applications."};
  CommandRegistrations commands_;
  CopyDataQueue queue_;
  platform::HelperThreads helpers_{platform::standbyHelperThreads()};
  ThreadRegistry threads_;
};

}  // namespace tabulo

#endif  // TABULO_BOUNDARY_MODULE_H_
