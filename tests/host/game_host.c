/* A minimal host written in C: runs one game headless through libmarl.so
 * and prints MarlGameMain's result. Usage: game_host SCRIPTS [ARCHIVE].
 * When GAME_HOST_EVAL is set, its text is evaluated with MarlEval before the
 * game starts, as an editor sharing the process would have done.
 * It also keeps the public header honest as plain C.
 *
 * For tests of a game with a window (on SDL's dummy video driver), the
 * variable MARL_TEST_SDL_KEYS="MS NAME down|up;..." makes a thread type on
 * the keyboard: each event is pushed into SDL's event queue MS milliseconds
 * after the previous one, NAME being an SDL key name ("Z", "Right"). */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "marl/marl.h"

static int Type(void *data) {
  const char *p = (const char *)data;
  /* The runtime starts SDL's event system when it opens its window. */
  while (!SDL_WasInit(SDL_INIT_EVENTS)) SDL_Delay(5);
  SDL_Delay(50);
  SDL_Event focus;
  memset(&focus, 0, sizeof focus);
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&focus);
  while (*p) {
    int ms = 0;
    char name[32] = {0}, action[8] = {0};
    int used = 0;
    if (sscanf(p, " %d %31s %7[a-z]%n", &ms, name, action, &used) != 3) break;
    p += used;
    if (*p == ';') ++p;
    SDL_Delay((Uint32)ms);
    SDL_Event e;
    memset(&e, 0, sizeof e);
    const int down = strcmp(action, "down") == 0;
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDL_GetKeyFromName(name);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    SDL_PushEvent(&e);
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: game_host SCRIPTS [ARCHIVE]\n");
    return 2;
  }
  const char *keys = getenv("MARL_TEST_SDL_KEYS");
  SDL_Thread *typist = keys ? SDL_CreateThread(Type, "typist", (void *)keys) : NULL;
  MarlInitialize(NULL);
  const char *before = getenv("GAME_HOST_EVAL");
  if (before && before[0] != '\0') MarlEval(before);
  int32_t result = MarlGameMain(NULL, argv[1], argc > 2 ? argv[2] : "");
  MarlFinalize();
  if (typist) SDL_DetachThread(typist);
  printf("result %d\n", (int)result);
  return 0;
}
