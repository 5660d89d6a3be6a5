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

/* Depot family: shared resource folders (Depots) that resource names are also
 * resolved in, after the game folder. Paths are UTF-8. */

/* Fills the Depot list from the game's settings file (section [Game], keys
 * Depot1..Depot9) and the machine's Depot table. Returns 1 when every named
 * Depot is installed; 0 when one is missing, whose name is then copied into
 * missing_name (when given; at most missing_size - 1 bytes, terminated). */
MARL_API int32_t MarlSetupDepot(const char *settings_file, char *missing_name,
                                int32_t missing_size);
/* The folder of Depot 1..count, or "" for any other number. */
MARL_API const char *MarlGetDepotPath(int32_t number);
/* Appends a folder unless 10 Depots are listed; returns the count afterwards. */
MARL_API int32_t RuziDidDepotPath(const char *folder);
/* Empties the Depot list. */
MARL_API void MarlClearDepotPath(void);
/* Resolves a resource name (any letter case, either separator, extension
 * optional) in the game folder and then the Depots. The result lives in a
 * buffer that the next call overwrites; "" for an empty name or one of 260
 * bytes or more; the name itself when nothing matches. */
MARL_API const char *MarlGetPathWithDepot(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* MARL_MARL_H */
