#include <cstdio>
#include <cstdlib>

#include "pause.h"

void pause_console() {
  // The command interpreter writes its prompt straight to the console, after what is buffered.
  std::fflush(stdout);
  std::system("pause");
}
