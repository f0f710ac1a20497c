#!/usr/bin/env python3
"""The browser build in headless Chromium (CTest label `web`).

Serves build-web/ on 127.0.0.1, opens the page twice in one browser profile
and checks that: the title scene is reached with no error panel; its picture
is a real frame (many colours, not one flat fill or the page's own
background); a tap and a key reach the game; the second visit finds the
settings the first one stored in IndexedDB. Screenshots and the timings go to
the output folder (default build-web/test-output/).

Exit status 77 (CTest's skip) when there is no browser build or no Chromium.
"""
import argparse
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "web"))
import serve  # noqa: E402

SKIP = 77


def decode_png(data):
    """RGBA rows of an 8-bit RGB/RGBA non-interlaced PNG (what canvases write)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b, c = prev[x], prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def picture_stats(png):
    w, h, ch, rows = decode_png(png)
    colours, counts = set(), {}
    for y in range(0, h, 4):
        row = rows[y]
        for x in range(0, w, 4):
            px = (row[x * ch] >> 3, row[x * ch + 1] >> 3, row[x * ch + 2] >> 3)
            colours.add(px)
            counts[px] = counts.get(px, 0) + 1
    samples = sum(counts.values())
    return {"size": [w, h], "colours": len(colours), "largest_share": max(counts.values()) / samples}


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Reports:
    def __init__(self, early, selftest):
        self.early = early
        self.selftest = selftest
        self.fail_data = False  # answer the next request for the packed assets with 404
        self.got = {}
        self.cond = threading.Condition()

    def route(self, handler, method):
        path = handler.path.split("?")[0]
        if method == "GET" and path in ("/", "/index.html"):
            page = open(os.path.join(handler.directory, "index.html"), encoding="utf-8").read()
            page = page.replace("<script>", "<script>\n" + self.early + "\n</script>\n<script>", 1)
            page = page.replace("</body>", "<script>\n" + self.selftest + "\n</script>\n</body>")
            body = page.encode("utf-8")
            handler.send_response(200)
            handler.send_header("Content-Type", "text/html; charset=utf-8")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body)
            return True
        if method == "GET" and path == "/brambleton.data" and self.fail_data:
            self.fail_data = False
            handler.send_error(404)
            return True
        if method == "POST" and path == "/__report":
            n = int(handler.headers.get("Content-Length", 0))
            report = json.loads(handler.rfile.read(n))
            handler.send_response(204)
            handler.end_headers()
            with self.cond:
                self.got[report.get("run")] = report
                self.cond.notify_all()
            return True
        return False

    def wait(self, run, timeout):
        end = time.time() + timeout
        with self.cond:
            while run not in self.got and time.time() < end:
                self.cond.wait(1)
            return self.got.get(run)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build-web"))
    ap.add_argument("--out", default=None)
    ap.add_argument("--timeout", type=float, default=150)
    ap.add_argument("--bench", metavar="SCENE", help="measure the frame time of SCENE instead of testing")
    ap.add_argument("--cores", help="run Chromium on these CPUs only (taskset list, e.g. 0,1)")
    ap.add_argument("--size", default="1280x720", help="canvas size for --bench")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(build, "brambleton.wasm")) or not os.path.exists(os.path.join(build, "index.html")):
        print("no browser build in %s (scripts/web-build.sh makes one): skipped" % build)
        return SKIP
    chromium = find_chromium()
    if not chromium:
        print("no Chromium found: skipped")
        return SKIP
    out = os.path.abspath(args.out or os.path.join(build, "test-output"))
    os.makedirs(out, exist_ok=True)
    reports = Reports(open(os.path.join(HERE, "early.js"), encoding="utf-8").read(),
                      open(os.path.join(HERE, "selftest.js"), encoding="utf-8").read())
    server = serve.start(build, 0, reports.route)
    port = server.server_address[1]
    profile = tempfile.mkdtemp(prefix="brambleton-chromium-")
    failures = []

    def visit(run, query="", window="1280,720"):
        url = "http://127.0.0.1:%d/?run=%d%s" % (port, run, query)
        cmd = [chromium, "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
               "--user-data-dir=" + profile, "--window-size=" + window, "--no-first-run", "--mute-audio",
               "--disable-background-timer-throttling", "--disable-renderer-backgrounding", url]
        if args.cores:
            cmd = ["taskset", "-c", args.cores] + cmd
        log = open(os.path.join(out, "chromium-%d.log" % run), "w")
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
        try:
            report = reports.wait(run, args.timeout)
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if report is None:
            failures.append("visit %d: no report from the page within %d s" % (run, args.timeout))
            return {}
        for key in ("titleShot", "afterShot"):
            if report.get(key, "").startswith("data:image/png;base64,"):
                png = base64.b64decode(report[key].split(",", 1)[1])
                open(os.path.join(out, "visit%d-%s.png" % (run, key[:-4])), "wb").write(png)
                report[key] = png
        return report

    if args.bench:
        try:
            w, h = (int(v) for v in args.size.split("x"))
            # Headless Chromium's window holds some browser frame: ask for
            # more, so the page (and the canvas) gets the size asked for.
            r = visit(1, "&scene=%s&bench=1" % args.bench, "%d,%d" % (w, h + 143))
        finally:
            server.shutdown()
            shutil.rmtree(profile, ignore_errors=True)
        if not r or "bench" not in r:
            print("FAIL no measurement: %s" % (r.get("error") if r else "no report"))
            return 1
        print(json.dumps(r["bench"]))
        return 0

    try:
        first = visit(1)
        second = visit(2)
        # What goes wrong in the field: storage blocked, no WebGL 2, a failed
        # download. Each must say so on the page, and none may cost the
        # settings already stored (the last, ordinary visit finds them).
        blocked = visit(3, "&block=storage")
        no_webgl = visit(4, "&block=webgl2")
        reports.fail_data = True
        no_data = visit(5)
        after = visit(6)
    finally:
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    if blocked.get("error") or blocked.get("problem"):
        failures.append("visit 3 (storage blocked): %s" % (blocked.get("error") or blocked.get("problem")))
    elif blocked:
        if "cannot be kept" not in (blocked.get("notice") or ""):
            failures.append("visit 3 (storage blocked): no notice that progress cannot be kept (%r)" % blocked.get("notice"))
        if blocked.get("sceneAtTitle") != "save_select":
            failures.append("visit 3 (storage blocked): the game did not start (%r)" % blocked.get("sceneAtTitle"))
    for n, r, title in ((4, no_webgl, "WebGL 2 is missing"), (5, no_data, "The download failed")):
        if r and not (r.get("problem") or "").startswith(title):
            failures.append("visit %d: expected the page to say %r, it said %r" % (n, title, r.get("problem") or r.get("error")))
    if second.get("settingsAtEnd") and after and after.get("settingsAtStart") != second.get("settingsAtEnd"):
        failures.append("visit 6: the stored settings changed after the blocked, WebGL-less and failed visits:\n  "
                        "stored: %s\n  found:  %s" % (second.get("settingsAtEnd"), after.get("settingsAtStart")))

    for n, r in ((1, first), (2, second)):
        if not r:
            continue
        if r.get("error"):
            failures.append("visit %d: %s" % (n, r["error"]))
            continue
        if r.get("sceneAtTitle") != "save_select":
            failures.append("visit %d: the first scene is %r, not the title" % (n, r.get("sceneAtTitle")))
        if r.get("problemShown"):
            failures.append("visit %d: the page shows its error panel" % n)
        shot = r.get("titleShot")
        if isinstance(shot, bytes):
            stats = picture_stats(shot)
            r["titleStats"] = stats
            # A frame of the title: the island, the sky, the panel and its
            # text give hundreds of colours; a blank or cleared canvas a few.
            if stats["colours"] < 150 or stats["largest_share"] > 0.6:
                failures.append("visit %d: the title picture looks blank (%s)" % (n, stats))
        else:
            failures.append("visit %d: no picture of the title" % n)
        if r.get("tapToStartAfterTap"):
            failures.append("visit %d: the tap did not reach the page (\"Tap to start\" still shown)" % n)
        if isinstance(r.get("afterShot"), bytes) and r.get("afterShot") == shot and r.get("sceneAfterInput") == r.get("sceneAtTitle"):
            failures.append("visit %d: the key and the tap changed nothing on screen" % n)
    if first and not first.get("error"):
        if first.get("settingsAtStart") is not None:
            failures.append("visit 1: a fresh profile already had settings")
        if not first.get("storageLoaded"):
            failures.append("visit 1: IndexedDB storage was not available")
        if not first.get("settingsAtEnd"):
            failures.append("visit 1: the game stored no settings")
    if first.get("settingsAtEnd") and second and not second.get("error"):
        if second.get("settingsAtStart") != first.get("settingsAtEnd"):
            failures.append("visit 2 did not find the settings visit 1 stored:\n  stored: %s\n  found:  %s"
                            % (first.get("settingsAtEnd"), second.get("settingsAtStart")))
    summary = {n: {k: v for k, v in r.items() if not isinstance(v, bytes)}
               for n, r in ((1, first), (2, second), (3, blocked), (4, no_webgl), (5, no_data), (6, after)) if r}
    json.dump(summary, open(os.path.join(out, "report.json"), "w"), indent=2)
    for n, r in summary.items():
        if r.get("problem"):
            print("visit %d: the page says: %s" % (n, r["problem"]))
            continue
        print("visit %d: title after %s ms, title picture %s, scene after input %s"
              % (n, r.get("msToTitle"), r.get("titleStats"), r.get("sceneAfterInput")))
    if failures:
        print("\n".join("FAIL " + f for f in failures))
        return 1
    print("the browser build starts, draws its title, takes a tap and a key, and keeps its settings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
