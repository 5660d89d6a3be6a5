/* A minimal host written in C: runs one game headless through libmarl.so
 * and prints MarlGameMain's result. Usage: game_host SCRIPTS [ARCHIVE].
 * When GAME_HOST_EVAL is set, its text is evaluated with MarlEval before the
 * game starts, as an editor sharing the process would have done.
 * It also keeps the public header honest as plain C. */
#include <stdio.h>
#include <stdlib.h>

#include "marl/marl.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: game_host SCRIPTS [ARCHIVE]\n");
    return 2;
  }
  MarlInitialize(NULL);
  const char *before = getenv("GAME_HOST_EVAL");
  if (before && before[0] != '\0') MarlEval(before);
  int32_t result = MarlGameMain(NULL, argv[1], argc > 2 ? argv[2] : "");
  MarlFinalize();
  printf("result %d\n", (int)result);
  return 0;
}
