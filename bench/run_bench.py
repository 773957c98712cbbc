#!/usr/bin/env python3
"""Start-up, new-window and memory figures of lumbra against the bare engine.

Every run starts a program from cold: fresh settings, data and cache homes and
a private Xvfb display. The wall time of a run is the time from the process
start (or, for a new window, from the click) to the moment the page's beacon
reaches the local server; its CPU time is the user and system time that the
whole process tree spent over the same span, processes that ended on the way
included. The two programs alternate run by run, so that each pair of runs
shares the machine's conditions; the report gives, for every figure, the
median and interquartile range of each side, the ratio of the medians and the
median (and spread) of the per-pair ratios. The ratio lines at the end are
the medians of the per-pair ratios: a machine whose load drifts during the
runs moves both runs of a pair alike.
"""

import argparse
import array
import ctypes
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

PAGE = b"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head>
<body><p>bench page</p><script>
addEventListener('load', function () {
  fetch('/beacon' + location.search, {cache: 'no-store'});
});
</script></body></html>"""

# One link filling the viewport, to a page like itself; the page reports that
# it has loaded (and is ready to be clicked). Each window opened by a click
# holds the link to the next one.
LINK = b"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>link</title>
<style>html,body{margin:0;height:100%%}a{display:block;width:100%%;height:100%%}</style></head>
<body><a id="l" target="_blank" href="/link?run=%s">open</a><script>
addEventListener('load', function () { fetch('/ready' + location.search, {cache: 'no-store'}); });
</script></body></html>"""

# Where the click lands: inside the page area of the first window and of each
# window cascaded over it.
CLICK_X, CLICK_Y = 640, 420
# Windows in the extra-window run: the first, and four opened by clicks.
EXTRA_WINDOWS = 4
# Time for a program to settle after its page has loaded, before its memory
# is read.
SETTLE_SECONDS = 3.0

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def next_run(run):
    return run + "n"


class Beacons:
    def __init__(self):
        self.lock = threading.Condition()
        self.seen = {}  # (path, run) -> monotonic time of arrival

    def record(self, path, run):
        with self.lock:
            self.seen.setdefault((path, run), time.monotonic())
            self.lock.notify_all()

    def wait(self, path, run, timeout, tick=None):
        """Time of the beacon's arrival, or None after timeout. tick() runs
        every few milliseconds while waiting."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while (path, run) not in self.seen:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(min(left, 0.02) if tick else left)
                if tick:
                    tick()
            return self.seen[(path, run)]


def make_handler(beacons):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            path, _, query = self.path.partition("?")
            run = dict(p.partition("=")[::2] for p in query.split("&") if p).get("run", "")
            if path in ("/beacon", "/ready"):
                beacons.record(path, run)
                body, kind = b"", "text/plain"
            elif path == "/page":
                body, kind = PAGE, "text/html; charset=utf-8"
            elif path == "/link":
                body, kind = LINK % next_run(run).encode(), "text/html; charset=utf-8"
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    return Handler


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a browser closing its keep-alive connections is no error here


def become_subreaper():
    """Processes that the measured programs start detached (a new window's
    hand-off process) become children of this script when their parent lets
    go of them, so that their CPU time can be collected when they end."""
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def own_children():
    children = set()
    try:
        for task in os.listdir("/proc/self/task"):
            try:
                with open("/proc/self/task/%s/children" % task) as f:
                    children.update(int(pid) for pid in f.read().split())
            except OSError:
                pass
    except OSError:
        pass
    return children


def free_display():
    for number in range(120, 400):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    raise RuntimeError("no free X display number")


class Xvfb:
    def __init__(self):
        self.number = free_display()
        self.process = subprocess.Popen(
            ["Xvfb", ":%d" % self.number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket_path = "/tmp/.X11-unix/X%d" % self.number
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.02)

    @property
    def display(self):
        return ":%d" % self.number

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def processes_with_marker(marker):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if marker.encode() in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def rollup_kib(pids, fields):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    name, _, rest = line.partition(":")
                    if name in fields:
                        total += int(rest.split()[0])
        except OSError:
            pass
    return total


def pss_kib(pids):
    return rollup_kib(pids, ("Pss",))


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
PRESENT_FILE_PAGE = (1 << 63) | (1 << 61)
# Shared memory is file-backed too, but counted with the process's own memory.
SHARED_MEMORY_PATHS = ("/memfd:", "/SYSV", "/dev/shm/", "/dev/zero", "/drm")


def file_pages(pid):
    """Physical frames of the file pages (code, data files, fonts) that pid
    has in memory; None when the system does not tell (not root)."""
    frames = set()
    try:
        with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/pagemap" % pid, "rb") as pagemap:
            for line in maps:
                fields = line.split(maxsplit=5)
                if len(fields) < 6 or fields[4] == "0" or fields[5].startswith(SHARED_MEMORY_PATHS):
                    continue
                start, end = (int(x, 16) for x in fields[0].split("-"))
                pagemap.seek(start // PAGE_SIZE * 8)
                entries = array.array("Q")
                entries.frombytes(pagemap.read((end - start) // PAGE_SIZE * 8))
                for entry in entries:
                    if entry & PRESENT_FILE_PAGE == PRESENT_FILE_PAGE:
                        frames.add(entry & PFN_MASK)
    except (OSError, ValueError):
        return frames
    if frames == {0}:
        return None  # frame numbers hidden
    return frames


def tree_memory_kib(pids):
    """Memory of a process tree as if it ran alone: its processes' own
    memory (anonymous and shared memory, divided among the processes that
    share it, which are all in the tree), and every file page that any of
    them has in memory counted once. Unlike the processes' PSS, this does
    not change with what other programs on the machine map: PSS divides a
    library's pages among every process that maps it, the other users'
    browsers and test programs included. Falls back to PSS where the system
    hides page frames."""
    frames = set()
    for pid in pids:
        pages = file_pages(pid)
        if pages is None:
            return pss_kib(pids)
        frames |= pages
    return rollup_kib(pids, ("Pss_Anon", "Pss_Shmem")) + len(frames) * PAGE_SIZE // 1024


def cpu_ticks(pid):
    """User and system time of a process and of its children that it has
    waited for, in clock ticks."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rpartition(")")[2].split()
    except OSError:
        return 0
    # After the command: state, ppid, …; utime, stime, cutime, cstime are
    # the 14th to 17th fields of the line.
    return sum(int(value) for value in fields[11:15])


class Run:
    """One cold start of a program with its own homes and display."""

    def __init__(self, args_list, lumbra_settings):
        self.root = tempfile.mkdtemp(prefix="lumbra-bench-")
        self.marker = "LUMBRA_BENCH_RUN=" + uuid.uuid4().hex
        self.xvfb = Xvfb()
        # CPU seconds of the run's processes that have ended and were left to
        # this script to wait for.
        self.ended_cpu = 0.0
        env = dict(os.environ)
        for name in ("config", "data", "cache", "home", "runtime"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)
        env.update({
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "HOME": os.path.join(self.root, "home"),
            "DISPLAY": self.xvfb.display,
            "QT_QPA_PLATFORM": "xcb",
        })
        env.pop("WAYLAND_DISPLAY", None)
        name, value = self.marker.split("=", 1)
        env[name] = value
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu --disable-dev-shm-usage"
        if lumbra_settings:
            # The settings wizard has been completed: a user's normal start.
            folder = os.path.join(self.root, "config", "Corvane", "Lumbra")
            os.makedirs(folder)
            with open(os.path.join(folder, "config.ini"), "w") as f:
                f.write("[Settings]\nSetupWizard=true\n")
        self.env = env
        self.started = time.monotonic()
        self.process = subprocess.Popen(args_list, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reap(self):
        """Waits for the processes left to this script that have ended, and
        adds their CPU time to the run's."""
        managed = (self.process.pid, self.xvfb.process.pid)
        for pid in own_children():
            if pid in managed:
                continue
            try:
                ended, _, usage = os.wait4(pid, os.WNOHANG)
            except ChildProcessError:
                continue
            if ended:
                self.ended_cpu += usage.ru_utime + usage.ru_stime

    def cpu_seconds(self):
        """CPU time that the run's processes have spent so far."""
        self.reap()
        ticks = sum(cpu_ticks(pid) for pid in processes_with_marker(self.marker))
        return ticks / CLOCK_TICKS + self.ended_cpu

    def memory_kib(self):
        """Memory of the run's processes (tree_memory_kib) and their PSS."""
        pids = processes_with_marker(self.marker)
        return tree_memory_kib(pids), pss_kib(pids)

    def wait(self, beacons, path, run_id, timeout):
        return beacons.wait(path, run_id, timeout, tick=self.reap)

    def click(self):
        subprocess.run(["xdotool", "mousemove", str(CLICK_X), str(CLICK_Y), "click", "1"], env=self.env, check=True)

    def stop(self):
        pids = processes_with_marker(self.marker)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        deadline = time.monotonic() + 10
        while processes_with_marker(self.marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        for pid in processes_with_marker(self.marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            pass
        self.xvfb.stop()
        self.reap()
        shutil.rmtree(self.root, ignore_errors=True)


class Sample:
    def __init__(self, seconds=None, cpu=None, memory=(None, None), extra=(None, None)):
        self.seconds, self.cpu = seconds, cpu
        # Each (tree memory, PSS) in KiB.
        self.memory, self.extra = memory, extra


def measure_start(program, url, beacons, run_id, lumbra, timeout, with_memory):
    run = Run(program + [url], lumbra)
    try:
        arrived = run.wait(beacons, "/beacon", run_id, timeout)
        if arrived is None:
            return Sample()
        cpu = run.cpu_seconds()
        memory = (None, None)
        if with_memory:
            time.sleep(SETTLE_SECONDS)
            memory = run.memory_kib()
        return Sample(arrived - run.started, cpu, memory)
    finally:
        run.stop()


def measure_new_windows(lumbra, base_url, beacons, run_id, timeout):
    """The first click's new window (wall and CPU time) and the memory that
    each of the extra windows opened by clicks adds."""
    run = Run(lumbra + ["-url", "%s/link?run=%s" % (base_url, run_id)], True)
    try:
        if run.wait(beacons, "/ready", run_id, timeout) is None:
            return Sample()
        time.sleep(SETTLE_SECONDS)
        one_window = run.memory_kib()
        sample = Sample()
        for window in range(EXTRA_WINDOWS):
            cpu_before = run.cpu_seconds()
            clicked = time.monotonic()
            run.click()
            run_id = next_run(run_id)
            arrived = run.wait(beacons, "/ready", run_id, timeout)
            if arrived is None:
                return sample
            if window == 0:
                sample.cpu = run.cpu_seconds() - cpu_before
                sample.seconds = arrived - clicked
            time.sleep(1.0)  # let the new window settle before the next click
        time.sleep(SETTLE_SECONDS)
        five_windows = run.memory_kib()
        sample.extra = tuple((five - one) / EXTRA_WINDOWS for five, one in zip(five_windows, one_window))
        return sample
    finally:
        run.stop()


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


class Figure:
    """One figure of both programs, pair by pair."""

    def __init__(self, name, unit, scale):
        self.name, self.unit, self.scale = name, unit, scale
        self.ours, self.base = [], []

    def add(self, ours, base):
        self.ours.append(ours)
        self.base.append(base)

    def pair_ratios(self):
        return [a / b for a, b in zip(self.ours, self.base) if a is not None and b]

    @staticmethod
    def present(values):
        return [v for v in values if v is not None]

    def ratio(self):
        ratios = self.pair_ratios()
        return statistics.median(ratios) if ratios else None

    def report(self):
        def side(values):
            values = self.present(values)
            if not values:
                return "%24s" % "-"
            low, high = quartiles(values)
            return "%9.1f [%5.1f–%6.1f] %-3s" % (statistics.median(values) * self.scale, low * self.scale,
                                                  high * self.scale, self.unit)

        ours, base = self.present(self.ours), self.present(self.base)
        of_medians = "%6.2f" % (statistics.median(ours) / statistics.median(base)) if ours and base else "%6s" % "-"
        ratios = self.pair_ratios()
        if ratios:
            low, high = quartiles(ratios)
            per_pair = "%6.2f [%4.2f–%4.2f]" % (statistics.median(ratios), low, high)
        else:
            per_pair = "-"
        return "%-15s %s %s %s  %s  (n=%d)" % (self.name, side(self.ours), side(self.base), of_medians, per_pair,
                                                len(ratios))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--pairs", type=int, default=15)
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()

    lumbra = [os.path.join(options.build, "src", "app", "lumbra")]
    bare = [os.path.join(options.build, "bench", "bare_view")]
    micro = os.path.join(options.build, "bench", "micro_bench")

    become_subreaper()
    beacons = Beacons()
    server = QuietServer(("127.0.0.1", 0), make_handler(beacons))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base_url = "http://127.0.0.1:%d" % server.server_address[1]

    startup = Figure("startup", "ms", 1000)
    startup_cpu = Figure("startup_cpu", "ms", 1000)
    memory = Figure("memory", "MiB", 1 / 1024)
    memory_pss = Figure("memory_pss", "MiB", 1 / 1024)
    new_window = Figure("new_window", "ms", 1000)
    new_window_cpu = Figure("new_window_cpu", "ms", 1000)
    extra_window, extra_window_pss = [], []

    try:
        load = os.getloadavg()[0]
        print("load average at start: %.2f" % load, flush=True)
    except OSError:
        pass

    def mib(kib):
        return "%.1f" % (kib / 1024) if kib is not None else "-"

    for pair in range(options.pairs):
        # Alternate which program goes first, so that neither always runs on
        # a machine the other has just warmed up.
        order = ["lumbra", "bare"] if pair % 2 == 0 else ["bare", "lumbra"]
        samples = {}
        for name in order:
            run_id = uuid.uuid4().hex
            url = "%s/page?run=%s" % (base_url, run_id)
            program = lumbra + ["-url"] if name == "lumbra" else bare
            s = measure_start(program, url, beacons, run_id, name == "lumbra", options.timeout, True)
            samples[name] = s
            print("pair %2d %-6s startup %s s (cpu %s s), memory %s MiB (pss %s MiB)" % (
                pair + 1, name, "%.3f" % s.seconds if s.seconds else "-", "%.3f" % s.cpu if s.cpu else "-",
                mib(s.memory[0]), mib(s.memory[1])), flush=True)
        startup.add(samples["lumbra"].seconds, samples["bare"].seconds)
        startup_cpu.add(samples["lumbra"].cpu, samples["bare"].cpu)
        memory.add(samples["lumbra"].memory[0], samples["bare"].memory[0])
        memory_pss.add(samples["lumbra"].memory[1], samples["bare"].memory[1])

        for name in order:
            run_id = uuid.uuid4().hex
            if name == "lumbra":
                s = measure_new_windows(lumbra, base_url, beacons, run_id, options.timeout)
                extra_window.append(s.extra[0])
                extra_window_pss.append(s.extra[1])
                extra = ", extra window %s MiB (pss %s MiB)" % (mib(s.extra[0]), mib(s.extra[1]))
            else:
                url = "%s/page?run=%s" % (base_url, run_id)
                s = measure_start(bare, url, beacons, run_id, False, options.timeout, False)
                extra = ""
            samples[name] = s
            print("pair %2d %-6s new window %s s (cpu %s s)%s" % (
                pair + 1, name, "%.3f" % s.seconds if s.seconds else "-", "%.3f" % s.cpu if s.cpu else "-", extra),
                flush=True)
        new_window.add(samples["lumbra"].seconds, samples["bare"].seconds)
        new_window_cpu.add(samples["lumbra"].cpu, samples["bare"].cpu)

    server.shutdown()

    print()
    print("Medians [interquartile range]; ratio of the medians; median [IQR] of the per-pair ratios.")
    print("%-15s %24s %24s %6s  %s" % ("figure", "lumbra", "bare_view", "ratio", "per-pair ratio"))
    figures = (startup, startup_cpu, new_window, new_window_cpu, memory, memory_pss)
    for figure in figures:
        print(figure.report())
    extra_mib = [v / 1024 for v in extra_window if v is not None]
    for name, values in (("extra_window", extra_mib), ("extra_window_pss", [v / 1024 for v in extra_window_pss
                                                                             if v is not None])):
        if values:
            low, high = quartiles(values)
            print("%-15s %9.1f [%5.1f–%6.1f] MiB  per window beyond the first (n=%d)" % (
                name, statistics.median(values), low, high, len(values)))
    try:
        print("load average at end: %.2f" % os.getloadavg()[0])
    except OSError:
        pass

    complete = all(f.ratio() is not None for f in figures) and bool(extra_mib)
    if os.path.exists(micro):
        result = subprocess.run([micro, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                                capture_output=True, text=True)
        if result.returncode == 0:
            for bench in json.loads(result.stdout)["benchmarks"]:
                label = {"EncodeQueryMixed": "encode", "ReadConfigValueLargeFile": "config"}.get(bench["name"],
                                                                                                 bench["name"])
                print("%-15s %9.2f %s per call" % (label, bench["real_time"], bench["time_unit"]))
        else:
            complete = False
            print("micro benchmarks failed:", result.stderr.strip())

    print()
    for figure in (startup, new_window, memory):
        r = figure.ratio()
        print("%s_ratio: %s" % (figure.name, "%.2f" % r if r is not None else "n/a"))
    print("extra_window_mib: %s" % ("%.1f" % statistics.median(extra_mib) if extra_mib else "n/a"))
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
