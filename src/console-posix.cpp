#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "console.h"
#include "terminal.h"

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

void pause_console() {
  std::fflush(stdout);
  // The prompt comes only once the terminal reads single keys, so that whatever is pressed after
  // it shows counts as the key.
  if (!enter_single_key_mode()) {
    return;  // Not a terminal: nobody is there to press a key.
  }
  std::printf("\nPress any key to continue . . . ");
  std::fflush(stdout);
  if (wait_for_key()) {
    // Signals are held: nothing can interrupt the read of a key that is there.
    char key = 0;
    [[maybe_unused]] const ssize_t bytes = read(STDIN_FILENO, &key, 1);
  }
  leave_single_key_mode();
  std::printf("\n");
  std::fflush(stdout);
}
