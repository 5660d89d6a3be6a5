#!/usr/bin/env python3
"""Soak run: plays a game for a long time headless and checks that it neither
grows nor slows.

The game (the bundled demo by default) is driven by an input list played
over and over; between two rounds F12 resets the game, so every round starts
again at the title. The player's --stats gives, every 400 frames, the
resident memory and the longest frame work of the period. The run fails when
resident memory after the first reset grows by more than --max-growth
percent (the median of the last rounds against that of the first rounds
after the reset, taken at the same moment of each round), or when, after the first round, a frame's work takes longer than one
frame period (25 ms at the demo's 40 frames per second) of processor time. The first round is
reported on its own: it reads every file for the first time and loads the
SoundFont, which takes a few hundred milliseconds once.

  tests/soak/soak.py [--player build/release/player/marl] [--game demo]
                     [--input demo/tests/full_play.input] [--frames 144000]
                     [--reset-every 4000] [--real-time]

With --real-time the game runs paced by the real clock (use a few thousand
frames): the processor use figures are then those a player sees.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def read_events(path):
    """The key and shot lines of an input list as (frame, action, arg); the
    seed and end lines are dropped (each round is its own game)."""
    events = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#') or words[0] in ('seed', 'end'):
                continue
            if words[1] == 'shot':
                continue  # a soak takes no pictures
            events.append((int(words[0]), words[1], words[2]))
    return events


def build_list(events, frames, reset_every):
    """Rounds of the list, each followed by F12, until frames are reached."""
    last = max((e[0] for e in events), default=0)
    round_len = max(reset_every, last + 80)
    lines = []
    start = 0
    rounds = 0
    while start + round_len <= frames:
        for frame, action, key in events:
            lines.append(f"{start + frame} {action} {key}")
        # Hold F12 for a few frames, then let go: the game starts again.
        lines.append(f"{start + round_len - 10} down F12")
        lines.append(f"{start + round_len - 4} up F12")
        start += round_len
        rounds += 1
    return lines, round_len, rounds


def parse_stats(path):
    periods = []
    with open(path) as f:
        for line in f:
            words = line.split()
            periods.append({words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)})
    return periods


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--player', default=os.path.join(ROOT, 'build/release/player/marl'))
    parser.add_argument('--game', default=os.path.join(ROOT, 'demo'))
    parser.add_argument('--input', default=os.path.join(ROOT, 'demo/tests/full_play.input'))
    parser.add_argument('--frames', type=int, default=144000, help='frames to play (40 per second of game time)')
    parser.add_argument('--reset-every', type=int, default=4000, help='frames between two presses of F12')
    parser.add_argument('--max-growth', type=float, default=5.0, help='percent of resident memory')
    parser.add_argument('--budget-ms', type=float, default=25.0, help='longest allowed frame work')
    parser.add_argument('--real-time', action='store_true', help='pace by the real clock')
    parser.add_argument('--analyse', metavar='STATS', help='only report on the statistics of an earlier run')
    args = parser.parse_args()

    lines, round_len, rounds = build_list(read_events(args.input), args.frames, args.reset_every)
    if args.analyse:
        sys.exit(report(parse_stats(args.analyse), round_len, args, args.analyse))
    if rounds == 0:
        sys.exit(f"soak: --frames {args.frames} is shorter than one round ({round_len} frames)")
    # The run's list, saves and statistics; kept, so that --analyse can read
    # the statistics again.
    work = tempfile.mkdtemp(prefix='marl-soak-')
    list_path = os.path.join(work, 'soak.input')
    with open(list_path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    stats_path = os.path.join(work, 'stats.txt')
    env = dict(os.environ)
    env.setdefault('XDG_DATA_HOME', os.path.join(work, 'data'))
    env['SDL_AUDIODRIVER'] = env.get('SDL_AUDIODRIVER', 'dummy')
    if not args.real_time:
        env['MARL_VIRTUAL_CLOCK'] = '1'
    cmd = [args.player, '--headless', '--frames', str(rounds * round_len), '--input', list_path,
           '--stats', stats_path, args.game]
    print('soak:', ' '.join(cmd), flush=True)
    result = subprocess.run(cmd, env=env)
    if result.returncode != 0:
        sys.exit(f"soak: the player ended with status {result.returncode}")

    sys.exit(report(parse_stats(stats_path), round_len, args, stats_path))


def report(periods, round_len, args, stats_path):
    """Prints the figures of a run and returns its exit status."""
    if not periods:
        print('soak: no statistics were written')
        return 1
    period = int(periods[0]['frames'])
    # Memory is compared at the same moment of every round: the last period
    # before its F12, when the round's play is over. Rounds differ inside
    # (the battle loads its pictures and music, the reset frees them), so a
    # leak shows as growth from one round's end to the next.
    # The moment: three quarters into the round, in the idle tail after the
    # list's play (F12's held frames are not updates, so later rounds drift
    # by a few frames against the update count).
    ends = []
    for k in range(1, int(periods[-1]['frames']) // round_len + 1):
        target = k * round_len - round_len // 4
        ends.append(min(periods, key=lambda p: abs(p['frames'] - target)))
    ends = ends or periods
    # The heap's size at a given moment varies by several per cent from
    # round to round (when the collector last ran, which blocks the allocator
    # kept), without a trend; a leak is a trend. So the median of the first
    # rounds after the reset is compared with the median of the last ones.
    later = ends[1:] or ends
    m = max(3, len(later) // 4)
    base = statistics.median(p['rss_kb'] for p in later[:m])
    final = statistics.median(p['rss_kb'] for p in later[-m:])
    growth = 100.0 * (final - base) / base
    first_round = [p for p in periods if p['frames'] <= round_len + period]
    warm = [p for p in periods if p['frames'] > round_len + period] or periods
    worst = max(warm, key=lambda p: p['work_max_ms'])
    worst_cpu = max(warm, key=lambda p: p.get('work_cpu_max_ms', 0))
    first_worst = max(first_round or periods, key=lambda p: p['work_max_ms'])
    mean_work = sum(p['work_mean_ms'] for p in periods) / len(periods)
    cpu = [p['cpu_pct'] for p in periods]
    print(f"frames {int(periods[-1]['frames'])} in rounds of {round_len}")
    print(f"resident memory three quarters into each round: median of the first {m} rounds after the "
          f"first reset {base / 1024:.1f} MB, of the last {m} {final / 1024:.1f} MB: growth {growth:.2f} % "
          f"(limit {args.max_growth} %); rounds range {min(p['rss_kb'] for p in later) / 1024:.1f} to "
          f"{max(p['rss_kb'] for p in later) / 1024:.1f} MB, the whole run "
          f"{min(p['rss_kb'] for p in periods) / 1024:.1f} to {max(p['rss_kb'] for p in periods) / 1024:.1f} MB")
    print(f"frame work: mean {mean_work:.3f} ms; first round longest {first_worst['work_max_ms']:.2f} ms; "
          f"after it longest {worst['work_max_ms']:.2f} ms in the period ending at frame "
          f"{int(worst['frames'])}, most processor time for one frame {worst_cpu.get('work_cpu_max_ms', 0):.2f} ms "
          f"(budget {args.budget_ms} ms)")
    print(f"processor use per period: min {min(cpu):.1f} %, mean {sum(cpu) / len(cpu):.1f} %, "
          f"max {max(cpu):.1f} % of one core{'' if args.real_time else ' (virtual clock: no waiting)'}")
    print(f"statistics: {stats_path}")
    failed = False
    if growth > args.max_growth:
        print('soak: FAILED: resident memory grew too much')
        failed = True
    # The processor time of a frame is the runtime's own cost; its real time
    # also holds what other programs took of the processor meanwhile, so on a
    # shared machine only the former is checked (both are printed).
    if worst_cpu.get('work_cpu_max_ms', worst['work_max_ms']) > args.budget_ms:
        print('soak: FAILED: a frame took longer than its budget')
        failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    main()
