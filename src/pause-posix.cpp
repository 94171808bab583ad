#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pause.h"

void pause_console() {
  std::fflush(stdout);
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    return;  // Not a terminal: nobody is there to press a key.
  }

  // One key, unechoed, with no Enter needed. Ctrl-C arrives as a key rather than as a signal that
  // would end the program before the settings are restored.
  termios single_key = saved;
  single_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  // TCSAFLUSH drops what was typed ahead, both before the wait and, on the way back, the rest of
  // a key that sends several bytes. The prompt comes only once the key is read this way, so that
  // whatever is pressed after it shows counts as the key.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &single_key) != 0) {
    return;
  }
  std::printf("\nPress any key to continue . . . ");
  std::fflush(stdout);
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::printf("\n");
  std::fflush(stdout);
}
