#include <cstdio>
#include <cstdlib>

#include "console.h"

// Windows has no SIGPIPE: a write to a closed pipe just fails.
void ignore_sigpipe() {}

void pause_console() {
  // The command interpreter writes its prompt straight to the console, after what is buffered.
  std::fflush(stdout);
  std::system("pause");
}
