/*
 * Marl: the public C interface of libmarl.so.
 *
 * A player calls MarlInitialize once, then MarlGameMain to run a game; an
 * editor calls MarlInitialize and then the editor family. Strings are UTF-8
 * unless a name says otherwise ("ACP" strings are the platform's narrow
 * encoding, which on Linux is UTF-8 as well). This header is plain C.
 */
#ifndef MARL_MARL_H
#define MARL_MARL_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MARL_API __attribute__((visibility("default")))
#else
#define MARL_API
#endif

/* The host's window is an SDL window; a null window makes the runtime
 * create its own, so a host needs no SDL code of its own. */
struct SDL_Window;

/* Player family. */
MARL_API void MarlInitialize(void *module_handle);
MARL_API void MarlFinalize(void);
MARL_API int32_t MarlGameMain(struct SDL_Window *window, const char *scripts_file,
                              const char *archive_file);
MARL_API int32_t MarlAudioInitialize(struct SDL_Window *window);
MARL_API void MarlAudioFinalize(void);

#ifdef __cplusplus
}
#endif

#endif /* MARL_MARL_H */
