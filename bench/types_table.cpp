// Table#[] against Array#[] in the loop game scripts run most: reading every
// cell of a 3-layer 100 x 100 map (passability checks). The same Ruby loop
// reads t[x, y, z] from a Table and a[z][y][x] from nested Arrays holding
// the same values; a third loop reads one Array row per cell (row[x]) to
// show the cost of a single Array#[]. Each iteration reads 30 000 cells.
//
// Run from the build folder: ./bench/bench_types_table
// The figure that matters is the Table loop's time over the nested-Array
// loop's time (required: at most 1.3), reported by BM_TableOverNestedArray.
#include <benchmark/benchmark.h>
#include <ruby.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "types/register.h"

namespace {

const char kLoops[] = R"rb(
  def marl_bench_table(t)
    sum = 0
    z = 0
    while z < 3
      y = 0
      while y < 100
        x = 0
        while x < 100
          sum += t[x, y, z]
          x += 1
        end
        y += 1
      end
      z += 1
    end
    sum
  end

  def marl_bench_nested(a)
    sum = 0
    z = 0
    while z < 3
      y = 0
      while y < 100
        x = 0
        while x < 100
          sum += a[z][y][x]
          x += 1
        end
        y += 1
      end
      z += 1
    end
    sum
  end

  def marl_bench_row(a)
    sum = 0
    z = 0
    while z < 3
      y = 0
      while y < 100
        row = a[z][y]
        x = 0
        while x < 100
          sum += row[x]
          x += 1
        end
        y += 1
      end
      z += 1
    end
    sum
  end

  $marl_table = Table.new(100, 100, 3)
  3.times { |z| 100.times { |y| 100.times { |x| $marl_table[x, y, z] = (x * 7 + y * 3 + z) % 50 } } }
  $marl_nested = Array.new(3) { |z| Array.new(100) { |y| Array.new(100) { |x| $marl_table[x, y, z] } } }
)rb";

VALUE CallLoop(const char* method, const char* global) {
  return rb_funcall(Qnil, rb_intern(method), 1, rb_gv_get(global));
}

void Run(benchmark::State& state, const char* method, const char* global) {
  for (auto _ : state) {
    VALUE sum = CallLoop(method, global);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 30000);
}

void BM_TableIndex(benchmark::State& state) { Run(state, "marl_bench_table", "$marl_table"); }
void BM_NestedArrayIndex(benchmark::State& state) { Run(state, "marl_bench_nested", "$marl_nested"); }
void BM_ArrayRowIndex(benchmark::State& state) { Run(state, "marl_bench_row", "$marl_nested"); }

double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// The two loops run alternately on the same thread, and two figures are
// reported: "fastest_ratio", the fastest Table loop over the fastest Array
// loop (the runs least disturbed by other work on a shared machine), and
// "median_pair_ratio", the median of the ratios of each adjacent pair.
void BM_TableOverNestedArray(benchmark::State& state) {
  std::vector<double> ratios;
  double fastest_table = 1e300;
  double fastest_array = 1e300;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    benchmark::DoNotOptimize(CallLoop("marl_bench_table", "$marl_table"));
    const double t1 = ThreadCpuNs();
    benchmark::DoNotOptimize(CallLoop("marl_bench_nested", "$marl_nested"));
    const double t2 = ThreadCpuNs();
    ratios.push_back((t1 - t0) / (t2 - t1));
    fastest_table = std::min(fastest_table, t1 - t0);
    fastest_array = std::min(fastest_array, t2 - t1);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["median_pair_ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
  state.counters["fastest_ratio"] = ratios.empty() ? 0.0 : fastest_table / fastest_array;
  state.counters["table_ns_per_cell"] = fastest_table / 30000;
  state.counters["array_ns_per_cell"] = fastest_array / 30000;
}
BENCHMARK(BM_TableOverNestedArray)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// On a shared machine the fastest of several repetitions is the figure
// least disturbed by other work; run with --benchmark_repetitions=N.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_TableIndex)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_NestedArrayIndex)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ArrayRowIndex)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

}  // namespace

int main(int argc, char** argv) {
  {
    RUBY_INIT_STACK;
    ruby_init();
  }
  marl::types::RegisterTable();
  int state = 0;
  rb_eval_string_protect(kLoops, &state);
  if (state) {
    std::fprintf(stderr, "setting up the loops failed\n");
    return 1;
  }
  // The loops must agree before their times mean anything.
  if (!rb_equal(CallLoop("marl_bench_table", "$marl_table"), CallLoop("marl_bench_nested", "$marl_nested"))) {
    std::fprintf(stderr, "the Table and Array loops disagree\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
