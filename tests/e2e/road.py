#!/usr/bin/python3
"""The main road through the running app, driven as a person uses it.

  road.py <lirra-notes binary> <artefact folder> [scenario ...]

Scenarios: "meeting" (record with speech on both inputs, close the main window and start the app
a second time while it records, notes, pause and resume from the floating panel, stop, enhance,
quit from the tray menu, start again and check what was kept),
"keyboard" (create with Return in the title field, record, stop, enhance and read the note with
the keyboard alone, each state checked as a screen reader gets it), "hard-exit" (kill -9 while recording, start again, check
the meeting and its recording), "alternating-speakers" (the microphone and the other side take
turns, with a monitor as the default input: no line of the other side is ever shown under "You",
read through the accessibility tree all along; then a hard exit and the recovered labels), "first-start" (the onboarding with no language-model server,
by keyboard with Return: the model step says what is missing, opens the settings and gets the
keyboard back when they close, and goes on; the calendars) and
"no-recogniser" (a quick meeting where PocketSphinx is not installed: it records, names the
packages to install and keeps its recording; the libraries are hidden from the app by the
library LIRRA_TEST_HIDDEN_LIBRARIES_PRELOAD names).
Run inside scripts/test-env.sh (private PulseAudio and session bus); it re-runs itself there
when started outside. Exit status 77 means a needed tool is missing (the test is skipped).
LIRRA_ROAD_THEME=Dark runs it in the dark theme (default: Light).
"""
import datetime
import json
import os
import re
import shutil
import sys
import tempfile
import time
import traceback

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import lirra_e2e as e2e  # noqa: E402
from lirra_e2e import RoadFailure, wait_for  # noqa: E402

ROAD_THEME = "Dark" if os.environ.get("LIRRA_ROAD_THEME", "").lower() == "dark" else "Light"

# The sentences the recogniser's grammar holds, so that its words are exact.
MIC_LOW = "the budget review starts next week"
# The other side: two clearly different voices (a woman's and a man's), two sentences each, in turn.
SYSTEM = "we will ship the new version on friday"
SYSTEM_2 = "please send the meeting notes to everyone"
SYSTEM_3 = "the new office opens in march"
SYSTEM_4 = "i will call the client tomorrow morning"
OTHER_SIDE = [(SYSTEM, "high"), (SYSTEM_2, "low"), (SYSTEM_3, "high"), (SYSTEM_4, "low")]
WHILE_PAUSED = "the quarterly numbers look very good"
AFTER_RESUME = "our design team needs two more weeks"
HARD_EXIT = [
    "the budget review starts next week",
    "please send the meeting notes to everyone",
    "we will ship the new version on friday",
    "the quarterly numbers look very good",
    "our design team needs two more weeks",
]
MARK = "LIRRA_ROAD_MARK"
EVENT_TITLE = "Design sync"
MEETING_TITLE = "Release planning"
MEETING_TYPE = "Review"
# The line above the live transcript when a recording starts on PocketSphinx for want of Whisper.
ENGINE_NOTICE = "This recording uses PocketSphinx"
NOTES = ["Ana owns the budget plan", "Ship date is Friday"]
MODEL = "road-model"
ANSWER = {
    "summary": "The team agreed the release budget and the Friday ship date.",
    "decisions": ["Ship the new version on Friday"],
    "actionItems": ["Ana sends the budget plan"],
    "topics": ["Budget", "Release"],
}


class Road:
    def __init__(self, binary, artefacts):
        self.binary = os.path.abspath(binary)
        self.artefacts = os.path.abspath(artefacts)
        self.work = tempfile.mkdtemp(prefix="lirra-road-")
        # Every process the road starts inherits this mark, and so does what they start; close()
        # ends them all before the folder goes.
        os.environ[MARK] = self.work
        self.screen = e2e.Screen(self.artefacts)
        self.app = None
        self.server = None
        self.streams = None
        self.env = {}
        self.voices = {}

    # Set-up shared by both scenarios.
    def prepare(self):
        self.screen.start()
        self.streams = e2e.StreamWatch()
        sentences = sorted(set([MIC_LOW, WHILE_PAUSED, AFTER_RESUME] + [t for t, _ in OTHER_SIDE] + HARD_EXIT))
        grammar = os.path.join(self.work, "road.jsgf")
        with open(grammar, "w", encoding="utf-8") as f:
            f.write("#JSGF V1.0;\ngrammar road;\npublic <sentence> = %s;\n" % " | ".join(sentences))
        for i, text in enumerate(sentences):
            for voice in ("low", "high"):
                self.voices[(text, voice)] = e2e.make_speech(self.work, "s%d-%s" % (i, voice), text, voice)
        answer = os.path.join(self.work, "answer.json")
        with open(answer, "w", encoding="utf-8") as f:
            json.dump(ANSWER, f)
        # The loopback language-model server, as its own process.
        self.server_log = os.path.join(self.artefacts, "llm-requests.log")
        self.server = e2e.subprocess.Popen(["/usr/bin/python3", os.path.join(here, "fake_llm_server.py"), MODEL, answer,
                                            self.server_log], stdout=e2e.subprocess.PIPE, text=True)
        first = self.server.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            raise RoadFailure("the language-model server did not start")
        self.env = {
            "LIRRA_SPHINX_GRAMMAR": grammar,
            "LIRRA_LLM_ENDPOINT": "http://127.0.0.1:%s/v1" % first[1],
            "LIRRA_LLM_MODEL": MODEL,
        }
        e2e.run(["pactl", "set-default-sink", "speakers"])
        e2e.run(["pactl", "set-default-source", "mic"])

    def new_app(self, name, onboarded):
        home = os.path.join(self.work, name)
        self.app = e2e.App(self.binary, home, self.env, self.screen)
        # Both inputs, the floating panel on, enhancement on request.
        settings = ["audioSource=systemAndMic", "showFloatingIndicator=true", "autoEnhanceAfterRecording=false",
                    "themePreference=%s" % ROAD_THEME]
        if onboarded:
            settings.append("hasCompletedOnboarding=true")
        self.app.write_settings(settings)
        return self.app

    def press_by_keyboard(self, name, root=None, key="space"):
        """Tab to the button until it has the focus, then Space (or Return), as a keyboard user does."""
        tree = self.app.tree
        for _ in range(16):
            button = tree.find(role="push button", name=name, root=root)
            if button is None:
                raise RoadFailure("no button %r" % name)
            if button.getState().contains(tree.pyatspi.STATE_FOCUSED):
                self.screen.key(key)
                return
            self.screen.key("Tab")
            wait_for_quick(lambda: tree.find(role="push button", name=name, root=root).getState().contains(
                tree.pyatspi.STATE_FOCUSED), 0.5)
        raise RoadFailure("Tab never reached %r" % name)

    def audit(self, where, window_title="Lirra Notes", tab=True):
        """What a screen-reader user gets in this state: every text the app's windows draw (the
        views' own strings, from the probe) is in the accessibility tree; every control of the
        focused window has a name and, with `tab`, a Tab press reaches it."""
        # The tree is read over a while (seconds on a loaded machine) while the app goes on:
        # the read counts once the view drew the same texts before and after it, a running clock
        # apart (each digit standing for any digit); a view still filling in (the calendar's
        # events arriving) is read again.
        def shape(text):
            return re.sub(r"\d", "0", text)

        for _ in range(20):
            shown = self.app.probe("texts")["windows"]
            carried = self.app.tree.carried()
            before = {t for window in shown for t in window["texts"]}
            after = {t for window in self.app.probe("texts")["windows"] for t in window["texts"]}
            if {shape(t) for t in before} == {shape(t) for t in after}:
                break
            time.sleep(0.5)
        carried_shapes = [shape(c) for c in carried]
        missing = []
        for window in shown:
            for text in window["texts"]:
                if text in after:
                    found = any(text in c for c in carried)
                else:  # a clock that moved on while the tree was read
                    pattern = re.compile(r"(?<!\d)" + re.escape(shape(text)) + r"(?!\d)")
                    found = any(pattern.search(c) for c in carried_shapes)
                if not found and text not in missing:
                    missing.append(text)
        if missing:
            raise RoadFailure("%s: texts shown that a screen reader never gets: %r" % (where, missing))
        windows = [w for w in self.app.probe("controls")["windows"] if w["title"] == window_title]
        if not windows:
            raise RoadFailure("%s: no window %r" % (where, window_title))
        controls = windows[0]["controls"]
        unnamed = [c for c in controls if not c["name"].strip()]
        if unnamed:
            raise RoadFailure("%s: controls without a name: %r" % (where, unnamed))
        if not tab:
            return
        # Tab round the window until the focus comes back where it started.
        reached = []
        names = []
        for _ in range(len(controls) + 20):
            self.screen.key("Tab")
            time.sleep(0.05)
            focus = self.app.probe("focus")
            if len(reached) > 1 and focus["tabStop"] == reached[0]:
                break
            if focus["tabStop"] not in reached:
                reached.append(focus["tabStop"])
                names.append(focus["objectName"] or focus["name"])
        off = ["%s %r" % (c["role"], c["name"]) for c in controls if c["tabStop"] not in reached]
        if off:
            raise RoadFailure("%s: controls a Tab press never reaches: %r (Tab went through %r)" % (where, off, names))
        print("%s: %d texts, %d controls, %d Tab stops" % (where, sum(len(w["texts"]) for w in shown), len(controls),
                                                           len(reached)), flush=True)

    def tab_to(self, root=None, **kwargs):
        """Tab until the element has the focus (a keyboard user's way there); returns it."""
        tree = self.app.tree
        for _ in range(60):
            element = tree.find(root=root, **kwargs)
            if element is None:
                raise RoadFailure("no element %r" % (kwargs,))
            if element.getState().contains(tree.pyatspi.STATE_FOCUSED):
                return element
            self.screen.key("Tab")
            time.sleep(0.05)
        raise RoadFailure("Tab never reached %r" % (kwargs,))

    def walk_onboarding(self):
        """The first start shows the onboarding; its four steps are walked with the keyboard."""
        tree = self.app.tree
        sheet = lambda: tree.find(role="dialog", name="Welcome to Lirra Notes")
        wait_for(sheet, 30, "the onboarding sheet")
        self.app.focus_main()
        self.step("onboarding-welcome")
        self.press_by_keyboard("Get Started", sheet())
        # The local model check: the loopback server has the model, so the step offers Continue.
        wait_for(lambda: not tree.find(role="push button", name="Get Started") and
                 tree.find(role="push button", name="Continue", root=sheet()), 30, "the local model step")
        self.step("onboarding-model")
        self.press_by_keyboard("Continue", sheet())
        # No permission to grant on Linux: the step names the microphone that will be recorded.
        wait_for(lambda: tree.find(contains="Microphone: ", root=sheet()), 30, "the recording devices step")
        self.step("onboarding-permissions")
        self.press_by_keyboard("Continue", sheet())
        wait_for(lambda: tree.find(role="push button", name="Start Using Lirra Notes", root=sheet()), 30, "the ready step")
        self.step("onboarding-ready")
        self.press_by_keyboard("Start Using Lirra Notes", sheet())
        wait_for(lambda: sheet() is None, 30, "the onboarding to close")

    def step(self, name, window=None):
        """A picture of the step: the given window, or everything the app shows (its windows'
        union, the tray icon left out)."""
        print("-- %s" % name, flush=True)
        boxes = []
        if self.app is not None and self.app.proc is not None and self.app.proc.poll() is None:
            for w in ([window] if window else self.screen.app_windows(self.app.proc.pid)):
                try:
                    box = self.screen.geometry(w)
                except Exception:
                    continue
                if box[2] > 64 or box[3] > 64:  # not the tray icon
                    boxes.append(box)
        width, height = self.screen.size
        inside = []
        for x, y, w, h in boxes:
            x0, y0, x1, y1 = max(0, x), max(0, y), min(width, x + w), min(height, y + h)
            if x1 > x0 and y1 > y0:
                inside.append((x0, y0, x1 - x0, y1 - y0))
        self.screen.shot(name, boxes=inside)

    def clock_label(self):
        toolbar = self.app.tree.find(role="tool bar", name="Recording controls")
        if toolbar is None:
            return None
        return self.app.tree.find(root=toolbar, role="label", contains="Elapsed time ")

    @staticmethod
    def seconds_of(name):
        seconds = 0
        for p in name.rsplit(" ", 1)[1].split(":"):
            seconds = seconds * 60 + int(p)
        return seconds

    def clock(self):
        """The recording toolbar's elapsed time in seconds, as the screen shows it."""
        label = self.clock_label()
        return self.seconds_of(label.name) if label is not None else None

    def transcript_rows(self):
        panel = self.app.tree.find(role="panel", name="Live Transcript")
        rows = self.app.tree.find(root=panel, role="list", name="Live Transcript") if panel is not None else None
        if rows is None:
            return []
        return [a.name for a in self.app.tree.find_all(root=rows, role="label")
                if a.name and a.name != "Listening..." and not a.name.startswith(ENGINE_NOTICE)]

    def shown_labels(self):
        """Each sentence's speaker label as the live transcript shows it (None: no label shown)."""
        labels = {}
        for row in self.transcript_rows():
            for sentence in [MIC_LOW, AFTER_RESUME] + [t for t, _ in OTHER_SIDE]:
                if row == sentence:
                    labels[sentence] = None
                elif row.endswith(": " + sentence):
                    labels[sentence] = row[:-len(": " + sentence)]
        return labels

    def system_rows_labelled(self):
        """Every line of the other side under its speaker's number ("Other side" until then)."""
        labels = self.shown_labels()
        return all(re.fullmatch(r"Speaker \d+", labels.get(t) or "") for t, _ in OTHER_SIDE)

    def row_with(self, rows, sentence):
        return [r for r in rows if r == sentence or r.endswith(": " + sentence)]

    def mic_streams(self):
        """The app's record streams on the tests' microphone source, as the sound server lists
        them (their indexes)."""
        env = dict(os.environ, LC_ALL="C")
        sources = e2e.run(["pactl", "list", "sources", "short"], env=env).stdout
        mic = {line.split("\t")[0] for line in sources.splitlines() if line.split("\t")[1:2] == ["mic"]}
        found = set()
        for block in e2e.run(["pactl", "list", "source-outputs"], env=env).stdout.split("Source Output #")[1:]:
            source = re.search(r"^\s*Source: (\d+)", block, re.M)
            pid = re.search(r'application\.process\.id = "(\d+)"', block)
            if source and pid and source.group(1) in mic and int(pid.group(1)) == self.app.proc.pid:
                found.add(block.split("\n", 1)[0].strip())
        return found

    def mic_stream_began(self, since, timeout):
        """Waits for the app's new record stream on the microphone source, announced by the
        sound server at or after since; returns the moment of the announcement (monotonic)."""
        def began():
            announced = self.streams.new_since(since)
            if not announced:
                return None
            mine = self.mic_streams()
            return next((t for t, index in announced if index in mine), None)
        return wait_for(began, timeout, "the microphone to start recording")

    def speak(self, sink, text, voice):
        return e2e.play(sink, self.voices[(text, voice)])

    def wait_played(self, *players, timeout=60):
        wait_for(lambda: all(p.poll() is not None for p in players), timeout, "the speech to be played")
        for p in players:
            if p.returncode != 0:
                raise RoadFailure("paplay failed: %s" % p.stderr.read())

    SETTINGS_WINDOW = "Lirra Notes Settings"
    SETTING = "Auto-enhance after recording"

    def settings_window(self):
        """The settings window while it shows (a closed window stays in the tree, hidden)."""
        window = self.app.tree.find(role="frame", name=self.SETTINGS_WINDOW)
        if window is None or not window.getState().contains(self.app.tree.pyatspi.STATE_SHOWING):
            return None
        return window

    def setting_switch(self):
        window = self.settings_window()
        if window is None:
            return None
        for acc in self.app.tree.find_all(name=self.SETTING, root=window):
            if acc.getRoleName() not in ("label", "panel", "filler"):
                return acc
        return None

    def open_settings(self):
        """Ctrl+, in the main window opens the settings window."""
        self.app.focus_main()
        self.screen.key("ctrl+comma")
        wait_for(self.settings_window, 30, "the settings window")
        # The app gives its new window the keyboard focus itself.
        return wait_for(lambda: self.screen.windows(pid=self.app.proc.pid, name="^%s$" % self.SETTINGS_WINDOW), 10,
                        "the settings window on screen")[0]

    def setting_checked(self):
        return self.setting_switch().getState().contains(self.app.tree.pyatspi.STATE_CHECKED)

    def close_settings(self):
        self.screen.key("ctrl+w")
        wait_for(lambda: self.settings_window() is None and not self.screen.windows(
            pid=self.app.proc.pid, name="^%s$" % self.SETTINGS_WINDOW), 20, "the settings window to close")

    def tab_to_setting(self):
        """Tab to the switch, as a keyboard user does; the view scrolls it into sight."""
        tree = self.app.tree

        def focused():
            switch = self.setting_switch()
            return switch is not None and switch.getState().contains(tree.pyatspi.STATE_FOCUSED)
        for _ in range(40):
            if focused():
                return
            self.screen.key("Tab")
            wait_for_quick(focused, 0.3)
        raise RoadFailure("Tab never reached the switch %r" % self.SETTING)

    def change_setting_by_keyboard(self):
        """Flips the switch with Space once Tab has reached it."""
        self.tab_to_setting()
        before = self.setting_checked()
        self.screen.key("space")
        wait_for(lambda: self.setting_checked() != before, 10, "the switch %r to flip" % self.SETTING)
        return not before

    def scroll_to_label(self, text, at, steps=30):
        """Scrolls the view at the point `at` down with the mouse wheel, as a reader does, until a
        label holding text shows (lists draw only the rows in sight)."""
        tree = self.app.tree
        x, y = at
        for _ in range(steps):
            if any(text in (a.name or "") for a in tree.find_all(role="label")):
                return
            self.screen.click(x, y + 120, button=5)
            wait_for_quick(lambda: any(text in (a.name or "") for a in tree.find_all(role="label")), 0.3)
        raise RoadFailure("the view does not show %r, even scrolled down" % text)

    def scroll_back_to(self, condition, at, steps=40):
        """Scrolls up with the wheel until condition() holds."""
        for _ in range(steps):
            if condition():
                return
            self.screen.click(at[0], at[1] + 120, button=4)
            wait_for_quick(condition, 0.3)
        raise RoadFailure("scrolling back up never showed what was looked for")

    def panel_button(self, name):
        panel = self.app.tree.find(role="frame", name="Lirra Notes Recording")
        if panel is None:
            return None
        return self.app.tree.find(root=panel, role="push button", name=name)

    def quit_from_tray(self):
        """Right click on the tray icon, then a click on the menu's last row, "Quit Lirra Notes".

        Qt's accessible application lists every top-level window except popups, so the menu
        (a popup) is not in the accessibility tree; screen readers follow it through its focus
        events. The menu is found as the app's new window beside the tray and its last row
        clicked where it is drawn."""
        icon = wait_for(self.app.tray_icon, 20, "the tray icon")
        before = set(self.screen.windows(pid=self.app.proc.pid))

        def menu_window():
            for w in set(self.screen.windows(pid=self.app.proc.pid)) - before:
                x, y, width, height = self.screen.geometry(w)
                if width > 100 and height > 100 and y < 80:
                    return w, (x, y, width, height)
            return None

        def open_menu():
            found = menu_window()
            if found:
                return found
            # The first click on a freshly docked icon may go to the tray host: click again.
            self.screen.click(icon[0], icon[1], button=3)
            return wait_for_quick(menu_window, 3)
        _, (x, y, width, height) = wait_for(open_menu, 30, "the tray menu")
        self.step("tray-menu")
        self.screen.click(x + width / 3, y + height - 12)
        status = self.app.wait_exit(60)
        if status != 0:
            raise RoadFailure("quitting from the tray menu ended the app with status %s" % status)

    # Scenario 1: the meeting road.
    def meeting(self):
        app = self.new_app("meeting", onboarded=False)
        # A local calendar with an event today, a little later than now (and within today).
        now = datetime.datetime.now(datetime.timezone.utc)
        midnight = (now + datetime.timedelta(days=1)).replace(hour=0, minute=0, second=0, microsecond=0)
        start = now + min(datetime.timedelta(minutes=20), (midnight - now) / 2)
        e2e.seed_calendar_event(EVENT_TITLE, start, start + datetime.timedelta(minutes=1))
        app.start()
        tree = app.tree
        self.walk_onboarding()
        tree.wait(30, role="list item", name="Meetings")
        self.step("main-window")
        self.audit("the main window after the onboarding", tab=False)

        # The event's card in the list; a meeting started from it records under its title.
        start_event = tree.wait(60, role="push button", contains=EVENT_TITLE, what="the calendar event's card")
        print("event card: %r" % start_event.name, flush=True)
        buttons = [b for b in tree.find_all(role="push button", contains=EVENT_TITLE) if "Start" in (b.name or "")]
        if not buttons:
            raise RoadFailure("the event card has no start button: %r" % [b.name for b in tree.find_all(contains=EVENT_TITLE)])
        self.step("calendar-event")
        app.click(buttons[0])
        tree.wait(30, role="heading", name=EVENT_TITLE, what="the event's meeting recording")
        tree.wait(30, role="tool bar", name="Recording controls")
        self.step("event-recording")
        stop = tree.find(root=tree.find(role="tool bar", name="Recording controls"), role="push button", name="Stop")
        app.click(stop)
        tree.wait(60, role="push button", name="Enhance with AI", what="the event's meeting ended")
        wait_for(lambda: tree.find(role="tool bar", name="Recording controls") is None, 30, "the recording to end")

        # A new meeting through the sheet: its shortcut, a title, a type, Create with "record" on.
        app.focus_main()
        self.screen.key("ctrl+n")
        field = tree.wait(30, role="text", name="Title")
        self.app.click(field)
        wait_for(lambda: tree.find(role="text", name="Title").getState().contains(tree.pyatspi.STATE_FOCUSED),
                 10, "the title field to take the focus")
        self.screen.type(MEETING_TITLE)
        wait_for(lambda: tree.text_of(tree.find(role="text", name="Title")) == MEETING_TITLE, 20, "the typed title")
        sheet = tree.wait(10, role="dialog", name="New Meeting")
        # The type chips are radio buttons; the picked one shows as checked.
        chip = app.press(role="radio button", name=MEETING_TYPE, root=tree.find(role="panel", name="Type", root=sheet))
        wait_for(lambda: tree.find(role="radio button", name=MEETING_TYPE).getState().contains(tree.pyatspi.STATE_CHECKED),
                 10, "the picked type to show as checked")
        checked = [c.name for c in tree.find_all(role="radio button", root=tree.find(role="panel", name="Type"))
                   if c.getState().contains(tree.pyatspi.STATE_CHECKED)]
        if checked != [MEETING_TYPE]:
            raise RoadFailure("the sheet shows %r checked, not only %r" % (checked, MEETING_TYPE))
        if tree.find(role="push button", name="Create & Record") is None:
            app.press(contains="Start recording immediately", role="check box")
        create = tree.wait(10, role="push button", name="Create & Record")
        self.step("new-meeting-sheet")
        clicked = time.monotonic()
        app.click(create)
        # The recording's first stretch begins when the microphone records.
        first_stretch_began = self.mic_stream_began(clicked, 60)
        wait_for(lambda: tree.find(role="dialog", name="New Meeting") is None, 30, "the sheet to close")
        tree.wait(30, role="tool bar", name="Recording controls")
        wait_for(lambda: self.panel_button("Pause"), 30, "the floating panel")
        title = tree.wait(10, role="heading", name=MEETING_TITLE).name
        rows = self.transcript_rows()
        if rows:
            raise RoadFailure("the live transcript is not empty before anyone spoke: %r" % rows)
        # Without the Whisper model the recording starts on PocketSphinx at once and says so.
        panel = tree.find(role="panel", name="Live Transcript")
        if not any(a.name.startswith(ENGINE_NOTICE) for a in tree.find_all(root=panel, role="label")):
            raise RoadFailure("the live transcript does not say which engine records")
        self.step("recording")
        # An idle null sink renders ahead: give the captures room before anyone speaks.
        wait_for(lambda: (self.clock() or 0) >= 3, 30, "three seconds of recording")

        # Speech on both inputs: the user into the microphone, then the other side on the
        # computer's output, two clearly different voices taking turns. (Speakers are told apart
        # on the other side's audio; the microphone is the user, whose rows are labelled "You".)
        self.wait_played(self.speak("micfeed", MIC_LOW, "low"))
        for sentence, voice in OTHER_SIDE:
            self.wait_played(self.speak("speakers", sentence, voice))
        for sentence in [MIC_LOW] + [t for t, _ in OTHER_SIDE]:
            wait_for(lambda: self.row_with(self.transcript_rows(), sentence), 60, "%r in the live transcript" % sentence)
        self.step("live-transcript")
        self.start_again_while_recording(title)

        # Two notes through the note bar.
        for note in NOTES:
            field = tree.wait(20, role="text", name="Add a note...")
            app.click(field)
            wait_for(lambda: tree.find(role="text", name="Add a note...").getState().contains(tree.pyatspi.STATE_FOCUSED),
                     10, "the note field to take the focus")
            self.screen.type(note)
            wait_for(lambda: tree.text_of(tree.find(role="text", name="Add a note...")) == note, 20, "the typed note")
            self.screen.key("Return")
            wait_for(lambda: tree.text_of(tree.find(role="text", name="Add a note...")) == "", 20, "the note bar to clear")
        self.step("notes-typed")

        # Pause from the floating panel; what is said while paused is not transcribed.
        app.click(wait_for(lambda: self.panel_button("Pause"), 20, "the panel's Pause"))
        first_stretch = time.monotonic() - first_stretch_began
        wait_for(lambda: self.panel_button("Resume"), 20, "the panel to show Resume")
        tree.wait(20, role="unknown", name="Paused")
        paused_clock = self.clock()
        self.step("paused")
        mic = self.speak("micfeed", WHILE_PAUSED, "low")
        self.wait_played(mic)
        if self.clock() != paused_clock:
            raise RoadFailure("the clock ran while paused: %s then %s" % (paused_clock, self.clock()))
        resume = wait_for(lambda: self.panel_button("Resume"), 20, "the panel's Resume")
        clicked = time.monotonic()
        app.click(resume)
        # The second stretch begins when the microphone records again. The clock runs from the
        # press, but the speech back-end starts before the microphone does, and that takes a
        # second and more on a loaded machine.
        second_stretch_began = self.mic_stream_began(clicked, 60)
        wait_for(lambda: self.panel_button("Pause"), 20, "the panel to show Pause again")
        wait_for(lambda: (self.clock() or 0) >= paused_clock + 2, 20, "the clock to run again")
        mic = self.speak("micfeed", AFTER_RESUME, "low")
        self.wait_played(mic)
        wait_for(lambda: self.row_with(self.transcript_rows(), AFTER_RESUME), 60, "the sentence after the resume")
        if self.row_with(self.transcript_rows(), WHILE_PAUSED):
            raise RoadFailure("what was said while paused was transcribed")
        # Speakers are told apart in passes every half minute: the labels follow, at the start
        # of each speaker's run of rows.
        try:
            wait_for(lambda: self.system_rows_labelled(), 90, "speaker labels on each of the other side's rows")
        finally:
            print("live speaker labels: %r" % (self.shown_labels(),), flush=True)
        self.require_two_voices(self.shown_labels(), "on screen")
        # The user's rows open and follow the other side's: each shows "You".
        self.require_labelled_you(self.shown_labels(), [MIC_LOW, AFTER_RESUME], "on screen")
        self.step("resumed")

        # Stop from the recording toolbar. The time recorded: both stretches, each from the
        # microphone's start to the press that ended it. (The clock counts whole seconds, drops
        # the partial one at a pause and runs from the press of Resume.)
        stop = tree.find(root=tree.find(role="tool bar", name="Recording controls"), role="push button", name="Stop")
        counted = self.clock()
        self.screen.click(*tree.center(stop))
        recorded = first_stretch + (time.monotonic() - second_stretch_began)
        enhance = tree.wait(60, role="push button", name="Enhance with AI")
        self.step("ended")
        wheel_at = tree.center(enhance)
        for text in NOTES + [MIC_LOW, AFTER_RESUME] + [t for t, _ in OTHER_SIDE]:
            self.scroll_to_label(text, wheel_at)
        # Back to the top, as a reader does before enhancing.
        self.scroll_back_to(lambda: tree.find(role="push button", name="Enhance with AI") and
                            tree.find(role="heading", name=title), wheel_at)

        # Enhance against the loopback model server: the complete view shows its answer.
        wait_for(lambda: tree.find(role="push button", name="Enhance with AI").getState().contains(
            tree.pyatspi.STATE_ENABLED), 60, "Enhance with AI to be available")
        app.click(tree.find(role="push button", name="Enhance with AI"))
        wait_for(lambda: tree.find(role="label", name=ANSWER["summary"]), 60, "the summary in the complete view")
        self.step("complete")
        shown = [a.name for a in tree.find_all(role="label")]
        for text in ANSWER["decisions"] + ANSWER["actionItems"] + ANSWER["topics"]:
            if not any(text in s for s in shown):
                raise RoadFailure("the complete view does not show %r" % text)

        # The Notes section finds the enhanced note by a word of its summary; it shows the
        # action items.
        app.press(role="list item", name="Notes")
        search = tree.wait(30, role="text", name="Search notes")
        app.click(search)
        wait_for(lambda: tree.find(role="text", name="Search notes").getState().contains(tree.pyatspi.STATE_FOCUSED),
                 10, "the search field to take the focus")
        self.screen.type("agreed")
        wait_for(lambda: tree.text_of(tree.find(role="text", name="Search notes")) == "agreed", 20, "the typed search")
        # The enhanced note (named by its meeting) stays; the typed notes, which lack the word, go.
        def found():
            listed = tree.find(role="list", name="Notes")
            rows = tree.find_all(role="list item", root=listed) if listed else []
            names = [r.name for r in rows]
            return [r for r in rows if r.name == title] if title in names and ("Meeting Notes — " + title) not in names else None
        mine = wait_for(found, 30, "the search to find the enhanced note by a word of its summary")
        self.step("notes-search")
        app.click(mine[0])
        tree.wait(30, role="label", name=ANSWER["actionItems"][0], what="the action item in the enhanced note")
        self.step("enhanced-note")
        self.audit("an enhanced note in the notes", tab=False)

        # Settings: the shortcut opens the window, one visible setting is changed with the
        # keyboard, Ctrl+W closes it; the second start below finds it kept.
        settings_window = self.open_settings()
        self.step("settings", window=settings_window)
        self.audit("the settings", window_title=self.SETTINGS_WINDOW)
        self.tab_to_setting()
        if self.setting_checked():
            raise RoadFailure("%r is on before it was changed" % self.SETTING)
        if not self.change_setting_by_keyboard():
            raise RoadFailure("%r did not turn on" % self.SETTING)
        self.step("settings-changed", window=settings_window)
        self.close_settings()

        # Quit from the tray menu, start again: everything was kept.
        self.quit_from_tray()
        app.start()
        tree = app.tree
        tree.wait(30, role="list item", name="Meetings")
        card = tree.wait(30, contains=title + ", ", role="push button", what="the meeting in the meeting list")
        print("listed after the restart: %r" % card.name, flush=True)
        self.step("restarted")
        self.open_settings()
        self.tab_to_setting()
        if not self.setting_checked():
            raise RoadFailure("the setting %r changed before the quit was not kept" % self.SETTING)
        self.close_settings()
        meeting = self.meeting_titled(title)
        if meeting["status"] != "completed":
            raise RoadFailure("the meeting is %r after the restart, not completed" % meeting["status"])
        if meeting["meeting_type"] != MEETING_TYPE:
            raise RoadFailure("the meeting's type is %r, not the one picked" % meeting["meeting_type"])
        segments = self.stored_segments(meeting)
        texts = [s.get("text") for s in segments]
        for sentence in [MIC_LOW, AFTER_RESUME] + [t for t, _ in OTHER_SIDE]:
            if sentence not in texts:
                raise RoadFailure("the stored transcript lacks %r: %r" % (sentence, texts))
        if WHILE_PAUSED in texts:
            raise RoadFailure("the stored transcript holds what was said while paused")
        self.require_whole_stored_transcript(meeting, [MIC_LOW, AFTER_RESUME] + [t for t, _ in OTHER_SIDE])
        speakers = {s.get("text"): s.get("speaker") for s in segments}
        print("stored speakers: %r" % speakers, flush=True)
        self.require_two_voices(speakers, "in the store")
        self.require_labelled_you(speakers, [MIC_LOW, AFTER_RESUME], "in the store", theirs=[t for t, _ in OTHER_SIDE])
        notes = " ".join(n["content"] for n in app.query("SELECT content FROM notes WHERE meeting_id = ?", (meeting["id"],)))
        for note in NOTES:
            if note not in notes:
                raise RoadFailure("the stored notes lack %r: %r" % (note, notes))
        enhanced = app.query("SELECT * FROM enhanced_notes WHERE meeting_id = ?", (meeting["id"],))
        if not enhanced or enhanced[0]["summary"] != ANSWER["summary"]:
            raise RoadFailure("the stored enhanced note is missing or wrong: %r" % enhanced)
        if ANSWER["actionItems"][0] not in enhanced[0]["action_items"]:
            raise RoadFailure("the stored action items lack %r" % ANSWER["actionItems"][0])
        recording = self.recording_file(meeting)
        codec, duration = e2e.ffprobe_duration(recording)
        print("recording: %s, %.2f s; %.2f s recorded (%.2f s before the pause, the clock counted %s s)"
              % (codec, duration, recorded, first_stretch, counted), flush=True)
        # The file lasts as long as the time recorded: it ends at the press of Stop (and holds
        # nothing of the pause), however long the stop then takes.
        if abs(duration - recorded) > 0.5:
            raise RoadFailure("the recording lasts %.2f s; %.2f s were recorded" % (duration, recorded))
        app.stop()

    def start_again_while_recording(self, title):
        """The app started a second time while a meeting records, as a user does who closed the
        main window (the app stays in the tray) and starts it again from the menu: the start hands
        over to the running copy and ends; one copy is left, showing its main window, and the
        meeting goes on recording."""
        app = self.app
        tree = app.tree
        size = self.resize_main_window((1000, 700))
        self.screen.close_window(app.main_window())
        wait_for(lambda: app.alive() and app.main_window() is None, 30, "the main window to close")
        if self.meeting_titled(title)["status"] != "recording":
            raise RoadFailure("closing the main window ended the recording")
        # A launcher's startup notification id, as the desktop passes it to what it starts.
        second = app.start_again(60, {"DESKTOP_STARTUP_ID": "lirra-road-second-start_TIME%d" % int(time.time())})
        if second.returncode != 0:
            raise RoadFailure("the second start ended with status %s: %s" % (second.returncode, second.stdout))
        if second.stdout.strip():
            print("the second start said: %s" % second.stdout.strip(), flush=True)
        wait_for(lambda: app.alive() and app.main_window(), 30, "the running copy's main window to show again")

        def copies():
            found = []
            for pid in e2e.marked_pids(MARK, self.work):
                try:
                    if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(self.binary):
                        found.append(pid)
                except OSError:
                    pass
            return found
        if copies() != [app.proc.pid]:
            raise RoadFailure("after the second start the copies running are %r, not the first one (%d) alone"
                              % (copies(), app.proc.pid))
        self.require_window_shows_recording(title, size)
        # The window's list shows the meeting recording; opening it shows the recording.
        card = tree.wait(30, role="push button", contains=title + ", ", what="the meeting in the shown window's list")
        if not card.name.endswith(", recording"):
            raise RoadFailure("the shown window lists the meeting as %r, not recording" % card.name)
        if self.meeting_titled(title)["status"] != "recording":
            raise RoadFailure("the second start ended the meeting being recorded")
        self.step("second-start")
        app.click(card)
        tree.wait(30, role="tool bar", name="Recording controls", what="the recording in the shown window")
        tree.wait(10, role="heading", name=title)

    def resize_main_window(self, size):
        """Gives the main window a size of the person's own, as they drag its corner; returns it."""
        window = self.app.main_window()
        e2e.run(["xdotool", "windowsize", "--sync", window, str(size[0]), str(size[1])])
        wait_for(lambda: self.screen.geometry(self.app.main_window())[2:] == size, 20, "the main window at %dx%d" % size)
        return size

    def require_window_shows_recording(self, title, size):
        """The window a second start brings back shows the meeting being recorded (its heading and
        recording controls, not the placeholder of no meeting), at the size the person gave it."""
        tree = self.app.tree
        tree.wait(30, role="tool bar", name="Recording controls", what="the recording in the window the second start showed")
        if tree.find(role="heading", name=title) is None:
            raise RoadFailure("the window the second start showed is not the meeting being recorded (%r)" % title)
        if tree.find(name="Select a Meeting") is not None:
            raise RoadFailure("the window the second start showed offers to select a meeting")
        shown = self.screen.geometry(self.app.main_window())[2:]
        if shown != size:
            raise RoadFailure("the window the second start showed is %dx%d, not the %dx%d it had" % (shown + size))
        print("the second start shows the recording meeting at %dx%d" % size, flush=True)

    def require_whole_stored_transcript(self, meeting, sentences):
        """The meeting's stored transcript, every row of it, holds each sentence said while it
        recorded, in one transcript."""
        rows = self.app.query("SELECT segments FROM transcripts WHERE meeting_id = ?", (meeting["id"],))
        texts = [[s.get("text") for s in json.loads(row["segments"])] for row in rows]
        lacking = [sentence for sentence in sentences if not any(sentence in row for row in texts)]
        if lacking:
            raise RoadFailure("the stored transcript lacks %r (its rows hold %r)" % (lacking, texts))
        if len(rows) != 1:
            raise RoadFailure("the meeting has %d stored transcripts, not one: %r" % (len(rows), texts))

    # Scenario 3: the main road by keyboard alone, read through the accessibility tree.
    def keyboard(self):
        app = self.new_app("keyboard", onboarded=True)
        app.start()
        tree = app.tree
        clicks = self.screen.clicks
        tree.wait(30, role="list item", name="Meetings")
        app.focus_main()
        self.audit("the meeting list")

        # Create: the sheet's shortcut, a title typed where the focus lands, recording on, Create.
        self.screen.key("ctrl+n")
        sheet = tree.wait(30, role="dialog", name="New Meeting")
        wait_for(lambda: tree.find(role="text", name="Title").getState().contains(tree.pyatspi.STATE_FOCUSED),
                 10, "the title field to take the focus")
        self.audit("the new-meeting sheet", tab=False)
        self.screen.type(MEETING_TITLE)
        wait_for(lambda: tree.text_of(tree.find(role="text", name="Title")) == MEETING_TITLE, 20, "the typed title")
        if tree.find(role="push button", name="Create & Record") is None:
            self.tab_to(role="check box", contains="Start recording immediately", root=sheet)
            self.screen.key("space")
        tree.wait(10, role="push button", name="Create & Record")
        self.step("keyboard-new-meeting")
        self.create_with_return_in_title(sheet)

        # Record: one sentence heard, one note typed in the note bar.
        wait_for(lambda: tree.find(role="dialog", name="New Meeting") is None, 30, "the sheet to close")
        toolbar = tree.wait(30, role="tool bar", name="Recording controls")
        tree.wait(10, role="heading", name=MEETING_TITLE)
        wait_for(lambda: (self.clock() or 0) >= 3, 30, "three seconds of recording")
        self.wait_played(self.speak("micfeed", MIC_LOW, "low"))
        wait_for(lambda: self.row_with(self.transcript_rows(), MIC_LOW), 60, "the sentence in the live transcript")
        app.focus_main()
        self.tab_to(role="text", name="Add a note...")
        self.screen.type(NOTES[0])
        wait_for(lambda: tree.text_of(tree.find(role="text", name="Add a note...")) == NOTES[0], 20, "the typed note")
        self.screen.key("Return")
        wait_for(lambda: tree.text_of(tree.find(role="text", name="Add a note...")) == "", 20, "the note bar to clear")
        self.audit("a recording")
        self.step("keyboard-recording")

        # Stop from the toolbar.
        self.tab_to(role="push button", name="Stop", root=tree.find(role="tool bar", name="Recording controls"))
        self.screen.key("space")
        tree.wait(60, role="push button", name="Enhance with AI", what="the meeting ended")
        wait_for(lambda: tree.find(role="tool bar", name="Recording controls") is None, 30, "the recording to end")
        wait_for(lambda: tree.find(role="push button", name="Enhance with AI").getState().contains(
            tree.pyatspi.STATE_ENABLED), 60, "Enhance with AI to be available")
        self.audit("an ended meeting")
        self.step("keyboard-ended")

        # Enhance, then read the note.
        self.tab_to(role="push button", name="Enhance with AI")
        self.screen.key("space")
        wait_for(lambda: tree.find(role="label", name=ANSWER["summary"]), 60, "the summary in the complete view")
        shown = tree.carried()
        for text in [ANSWER["summary"]] + ANSWER["decisions"] + ANSWER["actionItems"] + ANSWER["topics"]:
            if not any(text in s for s in shown):
                raise RoadFailure("a screen reader does not get %r from the enhanced note" % text)
        self.audit("the enhanced note")
        self.step("keyboard-complete")
        if self.screen.clicks != clicks:
            raise RoadFailure("the keyboard road used the mouse %d times" % (self.screen.clicks - clicks))

        # Ctrl+Q quits.
        self.screen.key("ctrl+q")
        status = app.wait_exit(60)
        if status != 0:
            raise RoadFailure("Ctrl+Q ended the app with status %s" % status)
        meeting = self.meeting_titled(MEETING_TITLE)
        if meeting["status"] != "completed":
            raise RoadFailure("the meeting is %r after the keyboard road, not completed" % meeting["status"])
        stored = {s.get("text"): s.get("speaker") for s in self.stored_segments(meeting)}
        self.require_labelled_you(stored, [MIC_LOW], "in the store")

    # Scenario 4: a first start where no language-model server listens, by keyboard with Return.
    def first_start(self):
        app = self.new_app("first-start", onboarded=False)
        app.env = dict(self.env, LIRRA_LLM_ENDPOINT="http://127.0.0.1:%d/v1" % closed_port())
        app.start()
        tree = app.tree
        sheet = lambda: tree.find(role="dialog", name="Welcome to Lirra Notes")
        wait_for(sheet, 30, "the onboarding sheet")
        app.focus_main()
        self.press_by_keyboard("Get Started", sheet(), key="Return")
        # Without the server the step says what that means, offers the settings, and goes on.
        wait_for(lambda: tree.find(contains="Language Model Server Not Running", root=sheet()), 30,
                 "the model step without a server")
        if not tree.find(contains="Enhanced notes need a local model server", root=sheet()):
            raise RoadFailure("the model step does not say what a missing server means")
        tree.wait(10, role="push button", name="Open Settings")
        self.step("first-start-no-model")
        self.audit("the model step without a server", tab=False)
        self.settings_and_back_by_keyboard(sheet)
        self.press_by_keyboard("Continue", sheet(), key="Return")
        # The devices and the calendars the desktop's calendar service holds.
        wait_for(lambda: tree.find(contains="Calendars: ", root=sheet()) and
                 not tree.find(contains="Looking for calendars", root=sheet()), 30, "the calendar row")
        tree.wait(10, role="push button", name="Check Again for calendars")
        print("calendar row: %r" % tree.find(contains="Calendars: ", root=sheet()).name, flush=True)
        self.step("first-start-permissions")
        self.audit("the permissions step", tab=False)
        self.press_by_keyboard("Continue", sheet(), key="Return")
        wait_for(lambda: tree.find(role="push button", name="Start Using Lirra Notes", root=sheet()), 30, "the ready step")
        self.press_by_keyboard("Start Using Lirra Notes", sheet(), key="Return")
        wait_for(lambda: sheet() is None, 30, "the onboarding to close")
        tree.wait(30, role="list item", name="Meetings")
        self.screen.key("ctrl+q")
        status = app.wait_exit(60)
        if status != 0:
            raise RoadFailure("Ctrl+Q ended the app with status %s" % status)

    def create_with_return_in_title(self, sheet):
        """Return in the new-meeting sheet's title field creates the meeting, as Create does."""
        tree = self.app.tree
        self.tab_to(role="text", name="Title", root=sheet)
        if tree.text_of(tree.find(role="text", name="Title", root=sheet)) != MEETING_TITLE:
            raise RoadFailure("the title field lost its text on the way back to it")
        self.screen.key("Return")

    def settings_and_back_by_keyboard(self, sheet):
        """"Open Settings" by keyboard, then Escape in the settings window: the keyboard is back on
        "Open Settings" in the main window (the window the settings were opened from)."""
        tree = self.app.tree
        self.press_by_keyboard("Open Settings", sheet(), key="Return")
        wait_for(self.settings_window, 30, "the settings window")
        wait_for(lambda: self.screen.windows(pid=self.app.proc.pid, name="^%s$" % self.SETTINGS_WINDOW), 10,
                 "the settings window on screen")
        # Escape reaches the settings window once it has the keyboard.
        wait_for(lambda: self.app.probe("focus").get("window") == self.SETTINGS_WINDOW, 10,
                 "the settings window to take the keyboard")
        self.screen.key("Escape")
        wait_for(lambda: self.settings_window() is None, 20, "Escape to close the settings window")
        wait_for(lambda: tree.find(role="push button", name="Open Settings", root=sheet()).getState().contains(
            tree.pyatspi.STATE_FOCUSED), 10, "the keyboard back on \"Open Settings\"")

    @staticmethod
    def require_two_voices(labels, where):
        """Every sentence of the other side labelled, and the two voices never under one label."""
        first = {labels.get(t) for t, v in OTHER_SIDE if v == "high"}
        second = {labels.get(t) for t, v in OTHER_SIDE if v == "low"}
        if None in first or None in second or "" in first or "" in second:
            raise RoadFailure("the other side's sentences are not all labelled %s: %r" % (where, labels))
        if first & second:
            raise RoadFailure("the two voices of the other side share a label %s: %r" % (where, labels))

    @staticmethod
    def require_labelled_you(labels, mine, where, theirs=()):
        """The microphone's sentences labelled "You", the other side's "Speaker N"."""
        wrong = {t: labels.get(t) for t in mine if labels.get(t) != "You"}
        wrong.update({t: labels.get(t) for t in theirs if not re.fullmatch(r"Speaker \d+", labels.get(t) or "")})
        if wrong:
            raise RoadFailure("wrong speaker labels %s (the microphone is \"You\"): %r" % (where, wrong))

    def stored_segments(self, meeting):
        """The segments of the meeting's one stored transcript."""
        rows = self.app.query("SELECT segments FROM transcripts WHERE meeting_id = ?", (meeting["id"],))
        if len(rows) != 1:
            raise RoadFailure("the meeting has %d stored transcripts, not one" % len(rows))
        return json.loads(rows[0]["segments"])

    def meeting_titled(self, title):
        meetings = self.app.query("SELECT * FROM meetings WHERE title = ?", (title,))
        if len(meetings) != 1:
            raise RoadFailure("expected one meeting titled %r in the store, found %d" % (title, len(meetings)))
        return meetings[0]

    def recording_file(self, meeting):
        folder = os.path.join(self.app.data_dir, "recordings")
        path = meeting.get("audio_file_path") or ""
        candidate = os.path.join(folder, os.path.basename(path)) if path else os.path.join(folder, meeting["id"] + ".m4a")
        if not os.path.isfile(candidate):
            raise RoadFailure("no recording for the meeting in %s (stored path %r)" % (folder, path))
        return candidate

    def start_quick_meeting(self, app):
        """Starts the app and, from the meeting list, a quick meeting with Ctrl+R; returns when
        Ctrl+R was pressed, the recording toolbar and the new meeting's title."""
        app.start()
        tree = app.tree
        tree.wait(30, role="list item", name="Meetings")
        app.focus_main()
        pressed = time.monotonic()
        self.screen.key("ctrl+r")
        toolbar = tree.wait(30, role="tool bar", name="Recording controls")
        title = tree.wait(10, role="heading", contains="Meeting at ").name
        return pressed, toolbar, title

    # Scenario 2: the hard exit while recording.
    def hard_exit(self):
        app = self.new_app("hard-exit", onboarded=True)
        pressed, _, title = self.start_quick_meeting(app)
        tree = app.tree
        wait_for(lambda: (self.clock() or 0) >= 2, 30, "the clock to run")
        # The clock runs from the press, the microphone only once the speech back-end has
        # started (seconds later on a loaded machine): words said before then are not heard.
        self.mic_stream_began(pressed, 60)
        started = time.monotonic()
        for i, sentence in enumerate(HARD_EXIT):
            self.wait_played(self.speak("micfeed", sentence, "low" if i % 2 == 0 else "high"))
        wait_for(lambda: time.monotonic() - started >= 20 or None, 30, "twenty seconds of speech")
        spoken = self.clock()
        self.step("hard-exit-recording")
        app.kill()
        app.start()
        tree = app.tree
        tree.wait(30, role="list item", name="Meetings")
        card = tree.wait(30, contains=title + ", ", role="push button", what="the meeting in the meeting list")
        print("listed after the hard exit: %r" % card.name, flush=True)
        self.step("hard-exit-restarted")
        meeting = self.meeting_titled(title)
        if meeting["status"] != "completed" or meeting["end_time"] is None:
            raise RoadFailure("after the hard exit the meeting is %r with end %r, not ended" % (meeting["status"], meeting["end_time"]))
        codec, duration = e2e.ffprobe_duration(self.recording_file(meeting))
        stored = meeting["end_time"] - meeting["start_time"]
        print("hard exit: the clock showed %s s; the recording decodes as %s, %.2f s; the stored meeting lasts %.2f s"
              % (spoken, codec, duration, stored), flush=True)
        # At most the last second of audio is lost in a crash.
        if duration < spoken - 1.5:
            raise RoadFailure("the recording kept %.2f s of %s s" % (duration, spoken))
        if abs(stored - duration) > 1.0:
            raise RoadFailure("the meeting's stored length %.2f s differs from its audio's %.2f s" % (stored, duration))
        # What was said is kept up to the last few seconds: every sentence but the last.
        transcript = self.app.query("SELECT segments FROM transcripts WHERE meeting_id = ?", (meeting["id"],))
        texts = [s.get("text") for s in json.loads(transcript[0]["segments"])] if transcript else []
        print("hard exit: the stored transcript holds %r" % texts, flush=True)
        lost = [sentence for sentence in HARD_EXIT[:-1] if sentence not in texts]
        if lost:
            raise RoadFailure("after the hard exit the transcript lacks %r (it holds %r)" % (lost, texts))
        # Recovered words keep the user's name.
        recovered = {s.get("text"): s.get("speaker") for s in self.stored_segments(meeting)}
        self.require_labelled_you(recovered, HARD_EXIT[:-1], "after the hard exit")
        app.stop()

    # Scenario: the two sides take turns while a quick meeting records, with a monitor as the
    # default input. The microphone records all the same (the toolbar names it), and the live
    # transcript, read through the accessibility tree all along, never shows a line of the other
    # side under "You": until its speaker is known it heads a block of its own, then it shows
    # that speaker. A hard exit then: the transcript recovered from what was written as it was
    # heard labels the lines the same way.
    TURNS = [(MIC_LOW, "micfeed", "low"), (SYSTEM, "speakers", "high"), (AFTER_RESUME, "micfeed", "low"),
             (SYSTEM_2, "speakers", "low"), (WHILE_PAUSED, "micfeed", "low"), (SYSTEM_3, "speakers", "high")]

    def blocks(self):
        """Each spoken sentence on screen with the label of the block it sits in: the label of the
        row that opens the block (a row without a label goes on the block above it; None before
        any label)."""
        sentences = [t for t, _, _ in self.TURNS]
        placed, label = {}, None
        for row in self.transcript_rows():
            head, sep, text = row.partition(": ")
            if sep and text in sentences:
                label = head
                placed[text] = head
            elif row in sentences:
                placed[row] = label
        return placed

    def source_description(self, name):
        listing = e2e.run(["pactl", "list", "sources"], env=dict(os.environ, LC_ALL="C")).stdout
        for block in listing.split("Source #")[1:]:
            if re.search(r"^\s*Name: %s$" % re.escape(name), block, re.M):
                found = re.search(r"^\s*Description: (.*)$", block, re.M)
                return found.group(1).strip() if found else None
        return None

    def alternating_speakers(self):
        app = self.new_app("alternating", onboarded=True)
        e2e.run(["pactl", "set-default-source", "speakers.monitor"])
        try:
            self.alternate_on(app)
        finally:
            e2e.run(["pactl", "set-default-source", "mic"])

    def alternate_on(self, app):
        theirs = [t for t, sink, _ in self.TURNS if sink == "speakers"]
        mine = [t for t, sink, _ in self.TURNS if sink == "micfeed"]
        pressed, toolbar, title = self.start_quick_meeting(app)
        tree = app.tree
        self.mic_stream_began(pressed, 60)
        device = "Microphone: %s" % self.source_description("mic")
        if tree.find(root=toolbar, role="label", name=device) is None:
            raise RoadFailure("the toolbar does not name the microphone that records (%r): %r"
                              % (device, [a.name for a in tree.find_all(root=toolbar, role="label")]))
        wait_for(lambda: (self.clock() or 0) >= 3, 30, "three seconds of recording")

        seen = {"polls": 0, "pending": set(), "last": {}}

        def look():
            """One reading of the screen: a line of the other side under "You" (or under no label)
            fails the road at once."""
            placed = self.blocks()
            seen["polls"] += 1
            seen["last"] = placed
            for sentence in theirs:
                if sentence in placed and placed[sentence] in (None, "You"):
                    self.step("other-side-under-you")
                    raise RoadFailure("%r is shown under %r: %r" % (sentence, placed[sentence], self.transcript_rows()))
                if placed.get(sentence) == "Other side":
                    seen["pending"].add(sentence)
            return placed

        def watching(condition, timeout, what):
            return wait_for(lambda: condition(look()), timeout, what, interval=0.05)

        for sentence, sink, voice in self.TURNS:
            player = self.speak(sink, sentence, voice)
            watching(lambda placed: player.poll() is not None, 60, "%r to be played" % sentence)
            self.wait_played(player)
        watching(lambda placed: all(t in placed for t, _, _ in self.TURNS), 60, "every sentence in the live transcript")
        self.step("alternating-heard")
        # Speakers are told apart every half minute: each line of the other side moves to its
        # speaker's label, and the user's lines stay "You".
        try:
            watching(lambda placed: all(re.fullmatch(r"Speaker \d+", placed.get(t) or "") for t in theirs), 90,
                     "the other side's lines under their speakers' labels")
        finally:
            print("alternating speakers: %d readings; shown as the other side before named: %r; last: %r"
                  % (seen["polls"], sorted(seen["pending"]), seen["last"]), flush=True)
        wrong = {t: seen["last"].get(t) for t in mine if seen["last"].get(t) != "You"}
        if wrong:
            raise RoadFailure("the microphone's lines are not under \"You\": %r" % wrong)
        if not seen["pending"]:
            raise RoadFailure("no line of the other side was seen before its speaker was known: the check saw nothing")
        self.step("alternating-labelled")

        # A hard exit: what was written as it was heard comes back with the same labels. The
        # journal takes new labels with its next write (within a second): the exit comes after it.
        shown = dict(seen["last"])
        meeting = self.meeting_titled(title)

        def journalled():
            rows = app.query("SELECT segment FROM recorded_segments WHERE meeting_id = ?", (meeting["id"],))
            labels = {}
            for row in rows:
                segment = json.loads(row["segment"])
                labels[segment.get("text")] = segment.get("speaker")
            return labels if all(labels.get(t) == shown.get(t) for t in theirs + mine) else None
        try:
            wait_for(journalled, 20, "the journal to hold the labels shown")
        except RoadFailure:
            print("journal: %r" % app.query("SELECT segment FROM recorded_segments WHERE meeting_id = ?",
                                             (meeting["id"],)), flush=True)
            raise
        app.kill()
        app.start()
        tree = app.tree
        tree.wait(30, role="list item", name="Meetings")
        tree.wait(30, contains=title + ", ", role="push button", what="the meeting in the meeting list")
        recovered = {s.get("text"): s.get("speaker") for s in self.stored_segments(self.meeting_titled(title))}
        print("alternating speakers: recovered after the hard exit: %r" % recovered, flush=True)
        self.require_labelled_you(recovered, mine, "after the hard exit", theirs=theirs)
        changed = {t: (shown.get(t), recovered.get(t)) for t in theirs if recovered.get(t) != shown.get(t)}
        if changed:
            raise RoadFailure("the recovered labels differ from the ones shown last: %r" % changed)
        app.stop()

    # Scenario 4: PocketSphinx is not installed (its libraries hidden from the app): a quick
    # meeting records all the same, the window stays and names the packages to install, and the
    # meeting keeps its recording, without a transcript.
    def no_recogniser(self):
        preload = os.environ.get("LIRRA_TEST_HIDDEN_LIBRARIES_PRELOAD", "")
        if not os.path.isfile(preload):
            raise RoadFailure("LIRRA_TEST_HIDDEN_LIBRARIES_PRELOAD names no library: %r" % preload)
        app = self.new_app("no-recogniser", onboarded=True)
        app.env = dict(self.env, LD_PRELOAD=preload,
                       LIRRA_TEST_HIDDEN_LIBRARIES="libpocketsphinx.so.3:libsphinxbase.so.3")
        pressed, toolbar, title = self.start_quick_meeting(app)
        tree = app.tree
        advice = "Install the packages libpocketsphinx3 and libsphinxbase3."
        tree.wait(30, role="label", contains=advice, what="the line naming the packages to install")
        self.mic_stream_began(pressed, 60)
        self.wait_played(self.speak("micfeed", MIC_LOW, "low"))
        spoken = e2e.wav_seconds(self.voices[(MIC_LOW, "low")])
        self.step("no-recogniser-recording")
        self.screen.click(*tree.center(tree.find(root=toolbar, role="push button", name="Stop")))
        wait_for(lambda: tree.find(role="tool bar", name="Recording controls") is None, 60, "the recording to end")
        wait_for(lambda: self.meeting_titled(title)["status"] == "completed", 30, "the meeting to be stored as ended")
        tree.wait(30, role="heading", name=title, what="the ended meeting")
        self.step("no-recogniser-ended")
        app.alive()
        meeting = self.meeting_titled(title)
        codec, duration = e2e.ffprobe_duration(self.recording_file(meeting))
        print("no recogniser: the recording decodes as %s, %.2f s, for %.2f s of speech" % (codec, duration, spoken),
              flush=True)
        if codec != "aac" or duration < spoken - 0.5:
            raise RoadFailure("the recording is %s, %.2f s long, for %.2f s of speech" % (codec, duration, spoken))
        if app.query("SELECT id FROM transcripts WHERE meeting_id = ?", (meeting["id"],)):
            raise RoadFailure("a meeting recorded without a recogniser has a transcript")
        with open(app.log_path, encoding="utf-8", errors="replace") as f:
            if "cannot go on" in f.read():
                raise RoadFailure("the app ended for a library it could not open")
        app.stop()

    def check_logs(self):
        """A normal road leaves no QML warning in any of the app's logs."""
        found = []
        for name in sorted(os.listdir(self.artefacts)):
            if name.startswith("app-") and name.endswith(".log"):
                found += ["%s: %s" % (name, line) for line in e2e.qml_warnings(os.path.join(self.artefacts, name))]
        if found:
            raise RoadFailure("the app logged QML warnings:\n  " + "\n  ".join(found))

    def report_failure(self, error):
        print("FAILED: %s" % error, flush=True)
        if self.app is not None and self.app.proc is not None and self.app.proc.poll() is None:
            try:
                self.screen.shot("failure")
                print("== accessibility tree at the failure:\n" + self.app.tree.dump(), flush=True)
            except Exception as dump_error:
                print("(no accessibility tree: %r)" % (dump_error,), flush=True)
        print("last screenshot: %s" % self.screen.last_shot, flush=True)
        if self.app is not None and self.app.log_path:
            print("app log: %s" % self.app.log_path, flush=True)
            with open(self.app.log_path, encoding="utf-8", errors="replace") as f:
                print("".join(f.readlines()[-40:]), flush=True)

    def close(self):
        if self.app is not None:
            self.app.stop()
        if self.server is not None:
            self.server.terminate()
            self.server.wait(10)
        if self.streams is not None:
            self.streams.stop()
        self.screen.stop()
        left = e2e.end_marked(MARK, self.work)
        if left:
            print("warning: processes of the road did not end: %s" % left, flush=True)
        # A folder that cannot be removed is reported, never a failure of the road.
        shutil.rmtree(self.work, onerror=lambda _f, path, error: print(
            "warning: %s was not removed: %s" % (path, error[1]), flush=True))


def closed_port():
    """A port on 127.0.0.1 where nothing listens."""
    import socket
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def wait_for_quick(condition, timeout):
    try:
        return wait_for(condition, timeout, "a quick check")
    except RoadFailure:
        return None


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if not os.environ.get("LIRRA_TEST_ENV_INNER"):
        script = os.path.join(here, "..", "..", "scripts", "test-env.sh")
        os.execvp("bash", ["bash", script, "/usr/bin/python3"] + sys.argv)
    missing = e2e.tools_missing()
    if missing or not os.environ.get("LIRRA_TEST_PULSE") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("skipped: missing %s" % (", ".join(missing) or "the private sound server or session bus"))
        return 77
    binary, artefacts = sys.argv[1], sys.argv[2]
    scenarios = sys.argv[3:] or ["meeting", "keyboard", "hard-exit", "alternating-speakers", "first-start",
                                 "no-recogniser"]
    os.makedirs(artefacts, exist_ok=True)
    # Only this run's pictures and logs in the folder.
    for name in os.listdir(artefacts):
        if name.endswith((".png", ".log")):
            os.remove(os.path.join(artefacts, name))
    road = Road(binary, artefacts)
    began = time.monotonic()
    try:
        road.prepare()
        for name in scenarios:
            print("== scenario %s" % name, flush=True)
            getattr(road, name.replace("-", "_"))()
            if road.app is not None:
                road.app.stop()
            road.check_logs()
    except Exception as error:
        if not isinstance(error, RoadFailure):
            traceback.print_exc()
        road.report_failure(error)
        return 1
    finally:
        road.close()
    print("the road passed in %.0f s; screenshots in %s" % (time.monotonic() - began, artefacts), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
