"""Drives the running qx7d program from outside, through AT-SPI, as a screen reader does.

Controls are found by role and accessible name, pressed through their accessible action,
filled through the editable-text interface and read through the text interface or their
name. Keys go through xdotool to the window, as a person's keyboard would. Every wait is
bounded; a failed wait raises JourneyFailure with the accessible tree it last saw.

A journey names a control by what stays true of it (a Control: its role and its whole
name, the start of its name or a part of it) and the driver finds it again in the tree
as it is at each use. Accessible objects are never held across a wait: a list that
reloads replaces its rows, and a card's name changes with every poll.
"""

import os
import re
import signal
import subprocess
import time

import pyatspi

HANGUL = re.compile("[\uac00-\ud7a3]")
# The icon font's characters: a screen reader would read them as unknown characters.
PRIVATE_USE = re.compile("[\ue000-\uf8ff]")


NAME_CHANGED = "object:property-change:accessible-name"


class JourneyFailure(AssertionError):
    pass


def _actions(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def _text(obj):
    try:
        return obj.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def _showing(obj):
    state = obj.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def _pump():
    """Lets pyatspi deliver the events that have arrived."""
    from gi.repository import GLib

    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def describe(obj, depth=0, out=None, limit=400):
    """The accessible tree under obj, one line per object, showing objects only."""
    out = [] if out is None else out
    if obj is None or len(out) >= limit:
        return out
    try:
        text = _text(obj)
        line = "  " * depth + f"{obj.getRoleName()} {obj.name!r} {_actions(obj)}"
        if text and text != obj.name:
            line += f" text={text!r}"
        if not _showing(obj):
            line += " (hidden)"
        out.append(line)
        for i in range(obj.childCount):
            describe(obj.getChildAtIndex(i), depth + 1, out, limit)
    except Exception as error:  # the tree changes under us while it is read
        out.append("  " * depth + f"<gone: {error}>")
    return out


def walk(obj, showing_only=True):
    """Every object under obj (obj included), depth first; hidden branches skipped."""
    if obj is None:
        return
    try:
        if showing_only and obj.getRoleName() != "application" and not _showing(obj):
            return
        children = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
    except Exception:
        return
    yield obj
    for child in children:
        yield from walk(child, showing_only)


class App:
    """One running qx7d program and its accessible tree."""

    def __init__(self, binary, env, log_path):
        """binary: the program, or a command line as a list."""
        self.log = open(log_path, "wb")
        command = binary if isinstance(binary, list) else [binary]
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.root = None
        self.window = None
        # Every name announced since the start; listening from the start, so that the
        # program knows of the listener long before any journey needs what it hears.
        self.names_heard = []
        pyatspi.Registry.registerEventListener(self._on_name, NAME_CHANGED)
        self._wait(self._attach, 20, "the program's accessible application")

    def _on_name(self, event):
        # The library takes the new name into its copy of the object before it calls
        # here, so the name read now is the one this event announced.
        # Only this program is on the bus while a journey runs.
        try:
            self.names_heard.append(event.source.name)
        except Exception:  # gone meanwhile
            pass

    # -- the tree ---------------------------------------------------------------------

    def _attach(self):
        if self.process.poll() is not None:
            raise JourneyFailure(f"qx7d exited with status {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                    self.root = app
                    return True
            except Exception:
                continue
        return False

    def tree(self):
        return "\n".join(describe(self.root))

    def _wait(self, probe, seconds, what):
        deadline = time.monotonic() + seconds
        last_error = None
        while time.monotonic() < deadline:
            try:
                result = probe()
                if result:
                    return result
            except JourneyFailure:
                raise
            except Exception as error:  # an object that went away while it was read
                last_error = error
            time.sleep(0.05)
        tree = self.tree() if self.root is not None else "(no accessible application)"
        raise JourneyFailure(f"waited {seconds} s for {what}"
                             + (f" (last error: {last_error})" if last_error else "")
                             + "\nThe accessible tree:\n" + tree)

    def wait_for(self, probe, what, seconds=15):
        return self._wait(probe, seconds, what)

    def all(self, role=None, name=None, contains=None, starts=None):
        return [obj for obj in walk(self.root) if _matches(obj, role, name, contains, starts)]

    def control(self, role=None, name=None, contains=None, starts=None):
        """The control of that role whose name is name, begins with starts, or whose name
        or text holds contains; found afresh at every use."""
        return Control(self, role, name, contains, starts)

    def find(self, role=None, name=None, contains=None, seconds=15):
        what = f"{role or 'any role'} named {name!r}" if name is not None else f"{role or 'anything'} saying {contains!r}"
        return self._wait(lambda: (self.all(role, name, contains) or [None])[0], seconds, what)

    def gone(self, role=None, name=None, contains=None, seconds=15):
        what = f"{role or 'anything'} {name or contains!r} to go away"
        self._wait(lambda: not self.all(role, name, contains), seconds, what)

    def shows_text(self, text, seconds=15):
        """Waits until some showing object's name or text is exactly text."""
        return self._wait(lambda: next((o for o in walk(self.root) if o.name == text or _text(o) == text), None),
                          seconds, f"the text {text!r}")

    def text_of(self, obj):
        text = _text(obj)
        return text if text is not None else obj.name

    # -- acting -------------------------------------------------------------------------

    def press(self, obj):
        actions = _actions(obj)
        for wanted in ("Press", "ShowMenu", "Toggle"):
            if wanted in actions:
                obj.queryAction().doAction(actions.index(wanted))
                return
        raise JourneyFailure(f"{obj.getRoleName()} {obj.name!r} has no press action ({actions})")

    def press_named(self, name, role="push button", seconds=15):
        button = self._wait(lambda: next((o for o in self.all(role, name) if self.enabled(o)), None), seconds,
                            f"an enabled {role} named {name!r}")
        self.press(button)
        return button

    def set_text(self, obj, text):
        obj.queryEditableText().setTextContents(text)
        # A masked field reads as nothing; whoever sets one checks it another way.
        if obj.getRoleName() != "password text":
            self._wait(lambda: _text(obj) == text, 5, f"{obj.name!r} to hold {text!r}")

    def enabled(self, obj):
        return obj.getState().contains(pyatspi.STATE_ENABLED)

    def focused(self):
        """The control that has the keyboard: the deepest focused object (a wrapper whose
        focus proxy is a field reads as focused too)."""
        found = [o for o in walk(self.root) if o.getState().contains(pyatspi.STATE_FOCUSED)]
        return found[-1] if found else None

    def _window_id(self):
        if self.window is None:
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                 capture_output=True, text=True, timeout=30).stdout.split()
            if not ids:
                raise JourneyFailure("no visible X window for the program")
            self.window = ids[0]
        return self.window

    def keys(self, *names):
        """Presses keys as a person would, on the program's window; no pointer involved.
        Without a window manager nobody gives the window the keyboard: do it here."""
        window = self._window_id()
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True, timeout=30)
            time.sleep(0.08)

    def tab_to(self, control, backwards=False, most=30):
        """Moves the keyboard focus with Tab (Shift+Tab) until control (a Control, or a
        whole accessible name) has it. The control is matched as it is when focus
        reaches it, so a name that changed meanwhile in its changing part still counts."""
        if isinstance(control, str):
            control = Control(self, name=control)
        seen = []
        for _ in range(most):
            focused = self.focused()
            if focused is not None and control.matches(focused):
                return
            seen.append(focused.name if focused is not None else None)
            self.keys("shift+Tab" if backwards else "Tab")
        raise JourneyFailure(f"Tab never reached {control}; focus went through {seen}\n" + self.tree())

    def type_text(self, text):
        _map_keys(text)
        window = self._window_id()
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=60)

    def click(self, obj):
        """A pointer click in the middle of obj, for the one thing AT-SPI cannot open here
        (a pop-up menu, which does not reach the tree without a window manager)."""
        x, y, w, h = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True,
                       timeout=30)

    def choose_menu_item(self, name, seconds=10):
        """Opens the top bar's menu through its accessible action and moves through it
        with the arrow keys until the item that gains focus is named name, then takes it
        with Enter: how a screen reader user does it. Qt keeps pop-up menus out of the
        tree; the focus events it sends for their items are what a screen reader hears."""
        heard = []

        def on_focus(event):
            if event.detail1 and event.source is not None:
                heard.append((event.source.getRoleName(), event.source.name))

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        try:
            self.press(self.find("push button", "메뉴"))
            deadline = time.monotonic() + seconds
            seen = []
            while time.monotonic() < deadline:
                self.keys("Down")
                pumped_until = time.monotonic() + 0.3
                while time.monotonic() < pumped_until:
                    _pump()
                    time.sleep(0.02)
                if heard:
                    role, item = heard[-1]
                    seen.append(item)
                    if item == name and role == "menu item":
                        self.keys("Return")
                        return
                    if seen.count(item) > 2:
                        break
        finally:
            pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
        raise JourneyFailure(f"the menu never offered {name!r}; focus went to {seen}")

    # -- pictures -----------------------------------------------------------------------

    def screenshot(self, path):
        window = self._window_id()
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                  text=True, check=True, timeout=30).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        crop = f"{values['WIDTH']}x{values['HEIGHT']}+{values['X']}+{values['Y']}"
        time.sleep(0.3)  # let the last repaint reach the server
        subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", path], check=True)

    # -- the end --------------------------------------------------------------------------

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on_name, NAME_CHANGED)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


# Characters given a key of their own on this X server, so far.
_MAPPED = set()


def _map_keys(text):
    """Gives every character of text that the keymap lacks a spare key of its own, for
    good. xdotool types such a character by mapping it onto a spare key for that one
    press and mapping the key back at once; a program that reads the keymap a moment
    later, as on a busy machine, then reads nothing for that press and the character
    is lost. With the keys mapped beforehand, xdotool finds them and maps nothing."""
    wanted = sorted({ch for ch in text if ord(ch) > 0x7e} - _MAPPED)
    if not wanted:
        return
    table = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, check=True).stdout
    spare = [int(line.split()[1]) for line in table.splitlines()
             if line.startswith("keycode") and line.split("=", 1)[1].strip() == ""]
    if len(spare) < len(wanted):
        raise JourneyFailure(f"no spare keys left for {wanted}")
    for ch in wanted:
        subprocess.run(["xmodmap", "-e", f"keycode {spare.pop()} = U{ord(ch):04X}"], check=True)
        _MAPPED.add(ch)


def _matches(obj, role=None, name=None, contains=None, starts=None):
    if role is not None and obj.getRoleName() != role:
        return False
    said = obj.name or ""
    if name is not None and said != name:
        return False
    if starts is not None and not said.startswith(starts):
        return False
    if contains is not None and contains not in said and contains not in (_text(obj) or ""):
        return False
    return True


class Hearing:
    """What a screen reader hears from one moment on: every accessible name a control
    takes on (a label announces each new text), in order. A state that lasts a moment,
    such as a headline between an order and its confirmation, is heard even when a look
    at the tree comes too late to see it on a busy machine."""

    def __init__(self, app):
        self.app = app

    def __enter__(self):
        _pump()
        self.start = len(self.app.names_heard)
        return self

    def __exit__(self, *_):
        pass

    def heard(self, text):
        _pump()
        return text in self.app.names_heard[self.start:]


class Control:
    """One control as a person knows it: its role and the stable part of its name.

    Nothing is held between uses: each read or action looks the control up in the tree
    as it is now (waiting for it, within the usual bound), so a list that was rebuilt or
    a card whose state changed is met as it is."""

    def __init__(self, app, role=None, name=None, contains=None, starts=None):
        self.app = app
        self.role, self.name_is, self.contains, self.starts = role, name, contains, starts

    def __str__(self):
        said = (f"named {self.name_is!r}" if self.name_is is not None else
                f"beginning {self.starts!r}" if self.starts is not None else f"saying {self.contains!r}")
        return f"{self.role or 'any control'} {said}"

    def matches(self, obj):
        try:
            return _matches(obj, self.role, self.name_is, self.contains, self.starts)
        except Exception:  # gone while it was read
            return False

    def now(self):
        """The control as the tree holds it at this moment, or None."""
        return next(iter(self.app.all(self.role, self.name_is, self.contains, self.starts)), None)

    def get(self, seconds=15):
        """The control, waiting until the tree holds it."""
        return self.app.wait_for(self.now, str(self), seconds)

    def wait(self, probe, what, seconds=15):
        """Waits until probe holds for the control as it is at each look."""
        def look():
            obj = self.now()
            return obj if obj is not None and probe(obj) else None

        return self.app.wait_for(look, f"{self} {what}", seconds)

    @property
    def name(self):
        return self.get().name

    @property
    def description(self):
        return self.get().description or ""

    @property
    def text(self):
        return self.app.text_of(self.get())

    def enabled(self):
        return self.app.enabled(self.get())

    def checked(self):
        return self.get().getState().contains(pyatspi.STATE_CHECKED)

    def press(self):
        self.app.press(self.get())

    def set_text(self, text):
        self.app.set_text(self.get(), text)

    def grab_focus(self):
        self.get().queryComponent().grabFocus()


def naming_faults(root):
    """Actionable controls without a Korean name, and texts nobody can read.

    A control is actionable when it offers an action other than taking focus. Its name
    must not be empty and must not be English: a name in Latin letters alone passes only
    when it is data a person typed or a bridge gave (the caller lists those) or a
    product name."""
    faults = []
    for obj in walk(root):
        role = obj.getRoleName()
        actions = [a for a in _actions(obj) if a not in ("SetFocus",)]
        name = (obj.name or "").strip()
        if actions and role not in ("application", "frame", "filler", "panel", "layered pane", "scroll pane",
                                    "page tab list", "viewport", "text", "password text", "entry"):
            if not name:
                faults.append(f"{role} with actions {actions} has no name")
            elif not HANGUL.search(name) and re.search(r"[A-Za-z]{3,}", name) and not re.search(
                    r"QX7D|qx7d|Wi-Fi|\d", name):
                faults.append(f"{role} {name!r} is named in English")
        said = name + " " + (_text(obj) or "")
        if PRIVATE_USE.search(said):
            faults.append(f"{role} {name!r} reads out an icon character")
        if role in ("text", "password text", "entry", "combo box", "spin button") and not name:
            faults.append(f"{role} without a name (text={_text(obj)!r})")
    return faults
