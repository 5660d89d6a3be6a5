// Whole-runtime figures, measured on the player's C host in a child process:
//   BM_StartToFirstUpdate  process start → first Graphics.update returned (headless)
//   BM_OneUpdateGame       a game of one Graphics.update: process start → process
//                          gone, headless (the ending and its clean-up included)
//   BM_EndOfGame           the game's last statement → process gone
//   BM_ResetToFirstFrame   F12 seen by Graphics.update → the first frame of the new
//                          run drawn (the first Graphics.update of section 0); the key
//                          is held for one frame, which the runner keeps alive
//   BM_IdleGame            a game doing nothing but Graphics.update at 40 fps for
//                          10 s of real time: frames counted and CPU used
//   BM_AllocatingGame/N    the same with N objects allocated every frame: frames
//                          shown per second of real time (40 is the target)
// Run: ./bench/bench_host_runtime --benchmark_repetitions=5
// MARL_BENCH_HOST=/path/to/game_host measures another build's host (a
// baseline) with the same games.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resource/scripts_file.h"

namespace {

namespace fs = std::filesystem;

std::string MakeGame(const std::vector<std::string>& sections) {
  std::string dir = (fs::temp_directory_path() / "marl-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  std::vector<marl::resource::ScriptSection> list;
  for (size_t i = 0; i < sections.size(); ++i) {
    list.push_back({static_cast<int>(i), "S" + std::to_string(i), sections[i]});
  }
  std::string bytes;
  marl::resource::EncodeScriptsFile(list, bytes);
  fs::create_directories(dir + "/Data");
  std::ofstream(dir + "/Data/Scripts.rxdata", std::ios::binary) << bytes;
  return dir;
}

std::string MakeGame(const std::string& text) { return MakeGame(std::vector<std::string>{text}); }

int64_t RealtimeNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Runs the host in dir; returns its standard output; *cpu_s gets its CPU
// time and *wall_s the time from fork to its end. The settings file stays
// in the game folder, so that a benchmark never touches the user's.
std::string RunHost(const std::string& dir, double* cpu_s, double* wall_s = nullptr,
                    const char* input_script = nullptr) {
  std::string out = dir + "/out.txt";
  struct rusage before;
  getrusage(RUSAGE_CHILDREN, &before);
  const int64_t start = RealtimeNs();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen(out.c_str(), "w", stdout)) _exit(127);
    setenv("MARL_HEADLESS", "1", 1);
    setenv("MARL_SETTINGS", (dir + "/settings.ini").c_str(), 1);
    if (input_script) setenv("MARL_INPUT_SCRIPT", input_script, 1);
    const char* host = std::getenv("MARL_BENCH_HOST");
    if (!host || !*host) host = MARL_GAME_HOST;
    execl(host, host, "Data/Scripts.rxdata", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (wall_s) *wall_s = (RealtimeNs() - start) / 1e9;
  struct rusage after;
  getrusage(RUSAGE_CHILDREN, &after);
  auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  if (cpu_s) {
    *cpu_s = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
  }
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_StartToFirstUpdate(benchmark::State& state) {
  std::string dir = MakeGame(
      "Graphics.update\n"
      "$stdout.write(Process.clock_gettime(Process::CLOCK_REALTIME, :nanosecond).to_s + \"\\n\")\n"
      "$stdout.flush\nexit\n");
  for (auto _ : state) {
    int64_t start = RealtimeNs();
    std::string out = RunHost(dir, nullptr);
    int64_t first_update = std::strtoll(out.c_str(), nullptr, 10);
    state.SetIterationTime((first_update - start) / 1e9);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OneUpdateGame(benchmark::State& state) {
  std::string dir = MakeGame("Graphics.update\n");
  double cpu_total = 0;
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    RunHost(dir, &cpu, &wall);
    cpu_total += cpu;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_ms"] = cpu_total * 1000.0 / static_cast<double>(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_OneUpdateGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EndOfGame(benchmark::State& state) {
  // The game's last statement → the process gone: the runner's and the
  // frame's clean-up, the settings written back, the process exit.
  std::string dir = MakeGame(
      "Graphics.update\n"
      "$stdout.write(Process.clock_gettime(Process::CLOCK_REALTIME, :nanosecond).to_s + \"\\n\")\n"
      "$stdout.flush\n");
  for (auto _ : state) {
    std::string out = RunHost(dir, nullptr);
    const int64_t end = RealtimeNs();
    state.SetIterationTime((end - std::strtoll(out.c_str(), nullptr, 10)) / 1e9);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_EndOfGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResetToFirstFrame(benchmark::State& state) {
  // Section 0 of the second run reports the time since Section 1 of the
  // first run saw the reset (globals survive a reset) as it calls its first
  // Graphics.update, which draws the frame at once; then the time when that
  // update returns, after its wait for the frame time (update_returned_ms).
  std::string dir = MakeGame(std::vector<std::string>{
      "def now_ns; Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond); end\n"
      "if $reset_ns\n"
      "  drawn = now_ns - $reset_ns\n  Graphics.update\n  returned = now_ns - $reset_ns\n"
      "  $stdout.write(\"#{drawn} #{returned}\\n\")\n$stdout.flush\n  exit\n"
      "end\n",
      "begin\n  loop { Graphics.update }\nensure\n  $reset_ns ||= now_ns\nend\n"});
  std::ofstream(dir + "/keys.txt") << "5 down F12\n6 up F12\n";
  double returned_total = 0;
  for (auto _ : state) {
    std::string out = RunHost(dir, nullptr, nullptr, (dir + "/keys.txt").c_str());
    char* rest = nullptr;
    const long long drawn = std::strtoll(out.c_str(), &rest, 10);
    returned_total += std::strtoll(rest, nullptr, 10) / 1e6;
    state.SetIterationTime(drawn / 1e9);
  }
  state.counters["update_returned_ms"] = returned_total / static_cast<double>(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_ResetToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleGame(benchmark::State& state) {
  std::string dir = MakeGame(
      "tick = Win32API.new('kernel32', 'GetTickCount', '', 'l')\n"
      "Graphics.update\nt0 = tick.call\nc0 = Graphics.frame_count\n"
      "Graphics.update while tick.call - t0 < 10000\n"
      "$stdout.write((Graphics.frame_count - c0).to_s + \"\\n\")\n$stdout.flush\nexit\n");
  double frames = 0, cpu = 0;
  for (auto _ : state) {
    double cpu_s = 0;
    std::string out = RunHost(dir, &cpu_s);
    frames = std::atof(out.c_str());
    cpu = cpu_s;
  }
  state.counters["frames_in_10s"] = frames;
  // CPU of the whole process over its life (about 10.3 s), in % of one core.
  state.counters["cpu_percent"] = cpu / 10.3 * 100.0;
  fs::remove_all(dir);
}
BENCHMARK(BM_IdleGame)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AllocatingGame(benchmark::State& state) {
  // Frames counted against the monotonic clock over 10 s; the objects stay
  // reachable for one frame, as a scene's per-frame temporaries do.
  std::string dir = MakeGame(
      "def now; Process.clock_gettime(Process::CLOCK_MONOTONIC); end\n"
      "n = " + std::to_string(state.range(0)) + "\n"
      "Graphics.update\nt0 = now\nc0 = Graphics.frame_count\n"
      "while now - t0 < 10\n  junk = Array.new(n) { Object.new }\n  Graphics.update\nend\n"
      "$stdout.write(((Graphics.frame_count - c0) / (now - t0)).to_s + \"\\n\")\n"
      "$stdout.flush\nexit\n");
  double fps = 0;
  for (auto _ : state) fps = std::atof(RunHost(dir, nullptr).c_str());
  state.counters["fps"] = fps;
  fs::remove_all(dir);
}
BENCHMARK(BM_AllocatingGame)->Arg(10000)->Arg(60000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
