#!/usr/bin/env python3
"""velto.exe from the Windows zip, run under wine on a virtual X display, driven like a user.

Usage: windows_app.py ZIP FAKE_CORE_EXE PROBE_EXE DEMO_SERVER DEMO_LAYOUT SCREENSHOT_OUT

The zip is unpacked into a temporary folder, the Windows fake core goes beside velto.exe as
sing-box.exe, and everything runs in a throw-away wine prefix (its HKCU and %APPDATA% are the
temporary profile). The subscription comes from the demo server on 127.0.0.1. Registry values are
read through one velto_probe.exe that runs the whole time (no program is started just to look).
Every wait has a deadline; the wine server is stopped at the end.

Where wine is not Windows:
- InternetSetOptionW(INTERNET_OPTION_REFRESH) fails under wine 8.0 (SETTINGS_CHANGED succeeds);
  Velto ignores the result, so the registry values are what is checked here.
- Wine offers the machine's own fonts; Windows has Segoe UI Emoji (outlines) for the emoji in the
  status texts. Here Noto Color Emoji (colour bitmaps, no outlines) would be Qt's fallback, and
  Qt 6.4.2's GDI font engine then reads outline metrics that GetOutlineTextMetrics did not return
  (velto.exe crashed in QString::fromUtf16 under QWindowsFontEngine::getCMap, now and then, on the
  first connect). The test gives wine the machine's fonts without that one (make_fonts).
- Wine has no desktop compositor: DWMWA_CLOAK is not honoured, so under wine the window is mapped
  before its first frame is drawn. The first picture taken after the window maps is therefore
  the strongest check here of "no white flash"; on Windows the cloak hides the window until then.
"""

import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

XWD_TO_PNG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib", "xwd_to_png.py")


class Failure(Exception):
    pass


def wait_until(what, deadline_s, check, interval=0.1):
    end = time.monotonic() + deadline_s
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"timed out after {deadline_s} s: {what}")
        time.sleep(interval)


def read_png(path):
    """Width, height and a pixel(x, y) -> (r, g, b) function for 8-bit RGB/RGBA PNGs."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise Failure(f"{path}: unsupported PNG (depth {depth}, colour type {colour})")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line

    def pixel(x, y):
        row = rows[y]
        return tuple(row[x * bpp:x * bpp + 3])
    return width, height, pixel


class Run:
    def __init__(self, zip_path, fake_core, probe, demo_server, demo_layout, screenshot_out):
        self.zip_path, self.fake_core, self.probe_exe = zip_path, fake_core, probe
        self.demo_server, self.demo_layout, self.screenshot_out = demo_server, demo_layout, screenshot_out
        self.work = tempfile.mkdtemp(prefix="velto-wine-app.")
        self.procs = []
        self.env = dict(os.environ)
        for var in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            self.env.pop(var, None)
        self.env.update(WINEPREFIX=os.path.join(self.work, "prefix"), WINEDEBUG=os.environ.get("VELTO_WINEDEBUG", "-all"),
                        WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8",
                        FONTCONFIG_FILE=os.path.join(self.work, "fonts.conf"))
        # The app appends a line here each time its screen comes to rest, saying what it shows;
        # wine's drive Z: is the Unix root.
        self.rest_log = os.path.join(self.work, "rest")
        self.env["VELTO_REST_REPORT"] = "Z:" + self.rest_log
        self.velto = None
        self.wid = None
        self.timings = {}

    # --- processes -----------------------------------------------------------------------------
    def run(self, args, timeout=60, check=True):
        result = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} exited {result.returncode}: {result.stderr.strip()[:400]}")
        return result

    def spawn(self, args, log):
        proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=open(os.path.join(self.work, log), "ab"), stderr=subprocess.STDOUT)
        self.procs.append(proc)
        return proc

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.kill()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass
        self.stop_wine_server()
        shutil.rmtree(self.work, ignore_errors=True)

    # --- set-up --------------------------------------------------------------------------------
    def make_fonts(self):
        """The machine's fonts for wine, without Noto Color Emoji (see the top of this file).

        Wine takes every font file fontconfig lists; a <rejectfont> rule did not keep that one
        out, so the fonts are offered through a folder of links that lacks it."""
        folder = os.path.join(self.work, "fonts")
        os.makedirs(folder)
        for directory, _, files in os.walk("/usr/share/fonts"):
            for name in files:
                link = os.path.join(folder, name)
                if name.startswith("NotoColorEmoji") or os.path.lexists(link):
                    continue
                os.symlink(os.path.join(directory, name), link)
        with open(self.env["FONTCONFIG_FILE"], "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                    f'  <dir>{folder}</dir>\n  <cachedir>{os.path.join(self.work, "fontconfig")}</cachedir>\n'
                    '  <include ignore_missing="yes">/etc/fonts/conf.d</include>\n</fontconfig>\n')

    def unpack(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            names = archive.namelist()
            tops = {name.split("/")[0] for name in names}
            if len(tops) != 1:
                raise Failure(f"the zip must hold one top folder, not {sorted(tops)}")
            top = next(iter(tops))
            for needed in ("velto.exe", "app.dll", "velto-sub.exe", "README.txt", "platforms/qwindows.dll"):
                if f"{top}/{needed}" not in names:
                    raise Failure(f"the zip lacks {needed}")
            if any(name.lower().endswith("/sing-box.exe") for name in names):
                raise Failure("the zip must not carry sing-box.exe")
            archive.extractall(os.path.join(self.work, "app"))
        self.app_dir = os.path.join(self.work, "app", top)
        shutil.copy(self.fake_core, os.path.join(self.app_dir, "sing-box.exe"))

    def start_display(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1300x760x24", "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "wb"))
        self.procs.append(xvfb)
        os.close(write_fd)
        display = b""
        end = time.monotonic() + 15
        while not display.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            display += chunk
        os.close(read_fd)
        if not display.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display.decode().strip()
        # Windows always has the taskbar's notification area for Velto's tray icon. Wine without
        # a tray on the display puts up a "Wine System Tray" window of its own at the top left,
        # over the corner of Velto's window: a small tray host at the bottom edge stands in for
        # the taskbar (wine docks the icon there), clear of the window the probes look at.
        self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--height", "20", "--transparent", "true", "--alpha", "0"], "trayer.log")
        end = time.monotonic() + 15
        while time.monotonic() < end:
            if self.run(["xdotool", "search", "--class", "trayer"], timeout=10, check=False).stdout.strip():
                break
            time.sleep(0.1)
        else:
            raise Failure("the tray host did not start")

    def stop_wine_server(self):
        for args in (["wineserver", "-k"], ["wineserver", "-w"]):
            try:
                subprocess.run(args, env=self.env, timeout=30, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass

    def start_wine(self):
        began = time.monotonic()
        # A fresh prefix has failed to come up now and then in clean runs here (its first program
        # exiting with 1): it is made again, at most three times, and what wine said is shown.
        log = os.path.join(self.work, "wine-start.log")
        for attempt in range(1, 4):
            os.makedirs(self.env["WINEPREFIX"])
            try:
                # The wine server and wine's own services outlive these calls: no pipes of ours
                # for them.
                for args, limit in ((["wineserver", "-p"], 30), (["wine", "cmd", "/c", "exit"], 180)):
                    with open(log, "wb") as out:
                        subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT, timeout=limit, check=True)
                break
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
                with open(log, "rb") as out:
                    said = out.read().decode(errors="replace").strip()[-2000:]
                print(f"windows app: making the wine prefix, attempt {attempt}: {error}\n{said}", flush=True)
                self.stop_wine_server()
                shutil.rmtree(self.env["WINEPREFIX"], ignore_errors=True)
                if attempt == 3:
                    raise
        self.probe = subprocess.Popen(["wine", self.probe_exe], env=self.env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append(self.probe)
        if self.ask("warm", 180) != "ok":
            raise Failure("velto_probe.exe does not answer")
        self.timings["wine prefix"] = time.monotonic() - began
        # Recorded, not checked: the notices are advice to other programs and Velto ignores them.
        self.timings["InternetSetOptionW here"] = self.ask("announce")

    def ask(self, request, deadline_s=10):
        """One request to the probe; its answer line, or None when it gives none in time."""
        self.probe.stdin.write(request.encode() + b"\n")
        self.probe.stdin.flush()
        ready, _, _ = select.select([self.probe.stdout], [], [], deadline_s)
        if not ready:
            return None
        line = self.probe.stdout.readline()
        return line.decode(errors="replace").strip() if line else None

    def start_server(self):
        link_file = os.path.join(self.work, "link")
        self.journal = os.path.join(self.work, "journal")
        self.spawn([self.demo_server, "--http-port", "0", "--ready", link_file, "--journal", self.journal],
                   "server.log")
        wait_until("the demo server writes its link", 15,
                   lambda: os.path.exists(link_file) and os.path.getsize(link_file) > 0)
        with open(link_file) as f:
            self.link = f.readline().strip()
        if not self.link.startswith("http://127.0.0.1:"):
            raise Failure(f"the test server must be on loopback, not {self.link}")
        self.sub_path = "/s/" + self.link.rsplit("/s/", 1)[1]
        self.status_path = "/s/status/" + self.link.rsplit("/s/", 1)[1]

    # --- observation ---------------------------------------------------------------------------
    def served(self, path, detail):
        if not os.path.exists(self.journal):
            return 0
        pattern = re.compile("^" + re.escape(path) + "\t200\t" + detail + "$")
        with open(self.journal) as f:
            return sum(1 for line in f if pattern.match(line.rstrip("\n")))

    def reg(self, name):
        """The value under HKCU\\...\\Internet Settings as text, None when it is not there."""
        answer = self.ask("get " + name)
        if answer is None:
            raise Failure("velto_probe.exe stopped answering")
        kind, _, text = answer.partition(" ")
        return text if kind in ("dword", "sz") else None

    def proxy_enable(self):
        value = self.reg("ProxyEnable")
        return None if value is None else int(value)

    def pids(self, exe):
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if argv and argv[0].replace(b"\\", b"/").split(b"/")[-1].lower() == exe.encode():
                found.append(int(entry))
        return found

    def find_window(self):
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", "^velto$"], timeout=10, check=False)
        ids = result.stdout.split()
        return ids[0] if ids else None

    def geometry(self):
        out = self.run(["xdotool", "getwindowgeometry", "--shell", self.wid], timeout=10).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def rests(self):
        if not os.path.exists(self.rest_log):
            return []
        with open(self.rest_log) as f:
            return [line.rstrip("\n") for line in f]

    def shot(self, path):
        """The window's area of the screen as a PNG (xwd and scripts/lib/xwd_to_png.py)."""
        x, y, w, h = self.geometry()
        raw = os.path.join(self.work, "shot.xwd")
        with open(raw, "wb") as f:
            subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=f, stdin=subprocess.DEVNULL,
                           timeout=30, check=True)
        subprocess.run([sys.executable, XWD_TO_PNG, raw, path, str(x), str(y), str(w), str(h)],
                       timeout=60, check=True, stdin=subprocess.DEVNULL)
        return read_png(path)

    def tap_orb(self):
        """A click where the app's own layout puts the orb in a window of this size."""
        _, _, w, h = self.geometry()
        out = self.run([self.demo_layout, str(w), str(h)], timeout=10).stdout
        where = dict(line.split("=", 1) for line in out.split())
        self.run(["xdotool", "mousemove", "--window", self.wid, where["orb_x"], where["orb_y"], "click", "1"])

    # --- the app -------------------------------------------------------------------------------
    def start_velto(self, probe_proxy_at_map=False):
        """Starts velto.exe; returns the registry's ProxyEnable read the moment the window mapped."""
        self.wid = None
        began = self.started_at = time.monotonic()
        self.velto = self.spawn(["wine", os.path.join(self.app_dir, "velto.exe")], "velto.log")
        self.wid = wait_until("a window titled velto maps", 30, self.find_window, interval=0.05)
        self.timings.setdefault("velto.exe start to mapped window", time.monotonic() - began)
        return self.proxy_enable() if probe_proxy_at_map else None

    def velto_pid(self):
        pids = self.pids("velto.exe")
        if len(pids) != 1:
            raise Failure(f"expected one velto.exe process, found {pids}")
        return pids[0]


def dark(rgb):
    return max(rgb) < 64


def orange(rgb):
    r, g, b = rgb
    return r > 200 and 80 < g < 170 and b < 90


def orange_bar(w, h, px):
    """The link form's button: the first row below the middle with a run of 200+ orange pixels;
    (centre x, top y) of that run, or None."""
    for y in range(h // 2, h * 9 // 10, 2):
        run_length = 0
        for x in range(0, w, 2):
            run_length = run_length + 2 if orange(px(x, y)) else 0
            if run_length >= 200:
                end = x
                while end + 2 < w and orange(px(end + 2, y)):
                    end += 2
                return (x - run_length + 2 + end) // 2, y
    return None


def check_first_frames(run):
    """The first pictures after the window maps: the dark scene, never a light window."""
    frames = []
    for i in range(4):
        path = os.path.join(run.work, f"first-{i}.png")
        w, h, px = run.shot(path)
        probes = [(2, 2), (w - 3, 2), (2, h - 3), (w - 3, h - 3), (w // 2, h - 60), (w // 2, h // 2)]
        for x, y in probes:
            if not dark(px(x, y)):
                raise Failure(f"frame {i} after mapping is not dark at {x},{y}: {px(x, y)}")
        frames.append((w, h, px))
        if i == 0:
            run.timings.setdefault("velto.exe start to its first frame seen dark", time.monotonic() - run.started_at)
    return frames


def terminated(signum, _frame):
    raise Failure(f"stopped by signal {signum}")


def main():
    # timeout(1) sends SIGTERM: still stop wine and remove the prefix.
    signal.signal(signal.SIGTERM, terminated)
    run = Run(*sys.argv[1:7])
    began = time.monotonic()
    try:
        run.unpack()
        run.make_fonts()
        run.start_display()
        run.start_wine()
        run.start_server()

        # 1. First start with an empty profile: the dark scene from the first frame, the link form.
        run.start_velto()
        check_first_frames(run)

        button = wait_until("the link form's button shows", 15,
                            lambda: orange_bar(*run.shot(os.path.join(run.work, "form.png"))), interval=0.3)
        if run.velto.poll() is not None:
            raise Failure(f"velto.exe ended with {run.velto.returncode}")

        # 2. A good link and Enter: the main view asks for the status. The field has the keyboard
        # focus from the start; with no window manager to give the window the keyboard, the test
        # gives it (a click would move the focus off the field).
        run.run(["xdotool", "windowfocus", run.wid])
        run.run(["xdotool", "mousemove", "--window", run.wid, str(button[0]), "12"])
        run.run(["xdotool", "type", "--delay", "8", run.link])
        run.run(["xdotool", "key", "Return"])
        wait_until("the main view polls the status", 20, lambda: run.served(run.status_path, "active") >= 1)
        if run.proxy_enable() == 1:
            raise Failure("the proxy is on before any connect")
        # The user's own values before the first connect: every way out must give them back.
        names = ("ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL")
        users = {name: run.reg(name) for name in names}
        given_back = lambda: {name: run.reg(name) for name in names} == users

        # Tap the orb: subscription, core, proxy.
        rested = len(run.rests())
        run.tap_orb()
        wait_until("the subscription is downloaded", 20, lambda: run.served(run.sub_path, ".*") >= 1)
        wait_until("the proxy is switched on", 20, lambda: run.proxy_enable() == 1, interval=0.2)
        server = run.reg("ProxyServer")
        if server != "127.0.0.1:2080":
            raise Failure(f"ProxyServer is {server!r}")
        if not run.pids("sing-box.exe"):
            raise Failure("connected without a running core")
        wait_until("the connected status is polled", 20, lambda: run.served(run.status_path, "active") >= 2)
        # The picture once the astronaut's fly-in and the glow are over.
        wait_until("the connected screen comes to rest", 20,
                   lambda: "main connected active" in run.rests()[rested:])
        run.shot(run.screenshot_out)

        # Tap again: disconnected, proxy off, core gone.
        run.tap_orb()
        wait_until("the user's proxy values are back", 15, given_back, interval=0.2)
        wait_until("the core ends", 10, lambda: not run.pids("sing-box.exe"))

        # Connect again, then SIGKILL the core: the proxy is switched off within a second.
        run.tap_orb()
        wait_until("the proxy is on again", 20, lambda: run.proxy_enable() == 1, interval=0.2)
        cores = wait_until("the core runs", 10, lambda: run.pids("sing-box.exe"))
        os.kill(cores[0], signal.SIGKILL)
        wait_until("the user's values are back after the core was killed", 1.0, given_back, interval=0.05)

        # Connect again and kill velto.exe itself: the job object ends the core; the proxy stays on.
        run.tap_orb()
        wait_until("the proxy is on again", 20, lambda: run.proxy_enable() == 1, interval=0.2)
        wait_until("the core runs", 10, lambda: run.pids("sing-box.exe"))
        os.kill(run.velto_pid(), signal.SIGKILL)
        wait_until("the core ends with velto.exe", 10, lambda: not run.pids("sing-box.exe"))
        wait_until("velto.exe is gone", 10, lambda: not run.pids("velto.exe"))
        run.velto.wait(timeout=30)
        if run.proxy_enable() != 1:
            raise Failure("the killed run should have left the proxy on for the next start to repair")

        # The next start gives the user's values back before its window shows.
        at_map = run.start_velto(probe_proxy_at_map=True)
        wanted = None if users["ProxyEnable"] is None else int(users["ProxyEnable"])
        if at_map != wanted:
            raise Failure(f"ProxyEnable was {at_map} when the window mapped, the user's was {wanted}")
        if not given_back():
            raise Failure("the next start did not give the user's proxy values back")
        # WM_CLOSE, as the title bar's close button sends.
        if run.ask("close") != "ok":
            raise Failure("no velto window to close")
        run.velto.wait(timeout=30)
        if run.velto.returncode != 0:
            raise Failure(f"velto.exe closed with exit code {run.velto.returncode}")
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError) as error:
        print(f"windows app: FAILED: {error}", file=sys.stderr)
        for log in ("velto.log", "server.log", "journal"):
            path = os.path.join(run.work, log)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print(f"--- {log}\n{f.read()[-3000:]}", file=sys.stderr)
        run.close()
        return 1
    run.timings["whole run"] = time.monotonic() - began
    run.close()
    for what, value in run.timings.items():
        print(f"windows app: {what}: " + (f"{value:.1f} s" if isinstance(value, float) else str(value)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
