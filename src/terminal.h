#ifndef POWER_TERMINAL_H_
#define POWER_TERMINAL_H_

// The single-key mode of the terminal on standard input, on POSIX systems.

/// Saves the terminal's settings and switches it to single-key mode: no echo, no line editing and
/// no signal keys, with whatever was typed ahead dropped. Until leave_single_key_mode, a signal
/// that ends or stops the program puts the saved settings back first, and SIGCONT switches to
/// single-key mode again. False, with nothing changed, when standard input is not a terminal.
bool enter_single_key_mode();

/// Puts the saved settings back, dropping what is left of the key, then stops watching signals.
void leave_single_key_mode();

#endif  // POWER_TERMINAL_H_
