#ifndef POWER_PAUSE_H_
#define POWER_PAUSE_H_

/// Flushes standard output and, on an interactive console, waits for one key press so that the
/// console window stays open.
void pause_console();

#endif  // POWER_PAUSE_H_
