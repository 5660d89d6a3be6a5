// Whole-runtime figures, measured on the player's C host in a child process:
//   BM_StartToFirstUpdate  process start → first Graphics.update returned (headless)
//   BM_IdleGame            a game doing nothing but Graphics.update at 40 fps for
//                          10 s of real time: frames counted and CPU used
// Run: ./bench/bench_host_runtime --benchmark_repetitions=5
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

#include "resource/scripts_file.h"

namespace {

namespace fs = std::filesystem;

std::string MakeGame(const std::string& text) {
  std::string dir = (fs::temp_directory_path() / "marl-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  std::string bytes;
  marl::resource::EncodeScriptsFile({{0, "Main", text}}, bytes);
  fs::create_directories(dir + "/Data");
  std::ofstream(dir + "/Data/Scripts.rxdata", std::ios::binary) << bytes;
  return dir;
}

// Runs the host in dir; returns its standard output; *cpu_s gets its CPU time.
std::string RunHost(const std::string& dir, double* cpu_s) {
  std::string out = dir + "/out.txt";
  struct rusage before;
  getrusage(RUSAGE_CHILDREN, &before);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen(out.c_str(), "w", stdout)) _exit(127);
    setenv("MARL_HEADLESS", "1", 1);
    execl(MARL_GAME_HOST, MARL_GAME_HOST, "Data/Scripts.rxdata", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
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

int64_t RealtimeNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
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

}  // namespace

BENCHMARK_MAIN();
