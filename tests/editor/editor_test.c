/*
 * The editor family of entry points, used as an editor uses them: from C,
 * through the public header and the shared library, after MarlInitialize
 * and without a window. Each group of checks is a table of cases; the
 * program prints every failing case and exits nonzero when any failed.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "marl/marl.h"

static int g_failures = 0;

/* Evaluates cond once and on failure prints the CHECK's own file and line, then the printf-style
   message built from the remaining arguments, and counts the failure without stopping. The
   do/while (0) wrapper makes the macro a single statement, so it stays correct after an unbraced
   if. */
#define CHECK(cond, ...)                                   \
  do {                                                     \
    if (!(cond)) {                                         \
      fprintf(stderr, "%s:%d: failed: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                        \
      fputc('\n', stderr);                                 \
      ++g_failures;                                        \
    }                                                      \
  } while (0)

/* Counts UTF-16 code units up to the terminating zero, like strlen for char16_t, so s must be
   zero-terminated. */
static size_t U16Length(const char16_t *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

static int U16Equal(const char16_t *a, const char16_t *b) {
  size_t n = U16Length(a);
  /* Lengths are compared before memcmp so the shorter string is never read past its terminator;
     for u"TypeError" that is 9 units, or 18 bytes compared. */
  return n == U16Length(b) && memcmp(a, b, n * sizeof(char16_t)) == 0;
}

/* Whether the ASCII text occurs in the UTF-16 text. */
static int U16ContainsAscii(const char16_t *text, const char *needle) {
  size_t n = U16Length(text), m = strlen(needle), i, k;
  /* Tries each start i from 0 to n - m and compares m units there. An empty needle matches at i =
     0, and a needle longer than the text runs no iterations and returns 0. */
  for (i = 0; i + m <= n; ++i) {
    /* Each needle byte is widened through unsigned char, so a byte above 0x7F becomes a code unit
       from 0x80 to 0xFF instead of a sign-extended value. */
    for (k = 0; k < m && text[i + k] == (char16_t)(unsigned char)needle[k]; ++k) {
    }
    if (k == m) return 1;
  }
  return 0;
}

static void TestEvalAndErrors(void) {
  /* Each MarlErrorType or MarlErrorMessage check comes straight after the failing MarlEval it
     describes, because the checks expect them to report that latest failure. */
  CHECK(MarlEval("$editor_value = 6 * 7") == 0, "plain evaluation");
  CHECK(MarlGetInt("$editor_value") == 42, "the evaluation's effect is visible");

  CHECK(MarlEval("raise 'boom'") != 0, "a RuntimeError gives a nonzero state");
  CHECK(U16Equal(MarlErrorType(), u"RuntimeError"), "error type RuntimeError");
  CHECK(U16ContainsAscii(MarlErrorMessage(), "boom"), "the error message names the exception's message");

  CHECK(MarlEval("raise TypeError, 'wrong kind'") != 0, "a TypeError gives a nonzero state");
  CHECK(U16Equal(MarlErrorType(), u"TypeError"), "error type TypeError");

  CHECK(MarlEval("def broken(") != 0, "a syntax error gives a nonzero state");
  CHECK(U16Equal(MarlErrorType(), u"SyntaxError"), "error type SyntaxError");

  CHECK(MarlEval("exit") != 0, "exit ends the evaluation");
  CHECK(U16Equal(MarlErrorType(), u"SystemExit"), "error type SystemExit");
  /* SystemExit is expected to leave an empty message, so only its first code unit is checked. */
  CHECK(MarlErrorMessage()[0] == 0, "no message for SystemExit");
}

/* Expressions are UTF-8 Ruby text evaluated under the file name "(eval)":
 * their string literals are UTF-8, and an error in them is reported with
 * message text 10, two line feeds and the exception's message. */
static void TestEvaluationSource(void) {
  CHECK(strcmp(MarlGetStringUTF8("'\xC3\xA9'.encoding.to_s"), "UTF-8") == 0, "string literals are UTF-8 text");
  CHECK(MarlGetInt("'\xC3\xA9'.size") == 1, "a two-byte character counts once");
  CHECK(strcmp(MarlGetStringUTF8("__FILE__"), "(eval)") == 0, "the file name is (eval)");
  CHECK(MarlEval("raise 'boom'") != 0, "a RuntimeError");
  /* The expected text is fixed text with the class name inside it, then two line feeds, then the
     exception's own message, boom. */
  CHECK(U16Equal(MarlErrorMessage(), u"执行脚本时发生 RuntimeError 。\n\nboom"),
        "message text 10, two line feeds and the message");
}

static void TestNumbers(void) {
  /* MarlGetInt truncates toward zero (3.9 gives 3, -3.9 gives -3), clamps to the int32 bounds and
     gives 0 for non-numbers, NaN and raising expressions. The lowest bound is written as
     -2147483647 - 1 because the literal 2147483648 does not fit in an int. */
  static const struct {
    const char *expression;
    int32_t value;
  } ints[] = {
      {"3.9", 3},
      {"-3.9", -3},
      {"'7'", 0},
      {"nil", 0},
      {"[1]", 0},
      {"raise 'no value'", 0},
      {"-123456", -123456},
      {"2**31 - 1", 2147483647},
      {"-2**31", -2147483647 - 1},
      /* Integers beyond 32 bits (Bignums of the older interpreter) and
       * Floats beyond the range give the nearest bound, without raising. */
      {"2**31", 2147483647},
      {"2**40", 2147483647},
      {"2**100", 2147483647},
      {"-2**100", -2147483647 - 1},
      {"1e20", 2147483647},
      {"-1e20", -2147483647 - 1},
      {"0.0 / 0", 0},
  };
  /* Only the value true gives 1; truthy values such as 1 and 'true' still give 0. */
  static const struct {
    const char *expression;
    int32_t value;
  } bools[] = {
      {"true", 1}, {"1", 0}, {"false", 0}, {"nil", 0}, {"'true'", 0}, {"raise 'x'", 0}, {"1 == 1", 1},
  };
  /* Every expected value is exactly representable as a double (-2**70 is a power of two, 0.25 is a
     power of two), so the exact == comparison below is sound. */
  static const struct {
    const char *expression;
    double value;
  } doubles[] = {
      {"1.5", 1.5},   {"7", 7.0}, {"-2**70", -1180591620717411303424.0}, {"'1.5'", 0.0},
      {"nil", 0.0},   {"raise 'x'", 0.0}, {"1.0 / 4", 0.25},
  };
  size_t i;
  for (i = 0; i < sizeof ints / sizeof ints[0]; ++i) {
    int32_t got = MarlGetInt(ints[i].expression);
    CHECK(got == ints[i].value, "MarlGetInt(%s) = %d, expected %d", ints[i].expression, (int)got,
          (int)ints[i].value);
  }
  for (i = 0; i < sizeof bools / sizeof bools[0]; ++i) {
    int32_t got = MarlGetBool(bools[i].expression);
    CHECK(got == bools[i].value, "MarlGetBool(%s) = %d", bools[i].expression, (int)got);
  }
  for (i = 0; i < sizeof doubles / sizeof doubles[0]; ++i) {
    double got = MarlGetDouble(doubles[i].expression);
    CHECK(got == doubles[i].value, "MarlGetDouble(%s) = %g", doubles[i].expression, got);
  }
}

static void TestStrings(void) {
  /* In the last case the literal is written as "\xFF" "ab" because a and b are hex digits the
     escape would otherwise take in. MarlGetStringUTF8 passes that byte through, while
     MarlGetStringACP replaces it. */
  static const struct {
    const char *expression;
    const char *utf8;  /* MarlGetStringUTF8 */
    const char *acp;   /* MarlGetStringACP */
  } gets[] = {
      {"'abc'", "abc", "abc"},
      {"'abcdef'[2, 2]", "cd", "cd"}, /* a substring sharing its parent's bytes */
      {"''", "", ""},
      {"5", "", ""},
      {"nil", "", ""},
      {"raise 'x'", "", ""},
      {"\"h\\u00e9\"", "h\xC3\xA9", "h\xC3\xA9"},
      /* Bytes that are no UTF-8 come back as the replacement character. */
      {"\"\\xFFab\"", "\xFF" "ab", "\xEF\xBF\xBD" "ab"},
  };
  size_t i;
  for (i = 0; i < sizeof gets / sizeof gets[0]; ++i) {
    const char *utf8 = MarlGetStringUTF8(gets[i].expression);
    const char *acp;
    CHECK(strcmp(utf8, gets[i].utf8) == 0, "MarlGetStringUTF8(%s) = \"%s\"", gets[i].expression, utf8);
    acp = MarlGetStringACP(gets[i].expression);
    CHECK(strcmp(acp, gets[i].acp) == 0, "MarlGetStringACP(%s) = \"%s\"", gets[i].expression, acp);
  }

  /* The setters return 1 when the assignment ran and 0 when it was refused or raised. */
  CHECK(MarlSetStringUTF8("$editor_s", "abc") == 1, "set a global");
  CHECK(strcmp(MarlGetStringUTF8("$editor_s"), "abc") == 0, "read it back");
  CHECK(MarlGetBool("$editor_s.encoding == Encoding::UTF_8") == 1, "set strings are UTF-8 text");

  CHECK(MarlSetStringUTF8("$editor_j", "\xE5\x8B\x87\xE8\x80\x85") == 1, "set non-ASCII text");
  CHECK(MarlGetInt("$editor_j.size") == 2, "two characters");

  /* With an explicit byte count the embedded zeros are kept; byte 1 is 'A', which is 0x41. */
  CHECK(MarlSetString("$editor_b", "\0A\0", 3) == 1, "set three bytes with zeros");
  CHECK(MarlGetInt("$editor_b.bytesize") == 3, "all three bytes are kept");
  CHECK(MarlGetInt("$editor_b.getbyte(1)") == 0x41, "the middle byte");

  /* A count of 0 ignores the text and sets an empty String. */
  CHECK(MarlSetString("$editor_e", "xyz", 0) == 1, "set zero bytes");
  CHECK(MarlGetInt("$editor_e.bytesize") == 0, "an empty String");

  CHECK(MarlEval("$editor_keep = 'old'; $editor_alias = $editor_keep") == 0, "two names for one String");
  /* The alias still reads old, so the setter assigns a new String object instead of changing the
     existing one. */
  CHECK(MarlSetStringUTF8("$editor_keep", "new") == 1, "assign through one name");
  CHECK(strcmp(MarlGetStringUTF8("$editor_alias"), "old") == 0, "the target gets a new String object");

  CHECK(MarlEval("$editor_h = {}") == 0, "a hash as target");
  CHECK(MarlSetStringUTF8("$editor_h[:k]", "v") == 1, "set a hash element");
  CHECK(strcmp(MarlGetStringUTF8("$editor_h[:k]"), "v") == 0, "read the hash element");

  CHECK(MarlSetString("1", "x", 1) == 0, "an Integer literal cannot be assigned");
  CHECK(MarlSetStringUTF8("nil.no_such_attribute", "x") == 0, "an assignment that raises");
  CHECK(MarlSetString("$editor_n", "x", -1) == 0, "a negative count");

  {
    /* A '$' and 999 'a' bytes make a 1000-byte target. Cutting it at index 998 leaves '$' plus 997
       'a' bytes, which is 998 bytes, so the accepted length limit lies between 998 and 999. */
    char target[1001];
    memset(target, 'a', sizeof target - 1);
    target[0] = '$';
    target[sizeof target - 1] = 0;
    CHECK(MarlSetStringUTF8(target, "x") == 0, "a target of 1000 bytes is refused");
    target[998] = 0;
    CHECK(MarlSetStringUTF8(target, "x") == 1, "a target of 998 bytes is accepted");
  }

  CHECK(MarlSetStringACP("$editor_a", "") == 1, "an empty ACP text");
  CHECK(MarlGetBool("$editor_a == ''") == 1, "leaves the empty String");
  /* The two bytes C3 A9 become two characters here, so the ACP conversion maps each byte on its
     own and does not read them as one UTF-8 sequence. */
  CHECK(MarlSetStringACP("$editor_a", "h\xC3\xA9") == 1, "ACP text");
  CHECK(MarlGetInt("$editor_a.size") == 2, "converted to two characters");
  CHECK(MarlSetStringACP("$editor_a", "\xFF") == 1, "ACP text with a byte that is no character");
  CHECK(strcmp(MarlGetStringUTF8("$editor_a"), "\xEF\xBF\xBD") == 0, "becomes the replacement character");
}

static void TestTables(void) {
  MarlTable t = MarlGetTable("Table.new(3, 2)");
  int i, zero = 1;
  CHECK(t.xsize == 3 && t.ysize == 2 && t.zsize == 1, "sizes %d %d %d", (int)t.xsize, (int)t.ysize,
        (int)t.zsize);
  CHECK(t.cells != NULL, "a cell address");
  /* The t.cells guard stops a NULL pointer from being read after the CHECK above has already
     failed. */
  for (i = 0; t.cells && i < 6; ++i) zero = zero && t.cells[i] == 0;
  CHECK(zero, "new cells are 0");

  t = MarlGetTable("42");
  CHECK(t.xsize == 0 && t.ysize == 0 && t.zsize == 0 && t.cells == NULL, "not a Table: zeros");
  t = MarlGetTable("raise 'x'");
  CHECK(t.xsize == 0 && t.cells == NULL, "failed expression: zeros");

  /* x varies fastest, then y, then z; the cells stay valid until the next
   * call of MarlGetTable even when nothing else refers to the table. */
  t = MarlGetTable("t = Table.new(4, 3, 2); t[1, 2, 1] = -5; t[3, 0, 0] = 700; t");
  /* The table has no Ruby reference left once the expression ends, so two collections test that
     its cells stay readable until the next MarlGetTable. */
  MarlGC();
  MarlGC();
  CHECK(t.xsize == 4 && t.ysize == 3 && t.zsize == 2, "three-dimensional sizes");
  /* The index is x + xsize * (y + ysize * z), so cell (1, 2, 1) is 1 + 4 * (2 + 3 * 1) = 21. */
  CHECK(t.cells && t.cells[1 + 4 * (2 + 3 * 1)] == -5, "cell (1, 2, 1)");
  CHECK(t.cells && t.cells[3] == 700, "cell (3, 0, 0)");

  /* A loaded table whose count does not cover its sizes offers no cells the
   * editor could read past; one with spare cells offers them. */
  t = MarlGetTable("Table._load([2, 4, 4, 1, 3, 1, 2, 3].pack('l<5s<3'))");
  CHECK(t.xsize == 0 && t.ysize == 0 && t.zsize == 0 && t.cells == NULL, "count below the sizes: zeros");
  /* Here the sizes 2, 1, 1 need two cells and three are packed, so cells[1] is the packed value 2.
     In the case above, sizes 4, 4, 1 need sixteen cells, more than the three packed. */
  t = MarlGetTable("Table._load([2, 2, 1, 1, 3, 1, 2, 3].pack('l<5s<3'))");
  CHECK(t.xsize == 2 && t.ysize == 1 && t.zsize == 1 && t.cells && t.cells[1] == 2, "spare cells");

  /* The sizes are still reported, but a table with no cells gives a NULL address. */
  t = MarlGetTable("Table.new(0, 5)");
  CHECK(t.xsize == 0 && t.ysize == 5 && t.zsize == 1 && t.cells == NULL, "an empty table has no cells");
}

static void TestDataClasses(void) {
  char path[256];
  char expression[512];
  MarlTable t;
  /* The process id in the file name keeps concurrent runs from sharing one file. */
  snprintf(path, sizeof path, "%s/marl_editor_%ld.dat", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp",
           (long)getpid());

  CHECK(MarlEval("$editor_map = Saga::Map.new(4, 3)") == 0, "the Saga classes exist after MarlInitialize");
  t = MarlGetTable("$editor_map.data");
  /* A map's data table carries 3 layers in z. */
  CHECK(t.xsize == 4 && t.ysize == 3 && t.zsize == 3, "a map's layers");

  CHECK(MarlEval("$editor_actor = Saga::Actor.new") == 0, "an actor");
  CHECK(MarlSetStringUTF8("$editor_actor.name", "Aluxes") == 1, "name it through the editor");
  snprintf(expression, sizeof expression, "save_data($editor_actor, '%s')", path);
  CHECK(MarlEval(expression) == 0, "save it");
  snprintf(expression, sizeof expression, "$editor_loaded = load_data('%s')", path);
  CHECK(MarlEval(expression) == 0, "load it");
  CHECK(strcmp(MarlGetStringUTF8("$editor_loaded.name"), "Aluxes") == 0, "the name came back");
  /* The loaded actor's parameter table is expected to hold 550 at (0, 1), which shows the Table
     inside the actor survived the save and the load. */
  CHECK(MarlGetInt("$editor_loaded.parameters[0, 1]") == 550, "the parameter table came back");
  /* This runs even after failed checks, because CHECK only counts a failure and never returns. */
  remove(path);
}

int main(void) {
  /* All groups share this one interpreter, so globals set in an earlier group stay visible in
     later ones. */
  MarlInitialize(NULL);
  TestEvalAndErrors();
  TestEvaluationSource();
  TestNumbers();
  TestStrings();
  TestTables();
  TestDataClasses();
  /* Any failed check makes the exit status 1, after every group has run. */
  if (g_failures) {
    fprintf(stderr, "%d check(s) failed\n", g_failures);
    return 1;
  }
  printf("all editor checks passed\n");
  return 0;
}
