#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

#include "terminal.h"

namespace {

// The terminal's settings as they were when single-key mode was last switched on, and that mode.
termios saved_settings;
termios single_key_settings;
// Whether the terminal is in single-key mode; the signal handlers read it.
volatile sig_atomic_t single_key_mode_on = 0;

// Retries a change of the settings that a signal interrupted.
bool set_terminal(int when, const termios& settings) {
  int result = 0;
  do {
    result = tcsetattr(STDIN_FILENO, when, &settings);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Every signal watched while single-key mode is on. The ones before SIGCONT end or stop the
// program by default; SIGINT and SIGQUIT can come only from kill, since their keys arrive as keys.
constexpr int kWatchedSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,
                                   SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
// What each watched signal did before, put back when the watch ends.
struct sigaction previous_actions[std::size(kWatchedSignals)];

sigset_t watched_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kWatchedSignals) {
    sigaddset(&signals, signal);
  }
  return signals;
}

sigset_t just(int signal) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signal);
  return signals;
}

// Saves the terminal's settings and makes single-key mode from them.
bool save_settings() {
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
    return false;
  }
  // One key, unechoed, with no Enter needed. Ctrl-C and Ctrl-\ arrive as keys rather than as
  // signals.
  single_key_settings = saved_settings;
  single_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  single_key_settings.c_cc[VMIN] = 1;
  single_key_settings.c_cc[VTIME] = 0;
  return true;
}

// Switches to single-key mode, saving the settings first unless the mode is on already (they would
// be the mode's own). Other signals wait until the mode and its flag agree. SIGTTOU does not: a
// program continued in the background stops on it here, as a job should, instead of changing a
// terminal it does not own.
bool switch_to_single_key() {
  sigset_t others = watched_signals();
  sigdelset(&others, SIGTTOU);
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &others, &previous_mask);
  // TCSAFLUSH drops what was typed ahead, or typed while the program was stopped.
  const bool switched =
      (single_key_mode_on != 0 || save_settings()) && set_terminal(TCSAFLUSH, single_key_settings);
  if (switched) {
    single_key_mode_on = 1;
  }
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  return switched;
}

// Puts the saved settings back while single-key mode is on. SIGTTOU waits meanwhile, so that this
// succeeds even in the background: the terminal must not be left in single-key mode.
void restore_saved_settings() {
  if (single_key_mode_on == 0) {
    return;
  }
  const sigset_t sigttou = just(SIGTTOU);
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &sigttou, &previous_mask);
  // TCSAFLUSH also drops what is left of a key that sends several bytes.
  set_terminal(TCSAFLUSH, saved_settings);
  single_key_mode_on = 0;
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void on_ending_or_stopping_signal(int signal) {
  const int saved_errno = errno;
  restore_saved_settings();
  // The signal then does what it did before, so that the parent sees the real cause of the end.
  std::size_t index = 0;
  while (kWatchedSignals[index] != signal) {
    ++index;
  }
  struct sigaction this_handler {};
  sigaction(signal, &previous_actions[index], &this_handler);
  raise(signal);
  const sigset_t this_signal = just(signal);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  // Back here once a stop has been continued, or at once where the kernel discards the stop (in a
  // process group that no job-control shell watches). Either way the wait goes on in single-key
  // mode, to which SIGCONT's handler has usually switched back already.
  sigaction(signal, &this_handler, nullptr);
  if (single_key_mode_on == 0) {
    switch_to_single_key();
  }
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  switch_to_single_key();
  errno = saved_errno;
}

void watch(std::size_t index) {
  struct sigaction action {};
  action.sa_handler =
      kWatchedSignals[index] == SIGCONT ? on_continue : on_ending_or_stopping_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(kWatchedSignals[index], &action, nullptr);
}

void start_watch() {
  for (std::size_t index = 0; index < std::size(kWatchedSignals); ++index) {
    sigaction(kWatchedSignals[index], nullptr, &previous_actions[index]);
    // A signal ignored from the start, as SIGHUP under nohup, stays ignored.
    if (previous_actions[index].sa_handler != SIG_IGN) {
      watch(index);
    }
  }
}

void end_watch() {
  for (std::size_t index = 0; index < std::size(kWatchedSignals); ++index) {
    sigaction(kWatchedSignals[index], &previous_actions[index], nullptr);
  }
}

}  // namespace

bool enter_single_key_mode() {
  if (isatty(STDIN_FILENO) == 0) {
    return false;
  }
  // The handlers come first, so that no signal can find the terminal changed and unguarded.
  start_watch();
  if (switch_to_single_key()) {
    return true;
  }
  end_watch();
  return false;
}

void leave_single_key_mode() {
  // Signals wait until the settings are back and the handlers are gone, then act as before.
  const sigset_t all = watched_signals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &all, &previous_mask);
  restore_saved_settings();
  end_watch();
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}
