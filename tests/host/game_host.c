/* A minimal host written in C: runs one game headless through libmarl.so
 * and prints MarlGameMain's result. Usage: game_host SCRIPTS [ARCHIVE].
 * It also keeps the public header honest as plain C. */
#include <stdio.h>

#include "marl/marl.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: game_host SCRIPTS [ARCHIVE]\n");
    return 2;
  }
  MarlInitialize(NULL);
  int32_t result = MarlGameMain(NULL, argv[1], argc > 2 ? argv[2] : "");
  MarlFinalize();
  printf("result %d\n", (int)result);
  return 0;
}
