#!/usr/bin/env python3
"""Start-up cost of orvalinth-render: CPU time (user + system) and page faults of the whole command on a 0.1-second
7.1 file at 44.1 kHz with the built-in set, over RUNS runs (default 20) pinned to one core (CORE, default 4).
Prints the median and the spread; a --version run shows the part spent before the first option is read. Lists the
shared libraries the dynamic loader opens at start.

Usage: bench/startup-bench.py [BUILD_DIR]   (default: build)"""

import os
import statistics
import subprocess
import sys
import tempfile

TARGET_MS = 30.0


def run_once(command):
    # posix_spawn (vfork underneath): the child's counts start at the program, not at a copy of this interpreter.
    pid = os.posix_spawn(command[0], command, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("failed: " + " ".join(command))
    return (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_minflt


def measure(label, command, runs):
    run_once(command)   # page cache warm
    samples = [run_once(command) for _ in range(runs)]
    cpu = sorted(s[0] for s in samples)
    faults = statistics.median(s[1] for s in samples)
    print(f"  {label:<34} median {statistics.median(cpu):6.1f} ms CPU  (min {cpu[0]:5.1f}, max {cpu[-1]:5.1f})"
          f"  {faults:6.0f} page faults")
    return statistics.median(cpu)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    render = os.path.join(build, "bin", "orvalinth-render")
    signal = os.path.join(build, "bin", "orvalinth-test-signal")
    for tool in (render, signal):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build first")
    runs = int(os.environ.get("RUNS", "20"))
    core = int(os.environ.get("CORE", "4"))
    os.sched_setaffinity(0, {core})   # inherited by every run

    with tempfile.TemporaryDirectory() as work:
        short = os.path.join(work, "short.wav")
        subprocess.run([signal, "noise", "8", "0.1", "44100", short], check=True, stdout=subprocess.DEVNULL)
        print(f"orvalinth-render start-up, {runs} runs on core {core}, load average "
              + " ".join(f"{x:.2f}" for x in os.getloadavg()) + ":")
        measure("--version", [render, "--version"], runs)
        median = measure("0.1 s 7.1 file, built-in set", [render, "--quiet", short, os.path.join(work, "out.wav")],
                         runs)
        print(f"  start-up with the built-in set: {median:.1f} ms CPU (target <= {TARGET_MS:.0f} ms: "
              + ("met" if median <= TARGET_MS else "NOT met") + ")")
        report = subprocess.run([render, "--version"], env=dict(os.environ, LD_DEBUG="files"), check=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        loaded = sorted({word[5:] for word in report.split() if word.startswith("file=")})
        print(f"  shared libraries loaded at start ({len(loaded)}): " + " ".join(loaded))


if __name__ == "__main__":
    main()
