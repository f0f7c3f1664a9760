"""Driving the running lirra-notes as a person does, for the end-to-end road.

The screen is an Xvfb server with a tray host (trayer); input goes through the X server (xdotool
key, type and click); what the app shows is read from its accessibility tree over the AT-SPI bus
(Qt's bridge, read with Debian's python3-pyatspi); what it stores is read with sqlite3 and
ffprobe. Every wait is for a condition with a deadline. A failure raises RoadFailure; the caller
prints the accessibility tree and the last screenshot's path.
"""
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import threading
import time

APP_ID = "com.taldrix.lirra-notes"


class RoadFailure(Exception):
    pass


def ask_probe(socket_path, request):
    """One question to the automation probe of the app listening on socket_path ("texts",
    "focus", "controls"), its JSON answer."""
    import socket
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.settimeout(30)
    try:
        connection.connect(socket_path)
        connection.sendall(request.encode() + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
    finally:
        connection.close()
    return json.loads(data.decode("utf-8"))


class HelperExited(RoadFailure):
    """A process a wait depends on has ended: waiting on is pointless."""


# How long the screen's helpers (the X server, the accessibility bus, the tray host) may take to start.
START_TIMEOUT = 60


# What the QML engine writes when a view goes wrong: "qrc:/…/X.qml:88:13: QML Loader: Binding
# loop detected …", "…qml:12: TypeError: …", "<Unknown File>: QML QQuickLayoutAttached: …".
QML_WARNING = re.compile(r"\.qml(:\d+){1,2}: |<Unknown File>: |\bQML [A-Za-z]+: |QQmlComponent: |Binding loop detected")


def qml_warnings(log_path):
    """The lines of an app's log that are QML warnings."""
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n") for line in f if QML_WARNING.search(line)]


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition() until it returns something truthy; raises RoadFailure after timeout s."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except HelperExited:
            raise
        except Exception as error:  # the tree changes under us: try again
            last_error = error
        if time.monotonic() > deadline:
            detail = " (last error: %r)" % (last_error,) if last_error else ""
            raise RoadFailure("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        time.sleep(interval)


def marked_pids(name, value):
    """The processes, this one left out, whose environment holds name=value: a mark the road gives
    everything it starts, passed on to what those start (the accessibility bus daemon and the
    services it activates included)."""
    entry = ("%s=%s" % (name, value)).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if entry in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:  # gone meanwhile, or not ours
            continue
    return found


def end_marked(name, value, grace=10.0):
    """Ends every process marked name=value and waits until none is left: SIGTERM, then SIGKILL
    after grace seconds. An ended process is at most a zombie, which holds no files. Returns
    what would not end (nothing, normally); never raises."""
    signalled = set()
    killed = False
    deadline = time.monotonic() + grace
    while True:
        pids = marked_pids(name, value)
        if not pids:
            return []
        if time.monotonic() > deadline:
            if killed:
                return pids
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            killed = True
            deadline = time.monotonic() + 5
        else:
            for pid in pids:
                if pid not in signalled:
                    signalled.add(pid)
                    try:
                        os.kill(pid, signal.SIGTERM)
                    except OSError:
                        pass
        time.sleep(0.1)


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


class Screen:
    """Xvfb + trayer + the AT-SPI bus on the session bus this process runs in."""

    def __init__(self, artefacts):
        self.artefacts = artefacts
        self.clicks = 0  # mouse clicks so far: a keyboard-only road checks it stays put
        self.procs = []
        self.display = None
        self.last_shot = None
        self.shot_count = 0
        # LIRRA_SCREEN_SIZE picks the screen, as for scripts/screenshots.sh ("1280x720").
        width, _, height = os.environ.get("LIRRA_SCREEN_SIZE", "1400x900").partition("x")
        self.size = (int(width), int(height))

    def start(self):
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets when its last client leaves (xdpyinfo's probe
        # below), and a helper connecting during that reset fails at once.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0", "%dx%dx24" % self.size,
                                 "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise RoadFailure("Xvfb did not start")
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        # The start-up waits are for conditions, not timings: a loaded two-core machine has taken
        # more than 10 s to show the tray host. A helper that exits ends the wait at once instead.
        wait_for(lambda: subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
                 START_TIMEOUT, "the X server")
        tray_log = open(os.path.join(self.artefacts, "trayer.log"), "wb")
        trayer = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
             "--SetDockType", "true", "--transparent", "false", "--tint", "0x303030"],
            stdout=tray_log, stderr=subprocess.STDOUT)
        tray_log.close()
        self.procs.append(trayer)
        # The accessibility bus, registered on this session bus; the app's bridge and pyatspi find it there.
        self.procs.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                         "org.a11y.Bus.GetAddress"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0, START_TIMEOUT, "the accessibility bus")

        def tray_window():
            if trayer.poll() is not None:
                # What it said goes into the failure itself: a run that fails again rewrites the file.
                with open(os.path.join(self.artefacts, "trayer.log"), "rb") as f:
                    said = f.read().decode(errors="replace").strip()
                raise HelperExited("the tray host (trayer) exited with status %d; it said: %s"
                                   % (trayer.returncode, said or "nothing"))
            return self._tray_window()
        wait_for(tray_window, START_TIMEOUT, "the tray host")

    def _tray_window(self):
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--class", "trayer"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
        return r.stdout.split()

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def _grab(self):
        """The screen's pixels, raw (fast to compare; no compression)."""
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        return r.stdout if r.returncode == 0 else b""

    def shot(self, name, boxes=None, timeout=4.0):
        """A picture of the screen, or of the windows at boxes = [(x, y, width, height), ...] on a
        plain backdrop the size of their union, once the screen has stopped changing: two grabs in
        a row alike, so that no fade or slide is caught half-way. After the deadline the last grab
        is kept and the road says so. Pictures keep their step's name: the README's gallery is
        made from them."""
        path = os.path.join(self.artefacts, "%s.png" % name)
        deadline = time.monotonic() + timeout
        previous = self._grab()
        while True:
            time.sleep(0.12)  # the interval between two grabs compared, not a wait for the app
            current = self._grab()
            if current and current == previous:
                break
            if time.monotonic() > deadline:
                print("(the screen kept changing; picture %s taken anyway)" % name, flush=True)
                break
            previous = current
        width, height = self.size
        raw = os.path.join(self.artefacts, ".screen.rgb")
        with open(raw, "wb") as f:
            f.write(current)
        source = ["-size", "%dx%d" % (width, height), "-depth", "8", "rgb:" + raw]
        boxes = [b for b in (boxes or []) if b[2] > 0 and b[3] > 0]
        if boxes:
            left, top = min(b[0] for b in boxes), min(b[1] for b in boxes)
            right, bottom = max(b[0] + b[2] for b in boxes), max(b[1] + b[3] for b in boxes)
            cmd = ["convert", "-size", "%dx%d" % (right - left, bottom - top), "xc:#e4e0d8"]
            for x, y, w, h in boxes:
                cmd += ["("] + source + ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", ")",
                        "-geometry", "+%d+%d" % (x - left, y - top), "-composite"]
        else:
            cmd = ["convert"] + source
        subprocess.run(cmd + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.remove(raw)
        self.shot_count += 1
        self.last_shot = path
        return path

    # Input, through the X server.
    def key(self, *keys):
        run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type(self, text):
        run(["xdotool", "type", "--delay", "40", "--clearmodifiers", text])

    def click(self, x, y, button=1):
        self.clicks += 1
        run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y))])
        run(["xdotool", "click", str(button)])

    def windows(self, pid=None, name=None):
        cmd = ["xdotool", "search", "--all", "--onlyvisible"]
        if pid is not None:
            cmd += ["--pid", str(pid)]
        if name is not None:
            cmd += ["--name", name]
        else:
            cmd += ["--name", ""]
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return r.stdout.split()

    def app_windows(self, pid):
        """The app's own visible windows (its X class), the tray host's left out."""
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--classname", "^lirra-notes$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return r.stdout.split()

    def close_window(self, window):
        """Asks a window to close as a window manager does when the user closes it: the
        WM_DELETE_WINDOW message of the ICCCM (the screen has no window manager of its own)."""
        import ctypes
        import ctypes.util
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RoadFailure("cannot open the display %s" % self.display)
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = int(window)
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    @staticmethod
    def geometry(window):
        out = run(["xdotool", "getwindowgeometry", "--shell", window]).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


class Tree:
    """The app's accessibility tree, read afresh at every query."""

    def __init__(self, pid):
        import pyatspi  # after the session and accessibility buses exist
        self.pyatspi = pyatspi
        self.pid = pid

    def app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == self.pid:
                    return a
            except Exception:
                continue
        return None

    def _showing(self, acc):
        try:
            return acc.getState().contains(self.pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def walk(self, root=None, limit=6000):
        """Every showing node, depth first, as (depth, accessible)."""
        root = root or self.app()
        if root is None:
            return
        stack = [(0, root)]
        seen = 0
        while stack and seen < limit:
            depth, acc = stack.pop()
            seen += 1
            yield depth, acc
            try:
                count = acc.childCount
            except Exception:
                continue
            children = []
            for i in range(min(count, 400)):
                try:
                    child = acc.getChildAtIndex(i)
                except Exception:
                    continue
                if child is not None and (depth == 0 or self._showing(child)):
                    children.append((depth + 1, child))
            stack.extend(reversed(children))

    def find_all(self, name=None, role=None, contains=None, root=None):
        found = []
        for _, acc in self.walk(root):
            try:
                n = acc.name or ""
                r = acc.getRoleName()
            except Exception:
                continue
            if role is not None and r != role:
                continue
            if name is not None and n != name:
                continue
            if contains is not None and contains not in n:
                continue
            found.append(acc)
        return found

    def find(self, **kwargs):
        found = self.find_all(**kwargs)
        return found[0] if found else None

    def wait(self, timeout, what=None, **kwargs):
        return wait_for(lambda: self.find(**kwargs), timeout, what or "an element %r" % (kwargs,))

    def center(self, acc):
        e = acc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        if e.width <= 0 or e.height <= 0:
            raise RoadFailure("element %r has no size on screen" % (acc.name,))
        return e.x + e.width / 2, e.y + e.height / 2

    def text_of(self, acc):
        try:
            t = acc.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return acc.name or ""

    def carried(self):
        """Every name, description and text the showing nodes give a screen reader, whitespace collapsed."""
        out = []
        for _, acc in self.walk():
            for read in (lambda: acc.name, lambda: acc.description, lambda: self.text_of(acc)):
                try:
                    value = read()
                except Exception:
                    continue
                if value:
                    out.append(" ".join(value.split()))
        return out

    def dump(self):
        lines = []
        for depth, acc in self.walk():
            try:
                lines.append("%s%s %r" % ("  " * depth, acc.getRoleName(), acc.name))
            except Exception:
                lines.append("%s<gone>" % ("  " * depth))
        return "\n".join(lines)


class App:
    """One run of the real lirra-notes binary on private folders."""

    def __init__(self, binary, home, env, screen):
        self.binary = binary
        self.home = home
        self.env = env
        self.screen = screen
        self.proc = None
        self.tree = None
        self.log_path = None
        self.runs = 0

    @property
    def data_dir(self):
        return os.path.join(self.home, "data", APP_ID)

    @property
    def database(self):
        return os.path.join(self.data_dir, "lirra.sqlite3")

    def write_settings(self, lines):
        folder = os.path.join(self.home, "config", APP_ID)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "lirra-notes.conf"), "w", encoding="utf-8") as f:
            f.write("[General]\n" + "".join(line + "\n" for line in lines))

    def start(self):
        self.runs += 1
        env = self.environment()
        self.log_path = os.path.join(self.screen.artefacts, "app-%s-run%d.log" % (os.path.basename(self.home), self.runs))
        log = open(self.log_path, "w")
        self.proc = subprocess.Popen([self.binary], env=env, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.tree = Tree(self.proc.pid)
        wait_for(lambda: self.alive() and self.main_window(), 60, "the main window")
        wait_for(lambda: self.alive() and self.tree.app() is not None, 60, "the app on the accessibility bus")
        return self

    def start_again(self, timeout, extra_env=None):
        """Starts the app once more as the user does, on the same folders, while this run goes
        on; returns the finished process (its status and output) once it has ended."""
        env = self.environment()
        env.update(extra_env or {})
        try:
            return subprocess.run([self.binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise RoadFailure("the second start did not end within %.0f s" % timeout)

    def environment(self):
        """The environment each start of the app gets: the private folders, the screen."""
        for sub in ("config", "data", "cache"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        env = dict(os.environ)
        env.update({
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QUICK_BACKEND": "software",
            "QT_QPA_PLATFORM": "xcb",
            "LIRRA_AUTOMATED_RUN": "1",
            # Where each source's audio and words went, in the log a failed road prints.
            "QT_LOGGING_RULES": "com.taldrix.lirra-notes.SpeechRecognizer.debug=true;"
                                "com.taldrix.lirra-notes.TranscriptionCoordinator.debug=true",
        })
        env.update(self.env)
        # The app answers the road's questions about what it shows on this socket (AutomationProbe).
        self.probe_path = os.path.join(self.home, "probe.sock")
        env["LIRRA_AUTOMATION_SOCKET"] = self.probe_path
        return env

    def probe(self, request):
        """One question to the app's automation probe ("texts", "focus", "controls"), its JSON answer."""
        return ask_probe(self.probe_path, request)

    def alive(self):
        if self.proc.poll() is not None:
            raise RoadFailure("the app exited with status %s (log: %s)" % (self.proc.returncode, self.log_path))
        return True

    def main_window(self):
        ids = self.screen.windows(pid=self.proc.pid, name="^Lirra Notes$")
        return ids[0] if ids else None

    def focus_main(self):
        window = self.main_window()
        subprocess.run(["xdotool", "windowactivate", "--sync", window], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        x, y, w, h = self.screen.geometry(window)
        return window

    def click(self, acc):
        x, y = self.tree.center(acc)
        self.screen.click(x, y)

    def press(self, timeout=20, **kwargs):
        """Waits for the element, then clicks it with the mouse where it is drawn."""
        acc = self.tree.wait(timeout, **kwargs)
        self.click(acc)
        return acc

    def tray_icon(self):
        """The tray icon: the app's small window docked in the tray host."""
        for w in self.screen.windows(pid=self.proc.pid):
            x, y, width, height = self.screen.geometry(w)
            if width <= 64 and height <= 64 and y < 30:
                return x + width / 2, y + height / 2
        return None

    def kill(self, sig=signal.SIGKILL):
        self.proc.send_signal(sig)
        self.proc.wait(30)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise RoadFailure("the app did not exit within %.0f s" % timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def query(self, sql, args=()):
        connection = sqlite3.connect("file:%s?mode=ro" % self.database, uri=True, timeout=10)
        try:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(sql, args)]
        finally:
            connection.close()


class StreamWatch:
    """The sound server's announcements of new record streams, each with the moment it came in:
    `pactl subscribe`, read on a thread of its own, so that the moment is the server's event and
    not when somebody next looked."""

    def __init__(self):
        self.proc = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, env=dict(os.environ, LC_ALL="C"))
        self.lock = threading.Lock()
        self.events = []  # (monotonic, source-output index)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.monotonic()
            found = re.match(r"Event 'new' on source-output #(\d+)", line.strip())
            if found:
                with self.lock:
                    self.events.append((now, found.group(1)))

    def new_since(self, since):
        """The record streams announced at or after since: (moment, index)."""
        with self.lock:
            return [(t, index) for t, index in self.events if t >= since]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


def ffprobe_duration(path):
    """The recording's duration from decoding every packet (not the container's header)."""
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-count_packets", "-show_entries",
                        "stream=codec_name,sample_rate:format=duration", "-of", "default=noprint_wrappers=1", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise RoadFailure("ffprobe could not read %s: %s" % (path, r.stderr.strip()))
    # Decode it all: a truncated file shows up as an error here.
    d = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    if d.returncode != 0:
        raise RoadFailure("%s does not decode: %s" % (path, d.stderr.strip()[-400:]))
    values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    # The decoded length: ffmpeg's own count of what it decoded is the sure figure.
    t = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts_time,duration_time",
                        "-of", "csv=p=0", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    end = 0.0
    for line in t.stdout.split():
        parts = line.split(",")
        try:
            end = max(end, float(parts[0]) + float(parts[1]))
        except (ValueError, IndexError):
            continue
    return values.get("codec_name"), end


def make_speech(folder, name, text, voice):
    """A 16 kHz mono WAV of text in one of two clearly different voices (a man's, "low", and a
    woman's, "high")."""
    raw = os.path.join(folder, name + "-raw.wav")
    out = os.path.join(folder, name + ".wav")
    # espeak-ng sets up an audio connection even when it only writes a file, and where the audio
    # client makes its runtime folder afresh the samples differ from run to run: with no server
    # to reach, every run makes the same clip.
    quiet = dict(os.environ, PULSE_SERVER="unix:/nonexistent/lirra-no-server")
    if voice == "low":
        run(["espeak-ng", "-v", "en-us", "-s", "150", "-p", "35", "-w", raw, text], env=quiet)
    else:
        run(["espeak-ng", "-v", "en-us+f3", "-s", "150", "-p", "70", "-w", raw, text], env=quiet)
    # Quiet before and after: sentences played one after the other stay separate utterances for
    # the recogniser (which ends one after 0.3 s of silence), however late each player starts.
    run(["sox", raw, "-r", "16000", "-c", "1", "-b", "16", out, "pad", "0.3", "0.8"])
    return out


def wav_seconds(path):
    return float(run(["soxi", "-D", path]).stdout.strip())


def play(sink, path):
    """Plays into a sink of the tests' sound server; returns the running paplay."""
    return subprocess.Popen(["paplay", "-d", sink, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def tools_missing():
    missing = [t for t in ("Xvfb", "trayer", "xdotool", "xdpyinfo", "import", "espeak-ng", "sox", "soxi", "paplay",
                           "pactl", "ffprobe", "ffmpeg", "dbus-send") if shutil.which(t) is None]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi2-core")
    try:
        import pyatspi  # noqa: F401
    except Exception:
        missing.append("python3-pyatspi")
    try:
        import gi
        gi.require_version("EDataServer", "1.2")
        gi.require_version("ECal", "2.0")
        gi.require_version("ICalGLib", "3.0")
    except Exception:
        missing.append("gir1.2-ecal-2.0 gir1.2-edataserver-1.2")
    return missing


def seed_calendar_event(summary, start_utc, end_utc, timeout=60):
    """A local calendar on the session's Evolution Data Server holding one event (times as
    datetime in UTC). The app reads it as any desktop calendar."""
    import uuid
    import gi
    gi.require_version("EDataServer", "1.2")
    gi.require_version("ECal", "2.0")
    gi.require_version("ICalGLib", "3.0")
    from gi.repository import ECal, EDataServer, ICalGLib

    registry = EDataServer.SourceRegistry.new_sync(None)
    uid = "lirra-road-" + uuid.uuid4().hex
    source = EDataServer.Source.new_with_uid(uid, None)
    source.set_display_name("Road calendar")
    source.set_parent("local-stub")
    source.get_extension(EDataServer.SOURCE_EXTENSION_CALENDAR).set_backend_name("local")
    registry.commit_source_sync(source, None)
    source = wait_for(lambda: registry.ref_source(uid), timeout, "the calendar source")
    # A local calendar never reports itself "connected" (that is for remote stores): waiting for
    # it would cost the whole timeout. (guint32)-1 does not wait.
    client = ECal.Client.connect_sync(source, ECal.ClientSourceType.EVENTS, 0xFFFFFFFF, None)
    stamp = "%Y%m%dT%H%M%SZ"
    event = ("BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:%s\r\nDTSTART:%s\r\nDTEND:%s\r\nSUMMARY:%s\r\nEND:VEVENT\r\n"
             % (uuid.uuid4().hex, start_utc.strftime(stamp), start_utc.strftime(stamp), end_utc.strftime(stamp), summary))
    component = ICalGLib.Component.new_from_string(event)
    client.create_object_sync(component, ECal.OperationFlags.NONE, None)
    return uid
