#!/usr/bin/python3
"""The app natively on Wayland, on headless compositors of the test's own, driven through the
compositor as a person's keyboard drives it.

  wayland.py <lirra-notes binary> <artefact folder>

On a headless sway (WLR_BACKENDS=headless, no input devices but a virtual keyboard, which is
how the keys reach the app: through the compositor's seat, to the window it has focused):
  - Ctrl+R in the main window starts a recording with the floating panel on; the panel shows,
    and the window sway has focused is still the main window;
  - Ctrl+Shift+R, the stop shortcut the main window shows, stops it;
  - from another workspace, a second start with no activation token gets the main window
    marked urgent (sway's answer to an activation request).
On a headless weston without an input seat, the app starts and shows its window (Qt's Wayland
input method needs the seat it lacks: the app chooses another).
Run inside scripts/test-env.sh (private PulseAudio and session bus); it re-runs itself there
when started outside. Exit status 77: sway cannot start here at all.
"""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import lirra_e2e as e2e  # noqa: E402
from lirra_e2e import RoadFailure, wait_for  # noqa: E402

MARK = "LIRRA_WAYLAND_MARK"
APP_ID = "com.taldrix.lirra-notes"
MAIN_TITLE = "Lirra Notes"
PANEL_TITLE = "Lirra Notes Recording"
TIMEOUT = 60


class CannotStart(Exception):
    """The compositor cannot start on this machine at all."""


class Compositor:
    """A headless compositor on a runtime folder of its own, as an unprivileged user when the
    test runs as root (sway refuses to run as root)."""

    def __init__(self, kind, artefacts):
        self.kind = kind
        self.artefacts = artefacts
        # Under /tmp, not in the test's private folder: the compositor's user must reach it.
        self.runtime = tempfile.mkdtemp(prefix="lirra-%s-" % kind)
        self.proc = None
        self.socket = None
        self.ipc = None

    def start(self):
        prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
            prefix = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups"]
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "XDG_RUNTIME_DIR": self.runtime, "HOME": self.runtime,
               MARK: os.environ[MARK]}
        if os.environ.get("LIRRA_TEST_ENV_MARK"):
            env["LIRRA_TEST_ENV_MARK"] = os.environ["LIRRA_TEST_ENV_MARK"]
        if self.kind == "sway":
            config = os.path.join(self.runtime, "config")
            with open(config, "w") as f:
                # One output of a laptop's size; no XWayland: a Wayland-only session. Everything
                # else as sway ships it (a new window gets the focus; an activation request marks
                # a window urgent).
                f.write("output HEADLESS-1 resolution 1400x900\nxwayland disable\n")
            os.chmod(config, 0o644)
            env.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
            command = prefix + ["sway", "-c", config]
        else:
            # No input devices at all: the compositor announces no seat.
            command = prefix + ["weston", "--backend=headless-backend.so", "--socket=wayland-test", "--idle-time=0",
                                "--width=1400", "--height=900"]
        log = open(os.path.join(self.artefacts, "%s.log" % self.kind), "wb")
        self.proc = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
        log.close()

        def ready():
            if self.proc.poll() is not None:
                raise CannotStart("%s exited with status %d (see %s.log)" % (self.kind, self.proc.returncode, self.kind))
            sockets = [n for n in os.listdir(self.runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
            if sockets and (self.kind != "sway" or ipc):
                self.socket = os.path.join(self.runtime, sockets[0])
                self.ipc = os.path.join(self.runtime, ipc[0]) if ipc else None
                return True
            return False
        try:
            wait_for(ready, TIMEOUT, "%s's socket" % self.kind)
        except CannotStart:
            raise
        except RoadFailure as error:
            raise CannotStart(str(error))
        return self

    def environment(self):
        """What a client of this compositor gets: the absolute socket, no X display."""
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_SOCKET", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "QT_IM_MODULE"):
            env.pop(name, None)
        env["WAYLAND_DISPLAY"] = self.socket
        return env

    def msg(self, *args):
        out = e2e.run(["swaymsg", "-s", self.ipc, "-r"] + list(args)).stdout
        return json.loads(out)

    def views(self):
        """Every window sway manages, with whether it has the focus and is urgent."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.msg("-t", "get_tree"))
        return found

    def focused_view(self):
        focused = [v for v in self.views() if v.get("focused")]
        return focused[0] if focused else None

    def keyboard_present(self):
        return any(seat.get("capabilities", 0) & 2 for seat in self.msg("-t", "get_seats"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Keyboard:
    """Keys as a keyboard of the seat types them: wtype's virtual keyboards. One is kept for the
    whole run, so that the seat has a keyboard (and the app its wl_keyboard) before any key is
    typed; each press comes from a short-lived second one."""

    def __init__(self, compositor):
        self.compositor = compositor
        self.env = compositor.environment()
        self.holder = None

    def attach(self):
        self.holder = subprocess.Popen(["wtype", "-s", "3600000"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_for(lambda: self.holder.poll() is None and self.compositor.keyboard_present(), TIMEOUT,
                 "the seat's virtual keyboard")

    def press(self, *modifiers, key):
        command = ["wtype"]
        for m in modifiers:
            command += ["-M", m]
        command += ["-k", key]
        for m in reversed(modifiers):
            command += ["-m", m]
        e2e.run(command, env=self.env)

    def detach(self):
        if self.holder and self.holder.poll() is None:
            self.holder.terminate()
            self.holder.wait(10)


class WaylandApp:
    """One run of the app on a compositor, on private folders."""

    def __init__(self, binary, home, compositor, artefacts, name):
        self.binary = binary
        self.home = home
        self.compositor = compositor
        self.log_path = os.path.join(artefacts, "app-%s.log" % name)
        self.probe_path = os.path.join(home, "probe.sock")
        self.proc = None

    def environment(self):
        env = self.compositor.environment()
        for sub in ("config", "data", "cache"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        env.update({
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "QT_QPA_PLATFORM": "wayland",
            "QT_QUICK_BACKEND": "software",
            "LIRRA_AUTOMATED_RUN": "1",
            "LIRRA_AUTOMATION_SOCKET": self.probe_path,
        })
        return env

    def write_settings(self, lines):
        folder = os.path.join(self.home, "config", APP_ID)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "lirra-notes.conf"), "w", encoding="utf-8") as f:
            f.write("[General]\n" + "".join(line + "\n" for line in lines))

    def start(self):
        log = open(self.log_path, "w")
        self.proc = subprocess.Popen([self.binary], env=self.environment(), stdout=log, stderr=subprocess.STDOUT)
        log.close()
        wait_for(lambda: self.alive() and MAIN_TITLE in self.window_titles(), TIMEOUT, "the main window")
        return self

    def start_again(self):
        """A second start, as from a terminal: no activation token."""
        try:
            return subprocess.run([self.binary], env=self.environment(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise RoadFailure("the second start did not end within %d s" % TIMEOUT)

    def alive(self):
        if self.proc.poll() is not None:
            raise e2e.HelperExited("the app exited with status %s (log: %s)" % (self.proc.returncode, self.log_path))
        return True

    def probe(self, request):
        return e2e.ask_probe(self.probe_path, request)

    def window_titles(self):
        """The app's shown windows, as the app itself has them."""
        return [w["title"] for w in self.probe("texts")["windows"]]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def require(condition, what):
    if not condition:
        raise RoadFailure(what)


def on_sway(binary, artefacts, work):
    sway = Compositor("sway", artefacts).start()
    keyboard = Keyboard(sway)
    app = None
    try:
        keyboard.attach()
        app = WaylandApp(binary, os.path.join(work, "sway-home"), sway, artefacts, "sway")
        app.write_settings(["hasCompletedOnboarding=true", "showFloatingIndicator=true", "audioSource=mic",
                            "autoEnhanceAfterRecording=false"])
        app.start()
        # The compositor has focused the main window and the app knows it has the keyboard.
        main = wait_for(lambda: [v for v in sway.views() if v.get("name") == MAIN_TITLE and v.get("focused")], TIMEOUT,
                        "sway to focus the main window")[0]
        require(main.get("app_id") == APP_ID, "the main window's app id is %r" % main.get("app_id"))
        wait_for(lambda: app.probe("focus")["window"] == MAIN_TITLE, TIMEOUT, "the app to have the keyboard")

        print("-- Ctrl+R in the main window", flush=True)
        keyboard.press("ctrl", key="r")
        wait_for(lambda: app.alive() and PANEL_TITLE in app.window_titles(), TIMEOUT, "the floating panel")
        # The panel never took the keyboard: sway's focused window is the main window, the app's
        # focus window too, and the panel is no window of sway's own (a popup of the main window).
        focused = sway.focused_view()
        require(focused is not None and focused.get("id") == main.get("id"),
                "sway's focused window is %r, not the main window" % (focused and focused.get("name")))
        require(app.probe("focus")["window"] == MAIN_TITLE, "the app's focus window is %r" % app.probe("focus")["window"])
        require(not [v for v in sway.views() if v.get("name") == PANEL_TITLE], "the panel is a window of its own")

        print("-- Ctrl+Shift+R stops it", flush=True)
        keyboard.press("ctrl", "shift", key="r")
        wait_for(lambda: app.alive() and PANEL_TITLE not in app.window_titles(), TIMEOUT, "the recording to stop")
        focused = sway.focused_view()
        require(focused is not None and focused.get("id") == main.get("id"), "the main window lost the focus at stop")

        print("-- a second start without a token, from another workspace", flush=True)
        sway.msg("workspace", "2")
        wait_for(lambda: sway.focused_view() is None, TIMEOUT, "the empty workspace")
        again = app.start_again()
        require(again.returncode == 0, "the second start ended with %d: %s" % (again.returncode, again.stdout))
        wait_for(lambda: app.alive() and [v for v in sway.views() if v.get("id") == main.get("id")
                                          and (v.get("urgent") or v.get("focused"))],
                 TIMEOUT, "the main window to be marked urgent")
        app.stop()
        require(app.proc.returncode == 0, "the app ended with status %d" % app.proc.returncode)
    finally:
        if app:
            app.stop()
        keyboard.detach()
        sway.stop()


def on_weston_without_seat(binary, artefacts, work):
    weston = Compositor("weston", artefacts).start()
    app = None
    try:
        app = WaylandApp(binary, os.path.join(work, "weston-home"), weston, artefacts, "weston")
        app.write_settings(["hasCompletedOnboarding=true"])
        app.start()
        # The window shows and its content answers: the menus are built, and the app lives on.
        wait_for(lambda: app.alive() and any(MAIN_TITLE == w["title"] and w["texts"] for w in app.probe("texts")["windows"]),
                 TIMEOUT, "the main window's content")
        app.stop()
        require(app.proc.returncode == 0, "the app ended with status %d" % app.proc.returncode)
        with open(app.log_path, encoding="utf-8", errors="replace") as f:
            require("offers no input seat" in f.read(), "the log does not say the compositor has no seat")
    finally:
        if app:
            app.stop()
        weston.stop()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if not os.environ.get("LIRRA_TEST_ENV_INNER"):
        script = os.path.join(here, "..", "..", "scripts", "test-env.sh")
        os.execvp("bash", ["bash", script, "/usr/bin/python3"] + sys.argv)
    if shutil.which("sway") is None:
        print("skipped: sway is not installed (scripts/install-deps.sh installs it)")
        return 77
    missing = [t for t in ("swaymsg", "wtype", "weston", "setpriv") if shutil.which(t) is None]
    if missing:
        print("failed: missing %s (scripts/install-deps.sh installs them)" % ", ".join(missing))
        return 1
    binary, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="lirra-wayland-")
    os.environ[MARK] = work
    began = time.monotonic()
    try:
        try:
            on_sway(binary, artefacts, work)
        except CannotStart as error:
            print("skipped: sway cannot start here: %s" % error)
            return 77
        on_weston_without_seat(binary, artefacts, work)
    except Exception as error:
        if not isinstance(error, RoadFailure):
            traceback.print_exc()
        print("FAILED: %s" % error, flush=True)
        for name in sorted(os.listdir(artefacts)):
            if name.endswith(".log"):
                with open(os.path.join(artefacts, name), encoding="utf-8", errors="replace") as f:
                    print("---- %s (last lines)\n%s" % (name, "".join(f.readlines()[-40:])), flush=True)
        return 1
    finally:
        e2e.end_marked(MARK, work)
        shutil.rmtree(work, ignore_errors=True)
    print("the Wayland checks passed in %.0f s" % (time.monotonic() - began), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
