/* The yardstick for the program's cost: the same dialogue in the plainest C, with scanf. */
#include <stdio.h>

static int power(int base, int exponent) {
  int result = 1;
  for (int counter = 1; counter <= exponent; ++counter) {
    result *= base;
  }
  return result;
}

/* Zero where no number is read, as the program's operands start. */
static int read_number(void) {
  int number = 0;
  return scanf("%d", &number) == 1 ? number : 0;
}

int main(void) {
  printf("\na= ");
  fflush(stdout);
  int x = read_number();
  printf("\nn= ");
  fflush(stdout);
  int y = read_number();
  printf("\na=%d, n=%d", x, y);
  printf("\n%d^%d=%d", x, y, power(x, y));
  printf("\nizraz:%d", power(x, y) + power(x, y + 1));
  return 0;
}
