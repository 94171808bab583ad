/* The yardstick for the program's cost: the same dialogue in the plainest C, with scanf. */
#include <stdio.h>

static int power(int base, int exponent) {
  int result = 1;
  for (int counter = 1; counter <= exponent; ++counter) {
    result *= base;
  }
  return result;
}

int main(void) {
  int x = 0;
  int y = 0;
  printf("\na= ");
  fflush(stdout);
  scanf("%d", &x);
  printf("\nn= ");
  fflush(stdout);
  scanf("%d", &y);
  printf("\na=%d, n=%d", x, y);
  printf("\n%d^%d=%d", x, y, power(x, y));
  printf("\nizraz:%d", power(x, y) + power(x, y + 1));
  return 0;
}
