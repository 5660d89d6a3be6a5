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
#ifndef __cplusplus
#include <uchar.h> /* char16_t */
#endif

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

/* Editor family.
 *
 * After MarlInitialize an editor evaluates Ruby text and moves single values
 * between the interpreter and its own interface; no window or game is needed.
 * Expressions are zero-terminated UTF-8 Ruby text, evaluated at the top level
 * under the file name "(eval)". No Ruby exception ever reaches the caller: a
 * failed evaluation leaves it in $! (see MarlErrorType, MarlErrorMessage) and
 * the getters give their neutral value (0, 0.0, empty text, zero table).
 * Returned pointers stay valid until the next call of the same function;
 * UTF-16 results are zero-terminated char16_t buffers of 1024 units. All
 * calls must come from the thread that called MarlInitialize. */

/* The record MarlGetTable returns: the sizes of a Table and the address of
 * its xsize * ysize * zsize cells (signed 16-bit, x varying fastest, then y,
 * then z). All zero when the expression failed or is not a Table. */
typedef struct MarlTable {
  int32_t xsize;
  int32_t ysize;
  int32_t zsize;
  int16_t *cells;
} MarlTable;

/* 0 on success, nonzero when an exception ended the evaluation. */
MARL_API int32_t MarlEval(const char *text);
/* An Integer's value (beyond 32 bits: the nearest 32-bit bound), a Float
 * truncated toward zero, else 0. */
MARL_API int32_t MarlGetInt(const char *expression);
/* 1 when the value is exactly true, else 0. */
MARL_API int32_t MarlGetBool(const char *expression);
/* An Integer's or a Float's value, else 0.0. */
MARL_API double MarlGetDouble(const char *expression);
/* The bytes of a String result, or "" when the value is not a String. */
MARL_API const char *MarlGetStringUTF8(const char *expression);
/* A String result in the narrow platform encoding, or "". */
MARL_API const char *MarlGetStringACP(const char *expression);
/* Assigns a new String holding exactly the given bytes to the target
 * expression (shorter than 1000 bytes); 1 on success, else 0. */
MARL_API int32_t MarlSetString(const char *target, const char *bytes, int32_t count);
MARL_API int32_t MarlSetStringUTF8(const char *target, const char *text);
MARL_API int32_t MarlSetStringACP(const char *target, const char *text);
MARL_API MarlTable MarlGetTable(const char *expression);
/* The class name of $! in UTF-16. */
MARL_API const char16_t *MarlErrorType(void);
/* The script error text for $! in UTF-16; empty for SystemExit. */
MARL_API const char16_t *MarlErrorMessage(void);
/* Runs the interpreter's garbage collector. */
MARL_API void MarlGC(void);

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
