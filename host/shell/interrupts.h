// The Ctrl-C flag of an interactive session. The terminal's handler (a
// signal handler on POSIX, the console's control handler on Windows, both
// in the terminal's platform files) raises it; the shell takes it at the
// prompt and while it waits for a request. Any thread may call these;
// raiseInterrupt is safe in a signal handler (one lock-free atomic store).
#ifndef TABULO_HOST_SHELL_INTERRUPTS_H_
#define TABULO_HOST_SHELL_INTERRUPTS_H_

namespace tabulo::shell {

// A Ctrl-C came.
void raiseInterrupt();
// True once for each Ctrl-C since the last call.
bool takeInterrupt();
// Whether a Ctrl-C waits to be taken; leaves it there.
bool interruptPending();

}  // namespace tabulo::shell

#endif  // TABULO_HOST_SHELL_INTERRUPTS_H_
