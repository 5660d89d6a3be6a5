// End-to-end tests of MarlGameMain: generated games run headless in a
// process of their own; what the player saw is read from the message log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game_runner.h"

namespace marl::test {
namespace {

using resource::ScriptSection;

// Only the sections are set; every other field keeps the value GameSpec gives it by default, so
// these games run on the virtual clock with a scripts file written from the sections.
GameSpec Sections(std::vector<ScriptSection> sections) {
  GameSpec spec;
  spec.sections = std::move(sections);
  return spec;
}

TEST(GameMain, RuntimeErrorNamesSectionLineAndClass) {
  GameRun run = RunGame(Sections({{0, "Setup", "x = 1\n"},
                                  {1, "Data", "y = 2\n"},
                                  {2, "Scene", "a = 1\nb = 2\nraise 'boom'\n"}}));
  EXPECT_EQ(run.result, 2 * 65536 + 3);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "脚本 'Scene' 的 3 行 发生了 RuntimeError。\n\nboom");
}

TEST(GameMain, ErrorInAMethodNamesTheSectionThatDefinedIt) {
  GameRun run = RunGame(Sections({{0, "Lib", "def fail_here\n  nil.foo\nend\n"},
                                  {1, "Main", "fail_here\n"}}));
  EXPECT_EQ(run.result, 0 * 65536 + 2);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].rfind("脚本 'Lib' 的 2 行 发生了 NoMethodError。\n\n", 0), 0u) << run.boxes[0];
}

TEST(GameMain, LineTwelveOfTheFourthSection) {
  std::string text(11, '\n');
  text += "raise ArgumentError, 'bad'\n";
  GameRun run = RunGame(Sections({{0, "A", ""}, {1, "B", ""}, {2, "C", ""}, {3, "D", text}}));
  EXPECT_EQ(run.result, 196620);
}

// exit ends the run at once: neither the rest of "Main" nor the section "Never" runs, and no box
// appears.
TEST(GameMain, ExitEndsWithoutAMessage) {
  GameRun run = RunGame(Sections({{0, "Main", "exit\nraise 'not reached'\n"}, {1, "Never", "raise 'no'"}}));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.boxes.empty());
}

TEST(GameMain, SyntaxErrorShowsTheLineAndNoMessage) {
  std::string text = "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\ng = (1 +* 2)\n";
  GameRun run = RunGame(Sections({{0, "Broken", text}}));
  EXPECT_EQ(run.result, 7);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "脚本 'Broken' 的 7 行 发生了 SyntaxError。");
}

// An empty name is shown as one space; the result 1 is 0 × 65536 + 1.
TEST(GameMain, EmptySectionNameShowsAsOneSpace) {
  GameRun run = RunGame(Sections({{0, "", "raise 'x'\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "脚本 ' ' 的 1 行 发生了 RuntimeError。\n\nx");
  EXPECT_EQ(run.result, 1);
}

// With no sections the game ends normally: result 0, no box, process exit status 0.
TEST(GameMain, EmptyScriptsArrayEndsAtOnce) {
  GameRun run = RunGame(Sections({}));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(run.exit_status, 0);
}

// One box per p call: the arguments inspected, one per line; a bare p still opens a box, with
// empty text.
TEST(GameMain, PShowsInspectedArgumentsOnePerLine) {
  GameRun run = RunGame(Sections({{0, "Main", "p 1, \"a\"\np\n"}}));
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[0], "1\n\"a\"");
  EXPECT_EQ(run.boxes[1], "");
}

TEST(GameMain, PrintUsesSeparatorsAndLastLine) {
  GameRun run = RunGame(Sections(
      {{0, "Main", "$, = '-'\n$\\ = '!'\nprint 'a', 'b'\n$, = nil\n$\\ = nil\nprint nil\n$_ = nil\nprint\nprint 1, :s\n"}}));
  ASSERT_EQ(run.boxes.size(), 4u);
  EXPECT_EQ(run.boxes[0], "a-b!");
  EXPECT_EQ(run.boxes[1], "nil");
  EXPECT_EQ(run.boxes[2], "nil");
  EXPECT_EQ(run.boxes[3], "1s");
}

// 10000 characters are cut to the first 4095, and the run goes on.
TEST(GameMain, LongTextsAreCutNotFatal) {
  GameRun run = RunGame(Sections({{0, "Main", "print 'x' * 10000\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], std::string(4095, 'x'));
}

// Each box records its caption in titles, one per box.
TEST(GameMain, BoxesCarryTheWindowCaption) {
  GameRun run = RunGame(Sections({{0, "Main", "p 1\n"}}));
  ASSERT_EQ(run.titles.size(), 1u);
  EXPECT_EQ(run.titles[0], "Marl");
}

TEST(GameMain, F12ResetsAndRerunsFromSectionZero) {
  // Frame 3 holds F12: the update that ends frame 3 raises Reset; the runner
  // keeps the screen alive through frames 4 and 5 and starts again once F12
  // is released at frame 6. Globals survive a reset; game objects do not.
  GameSpec spec = Sections({{0, "Count", "$runs = ($runs || 0) + 1\n$frames = Graphics.frame_count\n"},
                            {1, "Play", "if $runs == 1\n  100.times { Graphics.update }\nend\n"
                                        "p $runs, Graphics.frame_rate\n"}});
  spec.files["keys.txt"] = "# hold F12 for three frames\n3 down F12\n6 up F12\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  // The second run ends normally, so the result is 0.
  EXPECT_EQ(run.result, 0);
  // The first run's p is never reached, because the reset comes during its 100 updates; the one
  // box is the second run's.
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "2\n40");
}

TEST(GameMain, BadInputScriptIsReportedWithItsLine) {
  GameSpec spec = Sections({{0, "Main", "p :never\n"}});
  spec.files["keys.txt"] = "1 down Z\n2 sideways Z\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0].find("keys.txt:2"), std::string::npos) << run.boxes[0];
}

TEST(GameMain, F12HeldWhileABoxClosesResets) {
  // The first run shows :box after one update while F12 goes down in frame 2; once that box closes
  // the reset takes effect, and the second run ($n == 2) skips the box and prints 2.
  GameSpec spec = Sections({{0, "Main", "$n = ($n || 0) + 1\nif $n == 1\n  Graphics.update\n  p :box\nend\np $n\n"}});
  spec.files["keys.txt"] = "2 down F12\n4 up F12\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 2u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], ":box");
  EXPECT_EQ(run.boxes[1], "2");
}

TEST(GameMain, HangupStopsATightLoop) {
  // Each loop runs on the real clock without calling Graphics.update; with a 10 ms watchdog tick
  // the game is stopped with the hangup box and result 0.
  for (const char* loop : {"loop { }\n", "while true; end\n", "sleep 100\n"}) {
    GameSpec spec = Sections({{0, "Main", "Graphics.update\n"}, {1, "Spin", loop}});
    spec.env["MARL_WATCHDOG_TICK_MS"] = "10";
    spec.virtual_clock = false;
    GameRun run = RunGame(spec);
    EXPECT_EQ(run.result, 0) << loop;
    ASSERT_EQ(run.boxes.size(), 1u) << loop << run.stderr_text;
    EXPECT_EQ(run.boxes[0], "脚本已经被备分。") << loop;
  }
}

TEST(GameMain, RescueDoesNotCatchHangup) {
  // rescue => e does not catch the hangup: p e never runs and the box is the same hangup message.
  GameSpec spec = Sections({{0, "Main", "begin\n  loop { }\nrescue => e\n  p e\nend\n"}});
  spec.env["MARL_WATCHDOG_TICK_MS"] = "10";
  spec.virtual_clock = false;
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "脚本已经被备分。");
}

TEST(GameMain, UpdatingGameIsNotStoppedByTheWatchdog) {
  // 60 frames at 40 fps take 1.5 s of real time, beyond 50 ticks of 20 ms;
  // only a gap of a whole second between two updates would fire it.
  GameSpec spec = Sections({{0, "Main", "60.times { Graphics.update }\np :done\n"}});
  spec.env["MARL_WATCHDOG_TICK_MS"] = "20";
  spec.virtual_clock = false;
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], ":done");
}

// t0 is read after one update, so the 40 measured updates cover 40 frames of 25 ms each on the
// virtual clock: 40 × 25 = 1000 ms.
TEST(GameMain, FortyUpdatesAtFortyFpsTakeOneSecond) {
  GameRun run = RunGame(Sections({{0, "Main",
                                   "tick = Win32API.new('kernel32', 'GetTickCount', '', 'l')\n"
                                   "Graphics.update\n"
                                   "t0 = tick.call\nc0 = Graphics.frame_count\n"
                                   "40.times { Graphics.update }\n"
                                   "p tick.call - t0, Graphics.frame_count - c0\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "1000\n40");
}

// Rates below 10 clamp to 10 and above 120 to 120; _reset restores 40. frame_count takes a
// negative value as is. A setter call's value is its argument, so (frame_rate = 77) gives 77.
TEST(GameMain, FrameRateIsClampedAndResetTo40) {
  GameRun run = RunGame(Sections({{0, "Main",
                                   "Graphics.frame_rate = 5\na = Graphics.frame_rate\n"
                                   "Graphics.frame_rate = 500\nb = Graphics.frame_rate\n"
                                   "Graphics._reset\nc = Graphics.frame_rate\n"
                                   "Graphics.frame_count = -7\n"
                                   "p a, b, c, Graphics.frame_count, (Graphics.frame_rate = 77)\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "10\n120\n40\n-7\n77");
}

// visible starts true; the value of the setter called through send is its argument's truth: nil
// gives false, 3 gives true.
TEST(GameMain, VisibleFlag) {
  GameRun run = RunGame(Sections({{0, "Main",
                                   "a = Graphics.visible\nb = Graphics.send(:visible=, nil)\n"
                                   "c = Graphics.visible\nd = Graphics.send(:visible=, 3)\np a, b, c, d\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "true\nfalse\nfalse\ntrue");
}

TEST(GameMain, LocalsOfOneSectionAreSeenByTheNext) {
  // A local set in section A is seen in section B, so all sections share one binding;
  // scripts_fname names the scripts file.
  GameRun run = RunGame(Sections({{0, "A", "shared = 41\n"}, {1, "B", "p shared + 1, scripts_fname\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "42\n\"Data/Scripts.rxdata\"");
}

TEST(GameMain, RubyEighteenScriptsFindWhatTheyUse) {
  // Methods of Ruby 1.8 still work: type gives the class, Hash#index finds a key by value, nitems
  // counts non-nil entries. The load path $: is empty, so require raises LoadError.
  GameRun run = RunGame(Sections({{0, "Main",
                                   "p 1.type, {1 => :a}.index(:a), [1, nil, 2].nitems, $:.size, Zlib.class\n"
                                   "begin\n  require 'set'\nrescue LoadError\n  p :no_load_path\nend\n"}}));
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[0], "Integer\n1\n2\n0\nModule");
  EXPECT_EQ(run.boxes[1], ":no_load_path");
}

TEST(GameMain, ScriptsStructureInFourElementForm) {
  // The entry keeps the section's own index 7 as element 0 and its name as element 1; element 3,
  // the text, is tagged UTF-8.
  GameRun run = RunGame(Sections({{7, "Only", "p $MARL_SCRIPTS[0][0], $MARL_SCRIPTS[0][1], $MARL_SCRIPTS[0][3].encoding\n"}}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "7\n\"Only\"\n#<Encoding:UTF-8>");
}

struct BadScripts {
  const char* what;
  std::string bytes;
};

TEST(GameMain, UnreadableScriptsShowMessage11) {
  // [[0, "A", "abc"]]: "abc" is no zlib stream.
  static const char kBadSection[] = "\x04\x08[\x06[\x08i\x00\"\x06" "A" "\"\x08" "abc";
  // sizeof counts the literal's closing NUL, so one byte is dropped; passing the length keeps the
  // embedded zero byte.
  std::string bad_section(kBadSection, sizeof kBadSection - 1);
  // Bytes that are no Marshal data, an Array cut off after its length, and a section whose text is
  // no zlib stream all give the same box and result 0.
  const BadScripts cases[] = {
      {"not marshalled", "hello, world"},
      {"truncated", std::string("\x04\x08[\x07", 4)},
      {"not inflatable", bad_section},
  };
  for (const auto& c : cases) {
    GameSpec spec;
    spec.scripts_bytes = c.bytes;
    GameRun run = RunGame(spec);
    EXPECT_EQ(run.result, 0) << c.what;
    ASSERT_EQ(run.boxes.size(), 1u) << c.what;
    EXPECT_EQ(run.boxes[0], "读取脚本失败。") << c.what;
  }
}

TEST(GameMain, MissingScriptsFileShowsMessage11) {
  GameSpec spec;
  // With no scripts file written at all, the box is the same as for an unreadable one.
  spec.write_scripts = false;
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0], "读取脚本失败。");
}

TEST(GameMain, SaveDataReplacesTheFileAndLoadDataReadsIt) {
  // The second save replaces the first; no file whose name contains "tmp" is left in the folder. A
  // missing file raises Errno::ENOENT; a path through missing folders raises a SystemCallError.
  GameRun run = RunGame(Sections({{0, "Main",
                                   "save_data({'a' => [1, 2.5, 'é']}, 'save1.dat')\n"
                                   "save_data([:second], 'save1.dat')\n"
                                   "p load_data('save1.dat'), Dir.entries('.').grep(/tmp/)\n"
                                   "begin\n  load_data('missing.dat')\nrescue Errno::ENOENT\n  p :enoent\nend\n"
                                   "begin\n  save_data(1, 'no/such/dir/x.dat')\nrescue SystemCallError\n  p :cannot\nend\n"}}));
  ASSERT_EQ(run.boxes.size(), 3u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "[:second]\n[]");
  EXPECT_EQ(run.boxes[1], ":enoent");
  EXPECT_EQ(run.boxes[2], ":cannot");
}

TEST(GameMain, LoadDataTagsEncodinglessStringsAsUtf8) {
  // Marshal bytes of ["héllo"] as an old tool wrote them: no encoding ivar.
  std::string old = std::string("\x04\x08[\x06\"\x0bh\xc3\xa9llo", 12);
  GameSpec spec = Sections({{0, "Main", "s = load_data('old.dat')[0]\np s.encoding, s.size\n"}});
  spec.files["old.dat"] = old;
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "#<Encoding:UTF-8>\n5");
}

TEST(GameMain, SettingsAreWrittenBackAfterTheScriptsRan) {
  GameRun run = RunGame(Sections({{0, "Main", "Graphics.update\n"}}));
  std::string settings = ReadFile(run.folder + "/.settings.ini");
  // The file in the game folder holds a registry-style section; SmoothMode's value is not checked,
  // WaitForVsync must be 0.
  EXPECT_NE(settings.find("[Software\\Corvane\\Marl]"), std::string::npos) << settings;
  EXPECT_NE(settings.find("SmoothMode=dword:"), std::string::npos);
  EXPECT_NE(settings.find("WaitForVsync=dword:0"), std::string::npos);
}

struct EditorLeftover {
  const char* eval;  // what an editor evaluated before the game started
  const char* box;   // the start of the one box the player sees
};

TEST(GameMain, ClassesAnEditorReplacedEndTheStartCleanly) {
  const EditorLeftover cases[] = {
      {"MarlError = 1", "执行脚本时发生 TypeError 。\n\nMarlError is not a class"},
      {"Graphics = 1", "执行脚本时发生 TypeError 。\n\nGraphics is not a module"},
      {"Input = 'x'", "执行脚本时发生 TypeError 。\n\nInput is not a module"},
  };
  for (const auto& c : cases) {
    GameSpec spec = Sections({{0, "Main", "p :never\n"}});
    // The evaluated text rebinds a constant the runtime needs before any section runs; the start
    // ends with a TypeError box of the form that names no section or line, exit status 0 and
    // result 0.
    spec.env["GAME_HOST_EVAL"] = c.eval;
    GameRun run = RunGame(spec);
    EXPECT_EQ(run.exit_status, 0) << c.eval << "\n" << run.stderr_text;
    EXPECT_EQ(run.result, 0) << c.eval;
    ASSERT_EQ(run.boxes.size(), 1u) << c.eval << "\n" << run.stderr_text;
    EXPECT_EQ(run.boxes[0].rfind(c.box, 0), 0u) << c.eval << ": " << run.boxes[0];
  }
}

struct BuiltinError {
  const char* what;
  const char* line3;  // the third line of section 1, "Scene"
  const char* box;    // the start of the box
};

TEST(GameMain, ErrorsInsideBuiltInMethodsNameTheScriptLine) {
  // Some built-ins of the interpreter are written in Ruby themselves; their
  // own frames come first in the backtrace and must not hide the script's.
  const BuiltinError cases[] = {
      {"Float", "Float('abc')\n", "脚本 'Scene' 的 3 行 发生了 ArgumentError。"},
      {"removed class", "load_data('old.dat')\n", "脚本 'Scene' 的 3 行 发生了 ArgumentError。\n\nundefined class/module Gone"},
      {"pack", "[1].pack(3)\n", "脚本 'Scene' 的 3 行 发生了 TypeError。"},
      {"warn", "warn('x', uplevel: -1)\n", "脚本 'Scene' 的 3 行 发生了 ArgumentError。"},
  };
  for (const auto& c : cases) {
    GameSpec spec = Sections({{0, "Setup", "x = 1\n"}, {1, "Scene", std::string("a = 1\nb = 2\n") + c.line3}});
    // An object of a class the game no longer defines, as an old save holds.
    spec.files["old.dat"] = std::string("\x04\x08o:\x09Gone\x00", 10);
    GameRun run = RunGame(spec);
    EXPECT_EQ(run.result, 65536 + 3) << c.what;
    ASSERT_EQ(run.boxes.size(), 1u) << c.what << "\n" << run.stderr_text;
    EXPECT_EQ(run.boxes[0].rfind(c.box, 0), 0u) << c.what << ": " << run.boxes[0];
  }
}

TEST(GameMain, GetAsyncKeyStateReportsPressesSinceTheLastCall) {
  // Z goes down in frame 2 and up in frame 3, and down again in frame 5.
  GameSpec spec = Sections({{0, "Main",
                             "k = Win32API.new('user32', 'GetAsyncKeyState', 'i', 'i')\n"
                             "a = k.call(0x5A)\n"
                             "2.times { Graphics.update }\n"
                             "b = k.call(0x5A)\nc = k.call(0x5A)\n"
                             "2.times { Graphics.update }\n"
                             "d = k.call(0x5A)\ne = k.call(0x5A)\n"
                             "p a, b, c, d, e\n"}});
  spec.files["keys.txt"] = "2 down Z\n3 up Z\n5 down Z\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  // -32768 is the sign bit 0x8000 read as a signed 16-bit value; adding bit 0 gives -32767.
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  // Pressed and released between two calls: bit 0 alone. Held: the sign bit,
  // with bit 0 only in the first call after the press.
  EXPECT_EQ(run.boxes[0], "0\n1\n0\n-32767\n-32768");
}

TEST(GameMain, Win32ApiCallsThatRaiseLeakNothing) {
  if (kAddressSanitizer) GTEST_SKIP() << "resident memory and rescued raises are not measurable under the sanitizer";
  // Profile strings read into a frozen buffer raise FrozenError; ten
  // thousand rescued calls must not grow the process (each one used to keep
  // the parsed settings file, some 4 KB here).
  GameSpec spec = Sections({{0, "Main",
                             "get = Win32API.new('kernel32', 'GetPrivateProfileStringA', 'pppplp', 'l')\n"
                             "buf = (\"\\0\" * 256).freeze\n"
                             "def rss; File.read('/proc/self/statm').split[1].to_i * 4096; end\n"
                             "call = lambda { |n| n.times { |i| begin\n"
                             "  Graphics.update if i % 1000 == 0\n"
                             "  get.call('Game', 'Title', 'none', buf, 256, '.\\\\Game.ini')\n"
                             "rescue FrozenError\nend } }\n"
                             "call.(3000)\nGC.start\nbefore = rss\n"
                             "call.(10000)\nGC.start\n"
                             "p((rss - before) / 1048576)\n"}});
  // A 200-character title and 20 keys of 40 characters make the parsed file large, so a copy kept
  // per call would add up over 10000 calls.
  std::string ini = "[Game]\nTitle=" + std::string(200, 't') + "\n";
  for (int i = 0; i < 20; ++i) ini += "Key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
  spec.files["Game.ini"] = ini;
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  // The box must be a plain integer before atoi reads it; the script computes it from
  // /proc/self/statm pages × 4096, after 3000 warm-up calls and GC.start, so one-time allocations
  // fall before the baseline.
  ASSERT_EQ(run.boxes[0].find_first_not_of("-0123456789"), std::string::npos) << run.boxes[0];
  EXPECT_LT(std::atoi(run.boxes[0].c_str()), 8) << "MB grown: " << run.boxes[0];
}

TEST(GameMain, Win32ApiProfileStringsAndUnknownFunctions) {
  GameSpec spec = Sections({{0, "Main",
                             "get = Win32API.new('kernel32', 'GetPrivateProfileStringA', 'pppplp', 'l')\n"
                             "buf = \"\\0\" * 16\n"
                             "n = get.call('Game', 'Title', '', buf, 16, '.\\\\Game.ini')\n"
                             "odd = Win32API.new('user32', 'SomethingElse', 'l', 'l')\n"
                             "p n, buf.delete(\"\\0\"), odd.call(3)\n"}});
  // "[game]" and "title" match 'Game' and 'Title', and the spaces around = are dropped. A 16-byte
  // buffer takes 15 characters plus a NUL, and 15 is returned. The unknown function returns 0 and
  // its name shows in lower case on standard error.
  spec.files["Game.ini"] = "[game]\ntitle = A Long Game Title Here\n";
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "15\n\"A Long Game Tit\"\n0");
  EXPECT_NE(run.stderr_text.find("somethingelse"), std::string::npos);
}

}  // namespace
}  // namespace marl::test
