// marl: the player. Opens a game folder (the bundled demo by default), creates
// the window and runs the game through libmarl.so.
//
// Exit status: 0 when the game ended normally, 1 after a script error, 2 for
// a player error (missing folder, bad option, a Depot that is not installed).
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game_folder.h"
#include "marl/marl.h"
#include "platform/message_box.h"

namespace {

// Message 1 of the runtime's message texts.
const char kDepotMissingText[] = "没有发现 Marl-Depot %s。";

void Usage(FILE* out) {
  std::fprintf(out,
               "Usage: marl [options] [GAME_DIR]\n"
               "Runs the game in GAME_DIR (the bundled demo when none is given).\n\n"
               "Options:\n"
               "  --headless      run without a display or sound device\n"
               "  --fullscreen    start in full screen\n"
               "  --scale N       open the window at N times the 640 x 480 screen\n"
               "  --integer-scale scale the picture by whole factors only\n"
               "  --smooth        smooth (linear) scaling instead of sharp pixels\n"
               "  --frames N      end the game after N frames (Graphics.update calls and\n"
               "                  frames of the settings dialog)\n"
               "  --screenshot FILE  write the last frame as a PNG file when the game ends\n"
               "  --audio-capture FILE  record the game's sound to FILE (a WAVE file)\n"
               "  --input FILE    replay key events from FILE (lines: FRAME down|up KEY);\n"
               "                  a line FRAME shot PNG writes the screen as that frame begins\n"
               "  --record FILE   write the keys of this session to FILE, for --input to replay\n"
               "  --stats FILE    write frame times, processor use and memory to FILE every\n"
               "                  400 frames\n"
               "  --help          show this text\n"
               "  --version       show the version\n");
}

int PlayerError(const std::string& message) {
  std::fprintf(stderr, "marl: %s\n", message.c_str());
  return 2;
}

// A whole number from 1 to max, or 0 when the text is not one.
long PositiveNumber(const char* text, long max) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1 || n > max) return 0;
  return n;
}

// Names given on the command line are relative to where the player started;
// the player then enters the game folder.
void SetPathFromHere(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] == '/' || value[0] == '\0') return;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) setenv(variable, (std::string(cwd) + "/" + value).c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  bool fullscreen = false;
  long scale = 1;
  std::string game_dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("marl %s\n", MARL_VERSION);
      return 0;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--fullscreen") {
      fullscreen = true;
    } else if (a == "--scale") {
      if (i + 1 >= argc || (scale = PositiveNumber(argv[i + 1], 16)) == 0) {
        return PlayerError("--scale needs a whole number from 1 to 16");
      }
      ++i;
    } else if (a == "--integer-scale") {
      setenv("MARL_INTEGER_SCALE", "1", 1);
    } else if (a == "--smooth") {
      setenv("MARL_SCALE_FILTER", "smooth", 1);
    } else if (a == "--frames") {
      if (i + 1 >= argc || PositiveNumber(argv[i + 1], 2147483647L) == 0) {
        return PlayerError("--frames needs a whole number of at least 1");
      }
      setenv("MARL_FRAME_LIMIT", argv[++i], 1);
    } else if (a == "--audio-capture") {
      if (i + 1 >= argc) return PlayerError("--audio-capture needs a file");
      setenv("MARL_AUDIO_CAPTURE", argv[++i], 1);
    } else if (a == "--stats") {
      if (i + 1 >= argc) return PlayerError("--stats needs a file");
      setenv("MARL_STATS", argv[++i], 1);
    } else if (a == "--screenshot") {
      if (i + 1 >= argc) return PlayerError("--screenshot needs a file");
      setenv("MARL_SCREENSHOT", argv[++i], 1);
    } else if (a == "--input") {
      if (i + 1 >= argc) return PlayerError("--input needs a file");
      setenv("MARL_INPUT_SCRIPT", argv[++i], 1);
    } else if (a == "--record") {
      if (i + 1 >= argc) return PlayerError("--record needs a file");
      setenv("MARL_RECORD", argv[++i], 1);
    } else if (!a.empty() && a[0] == '-') {
      Usage(stderr);
      return PlayerError("unknown option " + a);
    } else if (game_dir.empty()) {
      game_dir = a;
    } else {
      return PlayerError("more than one game folder given");
    }
  }
  if (game_dir.empty()) game_dir = MARL_DEMO_DIR;
  if (std::getenv("MARL_RECORD") && std::getenv("MARL_INPUT_SCRIPT")) {
    return PlayerError("--record and --input cannot be used together");
  }
  if (const char* env = std::getenv("MARL_HEADLESS"); env && std::strcmp(env, "1") == 0) headless = true;
  if (headless) setenv("MARL_HEADLESS", "1", 1);

  // The runtime enters full screen itself after its start-up has set up the
  // window (which starts windowed).
  if (fullscreen && !headless) setenv("MARL_FULLSCREEN", "1", 1);

  SetPathFromHere("MARL_INPUT_SCRIPT");
  SetPathFromHere("MARL_SCREENSHOT");
  SetPathFromHere("MARL_STATS");
  SetPathFromHere("MARL_SETTINGS");
  SetPathFromHere("MARL_RECORD");
  SetPathFromHere("MARL_AUDIO_CAPTURE");

  marl::player::GameConfig config;
  std::string error;
  if (!marl::player::ReadGameConfig(game_dir, config, &error)) return PlayerError(error);
  if (chdir(game_dir.c_str()) != 0) return PlayerError("cannot enter " + game_dir);

  // The Depots that Game.ini names are set up before the game runs, so that
  // its names resolve in them too. A Depot that is not installed ends the
  // player with the runtime's message 1, which names it.
  char missing_depot[260];
  if (MarlSetupDepot(config.settings_file.c_str(), missing_depot, sizeof missing_depot) == 0) {
    char text[512];
    std::snprintf(text, sizeof text, kDepotMissingText, missing_depot);
    marl::platform::ShowMessageBox(nullptr, config.title, text,
                                   marl::platform::kMbOk | marl::platform::kMbIconWarning);
    return 2;
  }

  std::string scripts_file;
  int scripts_fd = -1;
  if (!marl::player::PrepareScripts(config.scripts, &scripts_file, &scripts_fd, &error)) {
    return PlayerError(error);
  }

  // Headless, SDL's dummy video driver gives a window object without a
  // display; the runtime then shows nothing and opens no device.
  if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return PlayerError(std::string("cannot start the video system: ") + SDL_GetError());
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Window* window =
      SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       static_cast<int>(640 * scale), static_cast<int>(480 * scale), flags);
  if (!window) return PlayerError(std::string("cannot create the window: ") + SDL_GetError());

  MarlInitialize(nullptr);
  // The runtime takes the window over and destroys it when the game ends.
  int32_t result = MarlGameMain(window, scripts_file.c_str(), config.archive.c_str());
  MarlFinalize();
  if (scripts_fd >= 0) close(scripts_fd);
  SDL_Quit();

  if (result != 0) {
    std::fprintf(stderr, "marl: the game ended with a script error in section %d, line %d\n",
                 result >> 16, result & 0xFFFF);
    return 1;
  }
  return 0;
}
