"""What the benchmark scripts share: building the programs, timing a command
through a pipe, and the peak memory of commands."""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(build_dir, targets):
    """Configures a Release tree without the tests and builds the targets."""
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DSNGDUMP_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", *targets,
                    "-j", str(os.cpu_count() or 2)], check=True, stdout=subprocess.DEVNULL)


def piped_run(command):
    """Runs command | wc -c; returns (seconds, bytes counted)."""
    start = time.perf_counter()
    producer = subprocess.Popen(command, stdout=subprocess.PIPE)
    counter = subprocess.Popen(["wc", "-c"], stdin=producer.stdout, stdout=subprocess.PIPE)
    producer.stdout.close()
    counted = counter.communicate()[0]
    producer.wait()
    seconds = time.perf_counter() - start
    if producer.returncode != 0:
        sys.exit(f"{command[0]} failed with status {producer.returncode}")
    return seconds, int(counted.split()[0])


def best_piped(runs, command):
    """The best time of several piped runs and the bytes the first counted."""
    results = [piped_run(command) for _ in range(runs)]
    return min(r[0] for r in results), results[0][1]


def peak_rss_mib(commands, work):
    """The largest peak resident memory of the commands in MiB, from GNU time;
    None without it.

    The rusage of a child forked from this interpreter would count the
    interpreter's own pages, so a small outside program measures it."""
    if not os.path.exists("/usr/bin/time"):
        return None
    report = os.path.join(work, "rss")
    peak = 0
    for command in commands:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(report) as f:
            peak = max(peak, int(f.read().split()[-1]))
    return peak / 1024


def print_growth(costs, pairs):
    """For each (half, whole) pair of inputs whose costs are (KiB, processor
    seconds): a cost c0 + c1 * size is linear in the input, so c1, from the
    half input to the whole, beside the cost per KiB of the half alone."""
    for half, whole in pairs:
        if half not in costs or whole not in costs:
            continue
        (kib_half, cpu_half), (kib_whole, cpu_whole) = costs[half], costs[whole]
        print(f"{whole}: processor time grows by "
              f"{(cpu_whole - cpu_half) * 1e6 / (kib_whole - kib_half):.1f} us per KiB "
              f"from {half} ({cpu_half * 1e6 / kib_half:.1f} us per KiB of it)")
