#!/usr/bin/env python3
"""How a campaign's time and memory grow with its number of files.

    programs/quarn-psd/bench/campaign_scale.py [BUILD_DIR] [COUNT ...]
        (default build/release; counts 100 1000 10000 100000)

For each count, that many small files (256 samples, a time column and one
channel, 10 kHz) are made in a temporary folder and averaged by one run,
    quarn-psd -q --nperseg 64 --campaign bench --files-from list.txt
Then one long campaign: LONG_FILES names (default 1000) of one file of
LONG_SAMPLES samples (default 1,000,000), hard links to it, so that the
disk holds one file while the run reads them all. Prints the wall time, the
time per file and per sample, and the run's peak resident memory.
"""
import os
import sys
import tempfile
import time
import random


def make_file(path, samples, rng):
    with open(path, "w") as f:
        f.write("".join(f"{i * 1e-4:.6f} {rng.gauss(0.0, 3.0):.6f}\n" for i in range(samples)))


def measured(psd, work, args):
    """Wall time and peak memory (MB) of one run."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.chdir(work)
        fd = os.open(os.devnull, os.O_RDWR)
        os.dup2(fd, 0)
        os.dup2(fd, 1)
        os.execv(psd, [psd, *args])
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"quarn-psd {' '.join(args[:6])}... ended with status {status}")
    return seconds, usage.ru_maxrss / 1024.0


def report(files, samples, seconds, peak):
    print(f"{files:>8} {samples:>10} {seconds:>9.2f}s {seconds / files * 1e3:>9.3f}ms "
          f"{seconds / (files * samples) * 1e9:>9.2f}ns {peak:>8.1f} MB", flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    args = sys.argv[1:]
    build = args.pop(0) if args and not args[0].isdigit() else os.path.join(root, "build", "release")
    counts = [int(a) for a in args] or [100, 1000, 10000, 100000]
    psd = os.path.join(os.path.abspath(build), "quarn-psd")
    if not os.access(psd, os.X_OK):
        sys.exit(f"no quarn-psd at {psd}")
    print(f"{'files':>8} {'samples':>10} {'total':>10} {'per file':>11} {'per sample':>11} {'peak':>11}")
    rng = random.Random(256)
    for count in counts:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "data"))
            with open(os.path.join(work, "list.txt"), "w") as names:
                for k in range(count):
                    name = f"data/f{k:06d}.txt"
                    make_file(os.path.join(work, name), 256, rng)
                    names.write(name + "\n")
            seconds, peak = measured(psd, work, ["-q", "--nperseg", "64", "--campaign", "bench",
                                                 "--files-from", "list.txt"])
        report(count, 256, seconds, peak)
    long_files = int(os.environ.get("LONG_FILES", "1000"))
    long_samples = int(os.environ.get("LONG_SAMPLES", "1000000"))
    if long_files > 0:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "data"))
            first = os.path.join(work, "data", "long00000.txt")
            make_file(first, long_samples, rng)
            with open(os.path.join(work, "list.txt"), "w") as names:
                for k in range(long_files):
                    name = f"data/long{k:05d}.txt"
                    if k:
                        os.link(first, os.path.join(work, name))
                    names.write(name + "\n")
            seconds, peak = measured(psd, work, ["-q", "--nperseg", "4096", "--campaign", "bench",
                                                 "--files-from", "list.txt"])
        report(long_files, long_samples, seconds, peak)


if __name__ == "__main__":
    main()
