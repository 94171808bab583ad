/* A program that valgrind 3.19 to 3.24 cannot run: main starts with an AVX-512 instruction, which
   they do not know, as a build with -march=native gives on a processor with AVX-512. It only ever
   runs under valgrind, so this processor need not know AVX-512 either. Basic asm, which names no
   clobbered register: i386 builds without SSE, whose registers they then cannot name, and main
   keeps nothing in them. */
int main(void) {
  __asm__ volatile("vpaddd %zmm0, %zmm0, %zmm0");
  return 0;
}
