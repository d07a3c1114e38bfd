"""A desktop for one scenario: an X server of its own (Xvfb on a free
display), a real window manager (openbox), a private HOME with its XDG
folders and registry, and the programs under test started in it.

Input goes through the X server (xdotool), as a person's mouse and keyboard
do. What a program shows is read from the screen (screenshots) and from the
accessibility tree that Qt hands to AT-SPI, the way assistive technology
reads it: names, roles, states and places on the screen of windows, menus,
buttons and fields.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

DEFAULT_TIMEOUT = 10.0


def wait_until(condition, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """condition()'s first true value; AssertionError when time runs out."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # an accessible that went away meanwhile (GLib.GError)
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def start_x_server(size):
    """Xvfb on a display number it picks itself (so suites side by side
    never race for one), and that number once it accepts connections."""
    w, h = size
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as answer:
        number = answer.readline().strip()
    if not number:
        xvfb.wait()
        raise RuntimeError(f"the X server did not start (exit status {xvfb.returncode})")
    return xvfb, int(number)


class Node:
    """An element of a program's accessibility tree."""

    def __init__(self, acc):
        self.acc = acc

    @property
    def name(self):
        return self.acc.name or ""

    @property
    def role(self):
        return self.acc.getRoleName()

    def states(self):
        return self.acc.getState()

    @property
    def showing(self):
        return self.states().contains(pyatspi.STATE_SHOWING)

    @property
    def enabled(self):
        return self.states().contains(pyatspi.STATE_ENABLED)

    @property
    def checked(self):
        return self.states().contains(pyatspi.STATE_CHECKED)

    @property
    def focused(self):
        return self.states().contains(pyatspi.STATE_FOCUSED)

    @property
    def extents(self):
        e = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    @property
    def center(self):
        x, y, w, h = self.extents
        return x + w // 2, y + h // 2

    def children(self):
        try:
            return [Node(c) for c in self.acc if c is not None]
        except Exception:  # gone while we looked
            return []

    def text(self):
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return self.name

    def walk(self, depth=12):
        yield self
        if depth:
            for c in self.children():
                yield from c.walk(depth - 1)

    def _matches(self, role=None, name=None, showing=None, contains=None):
        """Each question asks the bus, so the cheap ones go first."""
        try:
            if role and self.role != role:
                return False
        except Exception:
            return False
        if name is not None and self.name != name:
            return False
        if contains is not None and contains not in self.name:
            return False
        if showing is not None and self.showing != showing:
            return False
        return True

    def find_all(self, role=None, name=None, showing=None, contains=None):
        return [n for n in self.walk() if n._matches(role, name, showing, contains)]

    def find(self, role=None, name=None, showing=None, contains=None):
        """The first match in the order find_all lists them; the walk stops there."""
        return next((n for n in self.walk() if n._matches(role, name, showing, contains)), None)

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


class Program:
    """A program started on a desktop: its process, its output, its windows."""

    def __init__(self, desktop, argv, log_path, cwd=None):
        self.desktop = desktop
        self.argv = argv
        self.log_path = log_path
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen(argv, env=desktop.env, cwd=cwd or desktop.home, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.argv[0]} still runs after {timeout:.0f} s")

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def application(self):
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return Node(app)
            except Exception:
                continue
        return None

    def windows(self):
        """The program's top-level windows that show."""
        app = self.application()
        return [w for w in app.children() if w.showing] if app else []

    def window(self, contains="", role=None, timeout=DEFAULT_TIMEOUT):
        def look():
            for w in self.windows():
                if contains in w.name and (role is None or w.role == role):
                    return w
            return None
        return wait_until(look, timeout, what=f"a window of {os.path.basename(self.argv[0])} named '{contains}'")

    def mapped_windows(self):
        """Ids of the program's X windows that are viewable."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)], env=self.desktop.env,
                           capture_output=True, text=True)
        return [int(w) for w in r.stdout.split()]

    def stop(self):
        if self.alive():
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()


HOME_PREFIX = "kv-"
HOME_LINK = "home"


def short_temp_dir():
    """The folder the homes are made in: short, for the homes' sockets, and
    with few neighbours, since the browser opens its start folder expanded
    from the root and a tree of the crowded /tmp makes every look-up of its
    items slow. /var/tmp/kv-acceptance where it can be made, else the
    temporary folder (/tmp when that path is too long)."""
    d = "/var/tmp/kv-acceptance"
    try:
        os.makedirs(d, exist_ok=True)
        if os.access(d, os.W_OK):
            return d
    except OSError:
        pass
    d = tempfile.gettempdir()
    return d if len(d) <= 40 else "/tmp"


def remove_kept_home(outdir):
    """Removes the home an out folder's link leads to (only a home this module
    made), and the link."""
    link = os.path.join(outdir, HOME_LINK)
    if not os.path.islink(link):
        return
    target = os.readlink(link)
    if os.path.basename(target).startswith(HOME_PREFIX) and os.path.isdir(target):
        shutil.rmtree(target, ignore_errors=True)
    os.unlink(link)


class Desktop:
    """Xvfb, openbox and a private home; programs start in it."""

    def __init__(self, outdir, size=(1600, 1000), name="desktop"):
        self.outdir = outdir
        self.size = size
        self.name = name
        # Made by start(): a short path of its own, whatever the depth of the
        # out folder (the sound server's socket lies in it, and a Unix socket's
        # path holds at most 107 characters).
        self.home = None
        self.programs = []
        self.shots = 0

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        remove_kept_home(self.outdir)
        shutil.rmtree(self.outdir, ignore_errors=True)
        os.makedirs(self.outdir)
        self.home = tempfile.mkdtemp(prefix=f"{HOME_PREFIX}{self.name}-", dir=short_temp_dir())
        # Where a person reading the logs finds it.
        os.symlink(self.home, os.path.join(self.outdir, HOME_LINK))
        for sub in ("", ".config", ".local/share", ".cache", "runtime"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        self.xvfb, self.display = start_x_server(self.size)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_", "KAVREN_"))}
        env.update({
            "DISPLAY": f":{self.display}",
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            # Qt hands its widgets to the accessibility bus, where the
            # scenarios find them.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
        })
        self.env = env
        wait_until(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0,
                   what="the X server to answer")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_until(self._wm_ready, what="the window manager")

    def _wm_ready(self):
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                           text=True)
        return "window id" in r.stdout

    def stop(self, keep_home=False):
        """Ends the programs, the window manager and the X server; the home
        goes too unless kept (a failed scenario's, for a person to look into:
        the out folder's link "home" leads to it)."""
        for p in self.programs:
            p.stop()
        for proc in (getattr(self, "wm", None), getattr(self, "xvfb", None)):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    proc.kill()
        if keep_home:
            print(f"the home of {self.outdir} is kept at {self.home}", file=sys.stderr)
        else:
            remove_kept_home(self.outdir)

    def run(self, *argv, cwd=None):
        name = os.path.basename(argv[0])
        program = Program(self, list(argv), os.path.join(self.outdir, f"{name}.log"), cwd)
        self.programs.append(program)
        return program

    # ---- input, through the X server ----
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def pointer(self):
        """Where the pointer is: (x, y)."""
        r = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, capture_output=True, text=True)
        at = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return int(at.get("X", -1)), int(at.get("Y", -1))

    def move_to(self, x, y):
        # A synchronous move to where the pointer already is waits for a
        # motion that never comes.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1, double=False):
        self.move_to(x, y)
        self.xdotool("click", *(["--repeat", 2, "--delay", 80] if double else []), button)

    def click_node(self, node, double=False):
        self.click(*node.center, double=double)

    def drag(self, start, end, button=1):
        self.move_to(*start)
        self.xdotool("mousedown", button)
        for i in range(1, 9):
            self.xdotool("mousemove", "--sync", start[0] + (end[0] - start[0]) * i // 8,
                         start[1] + (end[1] - start[1]) * i // 8)
        self.xdotool("mouseup", button)

    def key(self, *keys):
        """Keys as xdotool names them: 'alt+f', 'Escape', 'ctrl+c'."""
        for k in keys:
            self.xdotool("key", "--delay", 40, k)
            time.sleep(0.05)

    def type(self, text):
        self.xdotool("type", "--delay", 15, text)

    def active_window_name(self):
        """The title of the window that has the keyboard focus ("" when none has)."""
        r = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.env,
                           capture_output=True, text=True)
        return r.stdout.strip() if r.returncode == 0 else ""

    def clipboard_targets(self):
        """The kinds of data the clipboard offers now (empty when it holds nothing)."""
        r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], env=self.env,
                           capture_output=True, text=True, timeout=5)
        return r.stdout.split() if r.returncode == 0 else []

    # ---- what the screen shows ----
    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.outdir, f"{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-display", f":{self.display}", "-window", "root", path], env=self.env,
                       check=True, stderr=subprocess.DEVNULL)
        return path

    def settle(self, seconds=0.3):
        time.sleep(seconds)


# ---- the window manager's frame ----

def frame_extents(desk, window_id):
    """(left, right, top, bottom) of the frame openbox draws around a window."""
    r = subprocess.run(["xprop", "-id", str(window_id), "_NET_FRAME_EXTENTS"], env=desk.env, capture_output=True,
                       text=True)
    numbers = [int(n) for n in re.findall(r"\d+", r.stdout.split("=")[-1])] if "=" in r.stdout else []
    return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def alt_drag(desk, start, end):
    """A window moved as a person moves it in openbox: Alt held, dragged."""
    desk.xdotool("keydown", "alt")
    try:
        desk.drag(start, end)
    finally:
        desk.xdotool("keyup", "alt")


def x_property(desk, window_id, prop):
    """The value of a window's X property as xprop prints it ('' when unset)."""
    r = subprocess.run(["xprop", "-id", str(window_id), prop], env=desk.env, capture_output=True, text=True)
    return r.stdout.split("=", 1)[1].strip() if "=" in r.stdout else ""


def work_area(desk):
    """(x, y, width, height) of the desktop's work area (_NET_WORKAREA)."""
    r = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], env=desk.env, capture_output=True, text=True)
    numbers = [int(n) for n in re.findall(r"\d+", r.stdout.split("=")[-1])] if "=" in r.stdout else []
    return tuple(numbers[:4]) if len(numbers) >= 4 else (0, 0) + tuple(desk.size)
