#ifndef POWER_CONSOLE_H_
#define POWER_CONSOLE_H_

/// Makes a write to an output whose reader has gone fail like any other write, rather than end
/// the program.
void prepare_console();

/// Flushes standard output and, on an interactive console, waits for one key press so that the
/// console window stays open.
void pause_console();

#endif  // POWER_CONSOLE_H_
