#!/usr/bin/env python3
"""Paired speed ratios of our operations against their peers.

Runs one benchmark binary once per case, with the case's two benchmarks
(BM_<Case>_marl and BM_<Case>_<peer>) repeated and randomly interleaved, so
that each repetition of ours is measured close in time to one of the peer's.
Prints the median processor times and the median of the per-repetition
ratios, which shrugs off the load of other programs on a shared machine far
better than a ratio of two separate runs.

    MARL_SIMD=sse2 bench/pair_ratios.py build/rel/bench/bench_engine_blt \\
        AddBlt DynamicToneColor StretchSmooth FillRect --repetitions 9
"""
import argparse
import json
import statistics
import subprocess
import sys


def run_case(binary, case, repetitions, min_time):
    out = subprocess.run(
        [binary, f"--benchmark_filter=^BM_{case}_",
         f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true",
         f"--benchmark_min_time={min_time}",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        side = b["run_name"].rsplit("_", 1)[1]
        # Processor time: the time a busy machine keeps the benchmark off the
        # processor is not counted, while wall time would count it.
        times.setdefault(side, []).append(b["cpu_time"])
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("cases", nargs="+")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", default="0.3")
    args = parser.parse_args()
    print(f"{'case':<20}{'marl us':>10}{'peer':>8}{'peer us':>10}{'ratio':>8}  per repetition")
    for case in args.cases:
        times = run_case(args.binary, case, args.repetitions, args.min_time)
        ours = times.get("marl", [])
        peers = [k for k in times if k != "marl"]
        if not ours or not peers:
            print(f"{case}: no pair found", file=sys.stderr)
            continue
        theirs = times[peers[0]]
        ratios = [a / b for a, b in zip(ours, theirs)]
        print(f"{case:<20}{statistics.median(ours):>10.1f}{peers[0]:>8}{statistics.median(theirs):>10.1f}"
              f"{statistics.median(ratios):>8.2f}  " + " ".join(f"{r:.2f}" for r in ratios))


if __name__ == "__main__":
    main()
