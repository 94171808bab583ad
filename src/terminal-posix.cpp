#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.h"

namespace {

// The terminal's settings as they were when single-key mode was last switched on, and that mode.
termios saved_settings;
termios single_key_settings;
// Whether the terminal is in single-key mode by this program's doing, so that it must be put back.
bool single_key_mode_on = false;

// Saves the terminal's settings and makes single-key mode from them.
bool save_settings() {
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
    return false;
  }
  // One key, unechoed, with no Enter needed. Ctrl-C and Ctrl-\ arrive as keys rather than as
  // signals, and Ctrl-S and Ctrl-Q rather than as flow control.
  single_key_settings = saved_settings;
  single_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  single_key_settings.c_iflag &= static_cast<tcflag_t>(~IXON);
  single_key_settings.c_cc[VMIN] = 1;
  single_key_settings.c_cc[VTIME] = 0;
  return true;
}

sigset_t set_of_one_signal(int signal) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signal);
  return signals;
}

// Switches to single-key mode, saving the settings first unless the mode is on already (they would
// be the mode's own, or a job-control shell's after a SIGSTOP). TCSAFLUSH drops what was typed
// ahead, or typed while the program was stopped. SIGTTOU gets through meanwhile: in the
// background, where a program must not change the terminal, the kernel sends it instead, and the
// change fails with EINTR. False, with errno set, when the terminal is not switched.
bool switch_to_single_key() {
  if (!single_key_mode_on && !save_settings()) {
    return false;
  }
  const sigset_t sigttou = set_of_one_signal(SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &sigttou, nullptr);
  const bool switched = tcsetattr(STDIN_FILENO, TCSAFLUSH, &single_key_settings) == 0;
  const int error = errno;
  sigprocmask(SIG_BLOCK, &sigttou, nullptr);
  single_key_mode_on = single_key_mode_on || switched;
  errno = error;
  return switched;
}

// Puts the saved settings back while single-key mode is on. It is called with the watched signals
// held, SIGTTOU among them unless it is ignored, so nothing interrupts it, and it succeeds even in
// the background: the terminal must not be left in single-key mode. TCSAFLUSH also drops what is
// left of a key that sends several bytes.
void restore_saved_settings() {
  if (single_key_mode_on) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_settings);
    single_key_mode_on = false;
  }
}

// Whether a signal ends or stops a program by default: all do but these, which are ignored or, for
// SIGCONT, continue it. SIGKILL and SIGSTOP do too, but cannot be caught.
bool ends_or_stops_by_default(int signal) {
  switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
#ifdef SIGWINCH
    case SIGWINCH:
#endif
#ifdef SIGINFO
    case SIGINFO:
#endif
      return false;
    default:
      return true;
  }
}

// The signals watched while single-key mode is on: every one that ends or stops the program by
// default, the real-time ones included, and SIGCONT. They are held all the while, except inside
// the wait for a key, where their handler records them for the wait to act on.
sigset_t watched_signals;
// The signal mask from before, which the wait lets through.
sigset_t mask_during_wait;
// What each signal did before, put back when the watch ends or to let the signal act.
struct sigaction previous_actions[NSIG];
struct sigaction recording_action;
// Which signals have come and are not acted on yet, by number.
volatile sig_atomic_t received[NSIG];

void record(int signal) { received[signal] = 1; }

void start_watch() {
  recording_action.sa_handler = record;
  // Every signal is held while the handler runs, so that no handler runs inside another.
  sigfillset(&recording_action.sa_mask);
  // No SA_RESTART: a change of the settings that sends SIGTTOU must fail, not be tried again.
  recording_action.sa_flags = 0;
  sigemptyset(&watched_signals);
  for (int signal = 1; signal < NSIG; ++signal) {
    received[signal] = 0;
    // A signal ignored from the start, as SIGHUP under nohup, stays ignored. Those that cannot be
    // caught, and those that the C library keeps for itself, fail to install.
    if ((signal == SIGCONT || ends_or_stops_by_default(signal)) &&
        sigaction(signal, nullptr, &previous_actions[signal]) == 0 &&
        previous_actions[signal].sa_handler != SIG_IGN &&
        sigaction(signal, &recording_action, nullptr) == 0) {
      sigaddset(&watched_signals, signal);
    }
  }
  sigprocmask(SIG_BLOCK, &watched_signals, &mask_during_wait);
}

void end_watch() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&watched_signals, signal) == 1) {
      sigaction(signal, &previous_actions[signal], nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &mask_during_wait, nullptr);
}

// Lets a signal that ends or stops the program do what it did before, with the saved settings put
// back first, so that the parent sees the real cause. Back here once a stop is continued, or at
// once where the kernel discards the stop (in a process group that no job-control shell watches):
// single-key mode is off then, and the wait switches it on again.
void let_signal_act(int signal) {
  restore_saved_settings();
  sigaction(signal, &previous_actions[signal], nullptr);
  raise(signal);
  const sigset_t this_signal = set_of_one_signal(signal);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  sigprocmask(SIG_BLOCK, &this_signal, nullptr);
  sigaction(signal, &recording_action, nullptr);
}

// Acts on the signals that have come, those that end or stop the program first: a SIGCONT that
// came with SIGTERM, as from timeout, must not switch the terminal back before the end. Returns
// whether SIGCONT came, after which single-key mode must be switched on again: whoever stopped the
// program may have changed the settings.
bool act_on_received_signals() {
  bool continued = false;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (received[signal] != 0) {
      received[signal] = 0;
      if (signal == SIGCONT) {
        continued = true;
      } else {
        let_signal_act(signal);
      }
    }
  }
  return continued;
}

}  // namespace

bool enter_single_key_mode() {
  if (isatty(STDIN_FILENO) == 0) {
    return false;
  }
  // The watch comes first, so that no signal can find the terminal changed and unguarded.
  start_watch();
  // Started in the background, the program stops on SIGTTOU in the wait, and switches then.
  if (switch_to_single_key() || errno == EINTR) {
    return true;
  }
  end_watch();
  return false;
}

bool wait_for_key() {
  bool switch_again = false;
  for (;;) {
    fd_set input;
    FD_ZERO(&input);
    FD_SET(STDIN_FILENO, &input);
    // Until single-key mode is back, only the signals that are already there are taken.
    const timespec no_time{};
    const bool waits = single_key_mode_on && !switch_again;
    const int ready = pselect(STDIN_FILENO + 1, &input, nullptr, nullptr,
                              waits ? nullptr : &no_time, &mask_during_wait);
    const int error = errno;
    switch_again = act_on_received_signals() || switch_again;
    if (!single_key_mode_on || switch_again) {
      if (switch_to_single_key()) {
        switch_again = false;
      } else if (errno != EINTR) {
        return false;  // The terminal is gone, or lets nobody change it.
      }
    } else if (ready > 0) {
      return true;
    } else if (ready < 0 && error != EINTR) {
      return false;
    }
  }
}

void leave_single_key_mode() {
  // Signals wait until the settings are back and the handlers are gone, then act as before.
  restore_saved_settings();
  end_watch();
}
