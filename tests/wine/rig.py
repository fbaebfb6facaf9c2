"""Runs the built Windows programs for real: a private Wine prefix with the Japanese code page,
on a private Xvfb display, with a persistent wineserver. The prefix is 32-bit, or with the kind
"wine64" a 64-bit one (a 64-bit system that runs 32-bit and 64-bit programs).

One template prefix of each kind is made per build folder (build/windows/wine-template, and
wine-template-win64) and copied for every Rig, so each test module gets a clean machine in a few
seconds. Wine's output is always
redirected to files: a pipe from a Wine process can hang. Every process the rig starts is
stopped by its own pid; `wineserver -k` ends whatever Windows processes ran in the prefix.

    with Rig("settings") as rig:
        rig.reg_add(r"HKLM\\SOFTWARE\\Velarion\\Numora1", "log", "REG_DWORD", 1)
        code = rig.run(rig.prog("regprobe"), [...])

Environment: NUMORA_BUILD_DIR (the windows build folder; CTest sets it), NUMORA_KEEP_PREFIX=1
keeps the prefix of every Rig for inspection, NUMORA_WINEDEBUG overrides WINEDEBUG.
"""

import argparse
import contextlib
import ctypes
import fcntl
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# Bump when the template's contents change, so cached templates are made again.
TEMPLATE_VERSION = "1"
SCREEN = "1024x768"
DESKTOP = "Numora"
FONT_REPLACEMENTS = {
    "ＭＳ Ｐゴシック": "IPAPGothic",
    "ＭＳ ゴシック": "IPAGothic",
    "ＭＳ Ｐ明朝": "IPAPMincho",
    "ＭＳ 明朝": "IPAMincho",
    "MS PGothic": "IPAPGothic",
    "MS Gothic": "IPAGothic",
    "MS UI Gothic": "IPAPGothic",
}
WINDOWS_VERSIONS = ("win95", "win98", "winme", "nt40", "win2k", "winxp", "win7", "win10")
# Rig kinds: the WINEARCH of the prefix and the folder of its template in the build folder.
KINDS = {"wine": ("win32", "wine-template"), "wine64": ("win64", "wine-template-win64")}


class RigError(Exception):
    pass


def build_dir():
    path = os.environ.get("NUMORA_BUILD_DIR")
    if not path:
        path = os.path.join(HERE, "..", "..", "build", "windows")
    return os.path.abspath(path)


def template_dir(kind="wine"):
    return os.path.join(build_dir(), KINDS[kind][1])


def _base_env(prefix, home, display=None, kind="wine"):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("WINE", "LC_", "DISPLAY", "WAYLAND"))}
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": KINDS[kind][0],
        "HOME": home,
        "LANG": "ja_JP.UTF-8",
        "LC_ALL": "ja_JP.UTF-8",
        # winemenubuilder writes menu files outside the prefix; mscoree and mshtml would ask
        # to download Mono and Gecko.
        "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree,mshtml=",
        "WINEDEBUG": os.environ.get("NUMORA_WINEDEBUG", "fixme-all"),
    })
    if display:
        env["DISPLAY"] = display
    return env


def _die_with_parent():
    """SIGTERM when the test process dies, so that a test killed by a timeout leaves neither
    display nor started program behind (the watchdog sees to the rest)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


WATCHED = "watched"  # while this file is in a rig's folder, its watchdog keeps watching


def _start_watchdog(root, env):
    """Starts a detached process that cleans up after a test process that died without
    close() (killed by a CTest timeout, with everything it had started): `wineserver -k` for
    the prefix, then any process still running with that prefix, then the rig's folder."""
    open(os.path.join(root, WATCHED), "w").close()
    subprocess.run([sys.executable, os.path.abspath(__file__), "watchdog", str(os.getpid()), root],
                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def _watchdog(test_pid, root):
    if os.fork():  # detach: the test's process tree may be killed as a whole
        os._exit(0)
    os.setsid()
    marker = os.path.join(root, WATCHED)

    def test_alive():
        try:
            os.kill(test_pid, 0)
            return True
        except ProcessLookupError:
            return False

    while os.path.exists(marker) and test_alive():
        time.sleep(1)
    if not os.path.exists(marker):
        return  # closed normally
    subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    # Wine's service processes outlive a wineserver that was killed: end them by their pids.
    mine = f"WINEPREFIX={os.environ['WINEPREFIX']}".encode()
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mine in f.read().split(b"\0") and int(entry) != os.getpid():
                    os.kill(int(entry), signal.SIGKILL)
        except (OSError, ValueError):
            pass
    if os.environ.get("NUMORA_KEEP_PREFIX") != "1":
        shutil.rmtree(root, ignore_errors=True)


def _stop_pid(proc, grace=5.0):
    """Ends one process we started: SIGTERM, then SIGKILL after `grace` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)


class _Xvfb:
    """A private X display on a free number."""

    def __init__(self, logdir):
        self.proc = None
        self.display = None
        for _ in range(40):
            number = random.randint(200, 899)
            if os.path.exists(f"/tmp/.X{number}-lock") or \
                    os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            log = open(os.path.join(logdir, "xvfb.log"), "ab")
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{SCREEN}x24", "-nolisten", "tcp",
                 "-noreset"], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                preexec_fn=_die_with_parent)
            log.close()
            socket = f"/tmp/.X11-unix/X{number}"
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None \
                    and not os.path.exists(socket):
                time.sleep(0.05)
            if proc.poll() is None and os.path.exists(socket):
                self.proc, self.display = proc, f":{number}"
                return
            _stop_pid(proc)  # lost a race for this number, or too slow: try another
        raise RigError("no free X display for Xvfb")

    def close(self):
        if self.proc:
            _stop_pid(self.proc)
            self.proc = None


class _WineServer:
    """A persistent wineserver for one prefix, in the foreground so we hold its pid."""

    def __init__(self, env, logdir):
        self.env = env
        log = open(os.path.join(logdir, "wineserver.log"), "ab")
        self.proc = subprocess.Popen(["wineserver", "-f", "-p"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self.socket = None
        deadline = time.monotonic() + 20
        while not self._ready():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RigError("wineserver did not start")
            time.sleep(0.02)

    def _ready(self):
        # Debian's wineserver keeps its socket in $TMPDIR/wine-XXXXXX and names that folder
        # in the prefix's file "wineserver".
        prefix = self.env["WINEPREFIX"]
        try:
            with open(os.path.join(prefix, "wineserver")) as f:
                tmpdir = os.path.join(self.env.get("TMPDIR", "/tmp"), f.read().strip())
        except OSError:
            return False
        st = os.stat(prefix)
        self.socket = os.path.join(tmpdir, f"server-{st.st_dev:x}-{st.st_ino:x}", "socket")
        return os.path.exists(self.socket)

    def close(self):
        if not self.proc:
            return
        if self.proc.poll() is None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                _stop_pid(self.proc)
        self.proc = None
        if self.socket:  # the server's own folder under TMPDIR, left behind by it
            shutil.rmtree(os.path.dirname(os.path.dirname(self.socket)), ignore_errors=True)
            with contextlib.suppress(OSError):
                os.unlink(os.path.join(self.env["WINEPREFIX"], "wineserver"))


class Rig:
    """One test's Windows machine: a copy of the template prefix of its kind ("wine" or
    "wine64"), its display and wineserver."""

    def __init__(self, name="test", kind="wine"):
        if kind not in KINDS:
            raise RigError(f"unknown rig kind {kind}")
        self.name = name
        self.kind = kind
        self.build = build_dir()
        self.root = None
        self.prefix = None
        self.display = None
        self.env = None
        self.logdir = None
        self.stdout_path = self.stderr_path = None
        self._xvfb = self._server = None
        self._started = []
        self._runs = 0

    # -- life cycle --------------------------------------------------------------------------

    def __enter__(self):
        self.open()
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self):
        template = os.path.join(template_dir(self.kind), "prefix")
        if not os.path.isdir(template):
            make_template(kind=self.kind)
        self.root = tempfile.mkdtemp(prefix=f"numora-{self.name}-")
        try:
            self.logdir = os.path.join(self.build, "wine-logs", self.name)
            shutil.rmtree(self.logdir, ignore_errors=True)
            os.makedirs(self.logdir)
            self.prefix = os.path.join(self.root, "prefix")
            home = os.path.join(self.root, "home")
            os.mkdir(home)
            subprocess.run(["cp", "-a", template, self.prefix], check=True)
            self._xvfb = _Xvfb(self.logdir)
            self.display = self._xvfb.display
            self.env = _base_env(self.prefix, home, self.display, self.kind)
            self._server = _WineServer(self.env, self.logdir)
            _start_watchdog(self.root, self.env)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.root:
            with contextlib.suppress(OSError):
                os.unlink(os.path.join(self.root, WATCHED))
        for proc in self._started:
            _stop_pid(proc)
        self._started = []
        if self._server:
            self._server.close()
            self._server = None
        if self._xvfb:
            self._xvfb.close()
            self._xvfb = None
        if self.root and os.environ.get("NUMORA_KEEP_PREFIX") != "1":
            shutil.rmtree(self.root, ignore_errors=True)
        elif self.root:
            print(f"rig: kept {self.root} (display {self.display})", file=sys.stderr)
        self.root = None

    # -- files and paths ---------------------------------------------------------------------

    def prog(self, name):
        """Unix path of a built test program tests/wine/progs/NAME.cpp."""
        return self.built(f"tests/wine/progs/{name}.exe")

    def built(self, relpath):
        """Unix path of a file of the windows build, e.g. "bin/Numora.DLL"."""
        path = os.path.join(self.build, relpath)
        if not os.path.exists(path):
            raise RigError(f"not built: {path}")
        return path

    @property
    def drive_c(self):
        return os.path.join(self.prefix, "drive_c")

    def unix_path(self, windows_path):
        r"""C:\a\b -> <prefix>/drive_c/a/b (Z: maps to /)."""
        drive, rest = windows_path[0].upper(), windows_path[2:].replace("\\", "/").lstrip("/")
        base = {"C": self.drive_c, "Z": "/"}.get(drive)
        if base is None or windows_path[1] != ":":
            raise RigError(f"no unix path for {windows_path}")
        return os.path.join(base, rest)

    def windows_path(self, unix_path):
        """Path as the Windows programs see it: C:\\... inside drive_c, else Z:\\..."""
        path = os.path.abspath(unix_path)
        drive_c = self.drive_c
        if path == drive_c or path.startswith(drive_c + "/"):
            return "C:\\" + path[len(drive_c) + 1:].replace("/", "\\")
        return "Z:" + path.replace("/", "\\")

    def copy_in(self, sources, windows_dir):
        """Copies files into a folder of the prefix (made if needed); returns that unix folder."""
        folder = self.unix_path(windows_dir)
        os.makedirs(folder, exist_ok=True)
        for src in sources:
            shutil.copy2(src, folder)
        return folder

    # -- processes ---------------------------------------------------------------------------

    def _logs(self, exe):
        self._runs += 1
        stem = f"{self._runs:03d}-{os.path.basename(exe).replace(' ', '_')}"
        self.stdout_path = os.path.join(self.logdir, stem + ".out")
        self.stderr_path = os.path.join(self.logdir, stem + ".err")
        return open(self.stdout_path, "wb"), open(self.stderr_path, "wb")

    def run(self, exe, args=(), timeout=60, cwd=None, env=None):
        """Runs `wine exe args` to its end; returns its exit code (the low 8 bits).
        Its output is in the files self.stdout_path and self.stderr_path. env: variables
        that differ from the rig's (a locale, say)."""
        out, err = self._logs(exe)
        with out, err:
            try:
                return subprocess.run(["wine", exe, *map(str, args)],
                                      env=dict(self.env, **(env or {})), cwd=cwd,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                      timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                raise RigError(f"{exe} {list(args)} did not end within {timeout} s") from None

    def start(self, exe, args=(), cwd=None, env=None):
        """Starts `wine exe args` and returns its Popen; it is stopped at close at the latest.
        env as for run()."""
        out, err = self._logs(exe)
        with out, err:
            proc = subprocess.Popen(["wine", exe, *map(str, args)],
                                    env=dict(self.env, **(env or {})), cwd=cwd,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    preexec_fn=_die_with_parent)
        self._started.append(proc)
        return proc

    def stop(self, proc):
        """Ends a process from start() now (by its pid)."""
        _stop_pid(proc)
        self._started.remove(proc)

    def start_spy(self, name):
        r"""Installs the spy standins/NAME.cpp for every process (progs/spy_host.exe, both
        copied to C:\NAME, where the spy writes); returns the host, to be stopped, and the
        folder."""
        folder = self.copy_in([self.prog("spy_host"), self.built(f"tests/wine/progs/{name}.dll")],
                              "C:\\" + name)
        ready = os.path.join(folder, "ready.txt")
        host = self.start(os.path.join(folder, "spy_host.exe"), [name, self.windows_path(ready)])
        self.wait_for(lambda: os.path.exists(ready) or host.poll() is not None, 10,
                      f"{name} was not installed")
        if host.poll() is not None:
            raise RigError(f"{name} could not be installed")
        return host, folder

    def stdout(self):
        """Output of the last run/start, decoded from the Japanese code page."""
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("cp932", errors="replace")

    def set_windows_version(self, name):
        """The version the prefix reports: win95, win98, winme, nt40, win2k, winxp, ..."""
        if name not in WINDOWS_VERSIONS:
            raise RigError(f"unknown Windows version {name}")
        self._check(self.run("winecfg", ["/v", name]), "winecfg /v " + name)

    def _check(self, code, what):
        if code != 0:
            raise RigError(f"{what} failed with exit code {code}")

    # -- registry ----------------------------------------------------------------------------

    def reg_add(self, key, name, kind="REG_SZ", data=""):
        r"""Sets one value, e.g. reg_add(r"HKLM\SOFTWARE\X", "log", "REG_DWORD", 1).
        REG_BINARY data is bytes. name None sets the default value; (key only: name "")."""
        if kind == "REG_BINARY" and isinstance(data, (bytes, bytearray)):
            data = data.hex()
        args = ["add", key] + (["/ve"] if name is None else ["/v", name])
        args += ["/t", kind, "/d", str(data), "/f"]
        self._check(self.run("reg", args), f"reg add {key} {name}")

    def reg_add_key(self, key):
        self._check(self.run("reg", ["add", key, "/f"]), f"reg add {key}")

    def reg_query(self, key, name):
        """(type, data) of a value, None when the key or value is missing. REG_DWORD data is
        an int, REG_SZ and REG_EXPAND_SZ a str, REG_BINARY bytes, REG_MULTI_SZ a list."""
        if self.run("reg", ["query", key, "/v", name]) != 0:
            return None
        for line in self.stdout().splitlines():
            parts = line.strip().split("    ", 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                kind, text = parts[1], parts[2] if len(parts) == 3 else ""
                return kind, _parse_reg_data(kind, text)
        raise RigError(f"cannot read reg query output in {self.stdout_path}")

    def reg_key_exists(self, key):
        return self.run("reg", ["query", key]) == 0

    def reg_delete(self, key, name=None):
        """Deletes a value, or the whole key when name is None; a missing one is no error."""
        args = ["delete", key] + (["/v", name] if name is not None else []) + ["/f"]
        self.run("reg", args)

    # -- screen and keys ---------------------------------------------------------------------

    def screenshot(self, path):
        """The whole display as an image file (PNG by the file name)."""
        self._x(["import", "-display", self.display, "-window", "root", path])
        return path

    def xdotool(self, *args, check=True):
        """Runs xdotool on the rig's display; returns its standard output."""
        return self._x(["xdotool", *map(str, args)], check)

    def numlock(self, on=True):
        """Sets the X NumLock state (xdotool then sends KP_End etc. as VK_NUMPAD1 ...)."""
        if self.x_numlock_on() != on:
            self.xdotool("key", "Num_Lock")
            self.wait_for(lambda: self.x_numlock_on() == on, 5, "NumLock did not change")

    def x_numlock_on(self):
        return "Num Lock:    on" in self._x(["xset", "q"])

    def _x(self, argv, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        out, err = self._logs(argv[0])
        with out, err:
            code = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=60).returncode
        if check and code != 0:
            raise RigError(f"{' '.join(argv)} failed with exit code {code}")
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    # -- waiting -----------------------------------------------------------------------------

    @staticmethod
    def wait_for(predicate, timeout=10, message="condition not met", interval=0.05):
        """Polls predicate until it returns a true value, which is returned; fails the test
        (AssertionError) after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"{message} (after {timeout} s)")
            time.sleep(interval)


def _parse_reg_data(kind, text):
    if kind in ("REG_DWORD", "REG_QWORD"):
        return int(text, 16)
    if kind == "REG_BINARY":
        return bytes.fromhex(text)
    if kind == "REG_MULTI_SZ":
        return text.split("\\0") if text else []
    return text


class WineTestCase(unittest.TestCase):
    """Base class for Wine tests: one fresh prefix and display shared by the tests of a class
    (self.rig). Set windows_version to have the prefix report that version, kind = "wine64"
    for a 64-bit prefix."""

    windows_version = None
    kind = "wine"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.rig = Rig(cls.__name__, cls.kind)
        cls.rig.open()
        cls.addClassCleanup(cls.rig.close)
        if cls.windows_version:
            cls.rig.set_windows_version(cls.windows_version)


# -- the template ---------------------------------------------------------------------------

def _registry_file(path):
    lines = ["Windows Registry Editor Version 5.00", "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    lines += [f'"{face}"="{ipa}"' for face, ipa in FONT_REPLACEMENTS.items()]
    lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Explorer]", f'"Desktop"="{DESKTOP}"',
              "", r"[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]",
              f'"{DESKTOP}"="{SCREEN}"', "",
              # the task bar with its notification area
              rf"[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops\{DESKTOP}]",
              '"EnableShell"=dword:00000001', ""]
    with open(path, "w", encoding="utf-16") as f:
        f.write("\r\n".join(lines))


def _make_prefix(work, prefix, kind):
    """wineboot a new prefix in `prefix` and give it fonts, font mapping and the desktop."""
    home = os.path.join(work, "home")
    logdir = os.path.join(work, "logs")
    os.makedirs(home)
    os.makedirs(logdir)
    xvfb = _Xvfb(logdir)
    env = _base_env(prefix, home, xvfb.display, kind)
    server = None
    try:
        def wine(*argv, timeout=180):
            with open(os.path.join(logdir, f"{argv[0]}.log"), "ab") as log:
                code = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=log, timeout=timeout).returncode
            if code != 0:
                raise RigError(f"{' '.join(argv)} failed ({code}); see {logdir}")

        os.makedirs(prefix)
        server = _WineServer(env, logdir)
        wine("wineboot", "-i")
        # Desktop, Documents, ... are links into HOME: make them folders of the prefix.
        users = os.path.join(prefix, "drive_c", "users")
        for user in os.listdir(users):
            for entry in os.scandir(os.path.join(users, user)):
                if entry.is_symlink():
                    os.unlink(entry.path)
                    os.mkdir(entry.path)
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        for font in os.listdir("/usr/share/wine/fonts"):
            if font.endswith(".ttf"):
                shutil.copy2(os.path.join("/usr/share/wine/fonts", font), fonts)
        regfile = os.path.join(prefix, "drive_c", "numora-template.reg")
        _registry_file(regfile)
        wine("wine", "regedit", "/S", "C:\\numora-template.reg")
        os.unlink(regfile)

        probe = os.path.join(build_dir(), "tests", "wine", "progs", "acpprobe.exe")
        result = os.path.join(work, "acp.txt")
        wine("wine", probe, result, timeout=60)
        with open(result) as f:
            values = dict(line.strip().split("=") for line in f if "=" in line)
        if values.get("acp") != "932":
            raise RigError(f"GetACP() is {values.get('acp')} in the prefix, not 932: "
                           "is the ja_JP.UTF-8 locale generated (tools/setup.sh)?")
    finally:
        if server:
            server.close()  # also writes the registry files
        xvfb.close()


def _template_stamp():
    version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    return f"{TEMPLATE_VERSION} {version.strip()}\n"


def make_template(force=False, kind="wine"):
    """Makes the template prefix of the kind (build/windows/wine-template/prefix for "wine")
    unless a current one exists."""
    target = template_dir(kind)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp_file = os.path.join(target, "stamp")
        stamp = _template_stamp()
        if not force and os.path.isfile(stamp_file):
            with open(stamp_file) as f:
                if f.read() == stamp:
                    return target
        started = time.monotonic()
        work = tempfile.mkdtemp(prefix="numora-template-", dir=os.path.dirname(target))
        try:
            _make_prefix(work, os.path.join(work, "prefix"), kind)
            with open(os.path.join(work, "stamp"), "w") as f:
                f.write(stamp)
            shutil.rmtree(os.path.join(work, "home"))
            shutil.rmtree(target, ignore_errors=True)
            os.rename(work, target)
        except BaseException:
            shutil.rmtree(work, ignore_errors=True)
            raise
        print(f"rig: made {target} in {time.monotonic() - started:.1f} s")
    return target


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "watchdog":
        _watchdog(int(sys.argv[2]), sys.argv[3])
    else:
        parser = argparse.ArgumentParser(prog="rig.py")
        parser.add_argument("command", choices=["template"])
        parser.add_argument("--force", action="store_true")
        parser.add_argument("--kind", choices=sorted(KINDS), default="wine")
        arguments = parser.parse_args()
        make_template(force=arguments.force, kind=arguments.kind)
