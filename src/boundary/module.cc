/*
 * Registers each command under two registrars, unregisters them in reverse, and ends the command
 * threads. The constructor takes the search commands first and then the test commands; the
 * destructor works from the back of the same vector.
 */
#include "boundary/module.h"

#include "commands/search_commands.h"
#include "commands/test_commands.h"

namespace tabulo {

CommandRegistrations::CommandRegistrations() {
  // The descriptor is built before the binding, and the destructor relies on that order to undo
  // it.
  auto add = [this](const CommandDefinition& command) {
    Registration registration;
    registration.descriptor = std::make_unique<DescriptorRegistrar>(
        command.name, command.declare, command.description);
    registration.binding =
        std::make_unique<BindingRegistrar>(command.name, command.invoker, command.async);
    registrations_.push_back(std::move(registration));
  };
  const CommandDefinition* const* commands = searchCommands();
  for (int i = 0; i < kSearchCommandCount; ++i) add(*commands[i]);
  // A null table adds nothing; otherwise an entry with a null name ends the walk.
  for (const CommandDefinition* command = testCommands(); command && command->name; ++command) {
    add(*command);
  }
}

CommandRegistrations::~CommandRegistrations() {
  while (!registrations_.empty()) {
    Registration& last = registrations_.back();
    last.binding.reset();
    last.descriptor.reset();
    registrations_.pop_back();
  }
}

Module::~Module() {
  // Nothing of ours may run once the members below are gone.
  threads_.stopAndJoinAll();
}

void Module::terminateCommandThreads() {
  if (ThreadRegistry* registry = currentThreadRegistry()) registry->parkAndTerminateAll();
}

}  // namespace tabulo
