/* A program that ends by a SIGILL of its own, from ud2, an instruction that valgrind knows. */
int main(void) { __builtin_trap(); }
