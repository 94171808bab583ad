#ifndef POWER_TERMINAL_H_
#define POWER_TERMINAL_H_

// The single-key mode of the terminal on standard input, on POSIX systems, and the signals that
// must not leave the terminal in it.

/// Saves the terminal's settings and switches it to single-key mode: no echo, no line editing, no
/// signal keys and no flow control, with whatever was typed ahead dropped. Until
/// leave_single_key_mode, every signal that ends or stops the program is held, except during
/// wait_for_key. False, with nothing changed, when standard input is not a terminal.
bool enter_single_key_mode();

/// Waits until a key can be read, acting on each signal that comes meanwhile: one that ends the
/// program puts the saved settings back first; a stop gives the terminal back, and once the
/// program is continued, single-key mode comes back with what was typed meanwhile dropped. False
/// when the terminal can no longer be waited on.
bool wait_for_key();

/// Puts the saved settings back, dropping what is left of the key, then stops watching signals.
void leave_single_key_mode();

#endif  // POWER_TERMINAL_H_
