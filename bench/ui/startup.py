#!/usr/bin/env python3
"""Start-up of the whole velmira process against an anchor that builds the same widgets with Qt alone.

Both are built to quit after the main window's first showing (bench/ui: velmira_startup is velmira's
own main(), velmira_startup_anchor the anchor) and run offscreen, in turn, A B A B ..., so a drift of
the shared machine's speed hits both alike. Prints each one's median wall and CPU (user + system)
time and the median of the pair-by-pair ratios.
    python3 bench/ui/startup.py [RUNS=30]     (BUILD names the build directory, default: build)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, env):
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{command[0]} ended with {process.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 30
    build = os.path.abspath(os.environ.get("BUILD", "build"))
    with tempfile.TemporaryDirectory() as folder:
        # The program in a folder of its own with a settings file that opens no port: the default
        # port would be the machine's console.
        tool = os.path.join(folder, "velmira")
        shutil.copy(os.path.join(build, "bench", "ui", "velmira_startup"), tool)
        with open(os.path.join(folder, "velmira.ini"), "w", newline="") as ini:
            ini.write(f"[init]\r\nAutoOpen=0\r\nport={os.path.join(folder, 'no-port')}\r\n")
        anchor = os.path.join(build, "bench", "ui", "velmira_startup_anchor")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        results = {"velmira": [], "anchor": []}
        run_once([tool], env)  # warm the file cache for both
        run_once([anchor], env)
        for _ in range(runs):
            results["velmira"].append(run_once([tool], env))
            results["anchor"].append(run_once([anchor], env))
    for name, times in results.items():
        print(f"{name:8s} wall median {statistics.median(t[0] for t in times) * 1000:7.1f} ms, "
              f"cpu median {statistics.median(t[1] for t in times) * 1000:7.1f} ms over {runs} runs")
    pairs = list(zip(results["velmira"], results["anchor"]))
    print(f"velmira / anchor: wall {statistics.median(a[0] / b[0] for a, b in pairs):.2f} x, "
          f"cpu {statistics.median(a[1] / b[1] for a, b in pairs):.2f} x (median of {runs} pairs)")


if __name__ == "__main__":
    main()
