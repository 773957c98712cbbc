#!/usr/bin/env python3
"""Start-up, new-window and memory figures of lumbra against the bare engine.

Every run starts a program from cold: fresh settings, data and cache homes and
a private Xvfb display. The figure of a run is the time from the process start
(or, for a new window, from the click) to the moment the page's beacon reaches
the local server. The two programs alternate run by run, and the report gives
medians and the ratio of medians.
"""

import argparse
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

# One link filling the viewport; the page reports that it is ready to click.
LINK = b"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>link</title>
<style>html,body{margin:0;height:100%%}a{display:block;width:100%%;height:100%%}</style></head>
<body><a id="l" target="_blank" href="/page?run=%s">open</a><script>
addEventListener('load', function () { fetch('/ready' + location.search, {cache: 'no-store'}); });
</script></body></html>"""


class Beacons:
    def __init__(self):
        self.lock = threading.Condition()
        self.seen = {}  # (path, run) -> monotonic time of arrival

    def record(self, path, run):
        with self.lock:
            self.seen.setdefault((path, run), time.monotonic())
            self.lock.notify_all()

    def wait(self, path, run, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while (path, run) not in self.seen:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)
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
                body, kind = LINK % (run + "-new").encode(), "text/html; charset=utf-8"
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


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Run:
    """One cold start of a program with its own homes and display."""

    def __init__(self, args_list, lumbra_settings):
        self.root = tempfile.mkdtemp(prefix="lumbra-bench-")
        self.marker = "LUMBRA_BENCH_RUN=" + uuid.uuid4().hex
        self.xvfb = Xvfb()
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
        shutil.rmtree(self.root, ignore_errors=True)


def measure_start(program, url, beacons, run_id, lumbra, timeout, with_memory):
    run = Run(program + [url], lumbra)
    try:
        arrived = beacons.wait("/beacon", run_id, timeout)
        if arrived is None:
            return None, None
        seconds = arrived - run.started
        memory = None
        if with_memory:
            time.sleep(3)
            memory = pss_kib(processes_with_marker(run.marker))
        return seconds, memory
    finally:
        run.stop()


def measure_new_window(lumbra, base_url, beacons, run_id, timeout):
    run = Run(lumbra + ["-url", "%s/link?run=%s" % (base_url, run_id)], True)
    try:
        if beacons.wait("/ready", run_id, timeout) is None:
            return None
        time.sleep(1.0)  # let the first window settle before the click
        clicked = time.monotonic()
        subprocess.run(["xdotool", "mousemove", "640", "420", "click", "1"], env=run.env, check=True)
        arrived = beacons.wait("/beacon", run_id + "-new", timeout)
        return None if arrived is None else arrived - clicked
    finally:
        run.stop()


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratio(a, b):
    return a / b if a and b else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()

    lumbra = [os.path.join(options.build, "src", "app", "lumbra")]
    bare = [os.path.join(options.build, "bench", "bare_view")]
    micro = os.path.join(options.build, "bench", "micro_bench")

    beacons = Beacons()
    server = QuietServer(("127.0.0.1", 0), make_handler(beacons))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base_url = "http://127.0.0.1:%d" % server.server_address[1]

    figures = {"startup": ([], []), "new_window": ([], []), "memory": ([], [])}
    for pair in range(options.pairs):
        # Alternate which program goes first, so that neither always runs on
        # a machine the other has just warmed up.
        order = [("lumbra", lumbra), ("bare", bare)] if pair % 2 == 0 else [("bare", bare), ("lumbra", lumbra)]
        for name, program in order:
            run_id = uuid.uuid4().hex
            url = "%s/page?run=%s" % (base_url, run_id)
            args_list = program + (["-url"] if name == "lumbra" else [])
            seconds, memory = measure_start(args_list, url, beacons, run_id, name == "lumbra", options.timeout, True)
            side = 0 if name == "lumbra" else 1
            figures["startup"][side].append(seconds)
            figures["memory"][side].append(memory)
            print("pair %d %-6s startup %s s, memory %s KiB" % (pair + 1, name,
                  "%.3f" % seconds if seconds else "-", memory if memory else "-"), flush=True)
        for name in [n for n, _ in order]:
            run_id = uuid.uuid4().hex
            if name == "lumbra":
                seconds = measure_new_window(lumbra, base_url, beacons, run_id, options.timeout)
                figures["new_window"][0].append(seconds)
            else:
                url = "%s/page?run=%s" % (base_url, run_id)
                seconds, _ = measure_start(bare, url, beacons, run_id, False, options.timeout, False)
                figures["new_window"][1].append(seconds)
            print("pair %d %-6s new window %s s" % (pair + 1, name, "%.3f" % seconds if seconds else "-"), flush=True)

    server.shutdown()

    print()
    print("%-12s %14s %14s %8s" % ("figure", "lumbra", "bare_view", "ratio"))
    ratios = {}
    complete = True
    for figure, unit, scale in (("startup", "ms", 1000), ("new_window", "ms", 1000), ("memory", "MiB", 1 / 1024)):
        ours, base = median_or_none(figures[figure][0]), median_or_none(figures[figure][1])
        r = ratio(ours, base)
        ratios[figure] = r
        complete = complete and r is not None
        print("%-12s %11s %s %11s %s %8s" % (figure,
              "%.1f" % (ours * scale) if ours else "-", unit.ljust(2),
              "%.1f" % (base * scale) if base else "-", unit.ljust(2),
              "%.2f" % r if r else "-"))

    if os.path.exists(micro):
        result = subprocess.run([micro, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                                capture_output=True, text=True)
        if result.returncode == 0:
            for bench in json.loads(result.stdout)["benchmarks"]:
                label = {"EncodeQueryMixed": "encode", "ReadConfigValueLargeFile": "config"}.get(bench["name"],
                                                                                                 bench["name"])
                print("%-12s %11.2f %s per call" % (label, bench["real_time"], bench["time_unit"]))
        else:
            complete = False
            print("micro benchmarks failed:", result.stderr.strip())

    print()
    for figure in ("startup", "new_window", "memory"):
        r = ratios[figure]
        print("%s_ratio: %s" % (figure, "%.2f" % r if r is not None else "n/a"))
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
