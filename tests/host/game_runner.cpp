// Process helpers for the end-to-end tests.
#include "game_runner.h"

#include "image/image_loader.h"
#include "resource/nx_file.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace marl::test {

namespace fs = std::filesystem;

namespace {

// The folders MakeTempDir made, removed with their contents when the test
// process exits. Only the process that made them removes them: a child the
// tests fork leaves through exec or _exit, never through here. With
// MARL_KEEP_TEST_FILES set they stay, for a look after a failure.
class MadeFolders {
 public:
  // Runs when the test process exits normally. A forked child holds a copy of this object with the
  // parent's pid in owner_, so it removes nothing. remove_all errors are swallowed, so one folder
  // that cannot be removed does not stop the others.
  ~MadeFolders() {
    if (::getpid() != owner_ || std::getenv("MARL_KEEP_TEST_FILES") != nullptr) return;
    for (const std::string& path : paths_) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }
  // The mutex lets MakeTempDir be called from more than one thread at once.
  void Add(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    paths_.push_back(path);
  }

 private:
  // Set when Made() first builds the object, that is, in the process that first called
  // MakeTempDir.
  const pid_t owner_ = ::getpid();
  std::mutex lock_;
  std::vector<std::string> paths_;
};

// A function-local static, built on the first call and destroyed at normal exit. That is when the
// recorded folders are removed.
MadeFolders& Made() {
  static MadeFolders made;
  return made;
}

}  // namespace

// mkdtemp replaces the six X's in place with a unique suffix and creates the folder. Since C++17,
// t.data() is writable. Without a folder no test can run, so failure aborts.
std::string MakeTempDir() {
  std::string t = (fs::temp_directory_path() / "marl-test-XXXXXX").string();
  if (!mkdtemp(t.data())) std::abort();
  Made().Add(t);
  return t;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Creates missing parent folders, so callers may pass nested paths such as
  // "Data/Scripts.rxdata". Write failures are not reported.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A missing or unreadable file gives an empty string, since nothing is copied into ss.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each pixel's third byte becomes red and its first byte blue, giving 0xRRGGBB. With a 32-bit
// image the fourth byte is skipped.
Screenshot ReadScreenshot(const std::string& path) {
  Screenshot shot;
  resource::CNxFile file(path, resource::NXFILE_READ);
  if (!file.IsOpen()) return shot;
  image::CNxImageLoader loader;
  auto image = loader.Decode(file);
  if (!image) return shot;
  shot.width = image->Width();
  shot.height = image->Height();
  // For example, a 32-bit image gives a 4-byte step, so pixel x = 2 starts at row + 8.
  const int bytes = image->BitCount() / 8;
  for (int y = 0; y < shot.height; ++y) {
    const uint8_t* row = image->Row(y);
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = row + x * bytes;
      shot.pixels.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
    }
  }
  return shot;
}

namespace {

// A record reads "--- message box\ntitle: T\n<text>\n--- end\n". The title is the rest of the head
// line, and the text runs to the end marker, so it may span lines. An unfinished last record stops
// the scan.
void ParseLog(const std::string& log, GameRun& run) {
  const std::string head = "--- message box\ntitle: ";
  size_t pos = 0;
  while ((pos = log.find(head, pos)) != std::string::npos) {
    pos += head.size();
    size_t title_end = log.find('\n', pos);
    size_t end = log.find("\n--- end\n", title_end);
    if (title_end == std::string::npos || end == std::string::npos) break;
    run.titles.push_back(log.substr(pos, title_end - pos));
    run.boxes.push_back(log.substr(title_end + 1, end - title_end - 1));
    // The next search starts at this record's end marker, so a head line inside the box text is
    // not taken as a new record.
    pos = end;
  }
}

GameRun Spawn(const std::vector<std::string>& argv, const std::string& folder,
              const std::map<std::string, std::string>& env, int time_limit_s,
              long file_size_limit = 0) {
  GameRun run;
  run.folder = folder;
  const std::string log = folder + "/.messages.log";
  const std::string out = folder + "/.stdout";
  const std::string err = folder + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    // Every failure in the child ends with _exit(127). This never runs the child's static
    // destructors, so MadeFolders or test teardown code does not run there.
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("MARL_HEADLESS", "1", 1);
    setenv("MARL_MESSAGE_LOG", log.c_str(), 1);
    setenv("MARL_SETTINGS", (folder + "/.settings.ini").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // Applied after the fixed variables, so a test's own env entries override MARL_HEADLESS and
    // the others.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    // The child's output goes to files in the game folder, which the parent reads once the child
    // has ended.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    if (file_size_limit > 0) {
      // Writes past the limit fail with EFBIG (the signal that would end
      // the process is ignored), even for root.
      struct rlimit limit = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      signal(SIGXFSZ, SIG_IGN);
      // The limit also covers .stdout and .stderr opened above.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full or relative path. It also becomes the
    // program's own argv[0].
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_s);
  // waitpid with WNOHANG returns 0 while the child still runs. Polling every 5 ms lets the
  // deadline be checked.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so status holds the signal and no zombie is left.
      waitpid(pid, &status, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // For example, a normal exit with code 2 gives 2, and death by SIGKILL (9) gives 137, as a shell
  // reports it.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::string stdout_text = ReadFile(out);
  // result is set only when stdout begins with "result ". Otherwise it stays -1, for example when
  // the host died before printing.
  if (stdout_text.rfind("result ", 0) == 0) run.result = std::atoi(stdout_text.c_str() + 7);
  run.stderr_text = ReadFile(err);
  ParseLog(ReadFile(log), run);
  return run;
}

}  // namespace

// A non-empty scripts_bytes takes precedence over sections. The host is always given
// Data/Scripts.rxdata, even with write_scripts false, so the scripts must then come from the
// archive or be missing.
GameRun RunGame(const GameSpec& spec) {
  std::string folder = MakeTempDir();
  std::string bytes = spec.scripts_bytes;
  if (bytes.empty()) resource::EncodeScriptsFile(spec.sections, bytes);
  if (spec.write_scripts) WriteFile(folder + "/Data/Scripts.rxdata", bytes);
  for (const auto& [name, content] : spec.files) WriteFile(folder + "/" + name, content);
  std::map<std::string, std::string> env = spec.env;
  // emplace does not overwrite, so a MARL_VIRTUAL_CLOCK already in spec.env keeps its value.
  if (spec.virtual_clock) env.emplace("MARL_VIRTUAL_CLOCK", "1");
  std::vector<std::string> argv = {GAME_HOST_PATH, "Data/Scripts.rxdata"};
  if (!spec.archive.empty()) argv.push_back(spec.archive);
  return Spawn(argv, folder, env, spec.time_limit_s, spec.file_size_limit);
}

// The player starts in a fresh empty folder, with PLAYER_PATH as argv[0] followed by args.
GameRun RunPlayer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  int time_limit_s, long file_size_limit) {
  std::string folder = MakeTempDir();
  std::vector<std::string> argv = {PLAYER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, folder, env, time_limit_s, file_size_limit);
}

}  // namespace marl::test
