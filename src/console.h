#ifndef POWER_CONSOLE_H_
#define POWER_CONSOLE_H_

/// Ignores SIGPIPE, where the system has it, so that a write to an output whose reader has gone
/// fails like any other write rather than ending the program.
void ignore_sigpipe();

/// Flushes standard output and, on an interactive console, waits for one key press so that the
/// console window stays open.
void pause_console();

#endif  // POWER_CONSOLE_H_
