#!/usr/bin/env python3
"""How quarn-psd's time grows with the number of files in one run.

    programs/quarn-psd/bench/batch_scale.py [BUILD_DIR] [COUNT ...]
        (default build/release; counts 100 1000 10000)

For each count, that many small files (64 samples, a time column and one
channel, 10 kHz) are made in a temporary folder and analysed by one run,
    quarn-psd -q -o out --summary summary.csv batch/f00001.txt ...
from a fresh result folder each time. Prints the whole run's wall time and
the time per file: the best of RUNS runs (default 3; 1 from 10,000 files
up). A batch whose cost is linear in its size keeps the time per file flat.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time


def make_files(folder, count):
    rng = random.Random(64)
    text = "".join(f"{i * 1e-4:.6f} {rng.gauss(0.0, 3.0):.6f}\n" for i in range(64))
    names = []
    for k in range(1, count + 1):
        name = os.path.join(folder, f"f{k:05d}.txt")
        with open(name, "w") as f:
            f.write(text)
        names.append(name)
    return names


def run_once(psd, work, names):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    summary = os.path.join(work, "summary.csv")
    if os.path.exists(summary):
        os.remove(summary)
    start = time.perf_counter()
    done = subprocess.run([psd, "-q", "-o", "out", "--summary", "summary.csv", *names], cwd=work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"quarn-psd ended with {done.returncode}:\n{done.stderr.decode()[:2000]}")
    results = len(os.listdir(out))
    if results != 2 * len(names):
        sys.exit(f"{len(names)} files gave {results} results, not {2 * len(names)}")
    return seconds


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    args = sys.argv[1:]
    build = args.pop(0) if args and not args[0].isdigit() else os.path.join(root, "build", "release")
    counts = [int(a) for a in args] or [100, 1000, 10000]
    psd = os.path.join(os.path.abspath(build), "quarn-psd")
    if not os.access(psd, os.X_OK):
        sys.exit(f"no quarn-psd at {psd}")
    runs = int(os.environ.get("RUNS", "3"))
    print(f"{'files':>7} {'runs':>4} {'total':>10} {'per file':>10}")
    for count in counts:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "batch"))
            names = [os.path.relpath(n, work)
                     for n in make_files(os.path.join(work, "batch"), count)]
            n_runs = runs if count < 10000 else 1
            best = min(run_once(psd, work, names) for _ in range(n_runs))
        print(f"{count:>7} {n_runs:>4} {best:>9.3f}s {best / count * 1e3:>8.3f}ms", flush=True)


if __name__ == "__main__":
    main()
