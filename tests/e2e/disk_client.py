"""The real client run by a throwaway account from folders on throwaway disks
(see disks.py): starts and exits that stop at the first message nobody
expected, the client an update restarts, an update package, and cases whose
faults are all told before the session goes on to the next disk."""

import ctypes
import os
import pwd
import re
import signal
import subprocess
import tempfile
import time

import harness
from harness import Failure, check, wait_until

PROFILE = r"^Rookwell - User Profile"


def become_subreaper():
    """The client an update restarts is the updater's child, and the updater the
    client's: made this process's children once their parents end, so that
    they can be waited for and ended."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    check(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0, "this process can adopt the updater's client")


class Adopted:
    """A process of the session's that it did not start itself (a child it
    adopted as subreaper), with what harness.Client needs of a Popen."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                self.returncode = -1
                return self.returncode
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        """As Popen.wait: timeout (seconds, as given) only stops a hung process."""
        end = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if end is not None and time.monotonic() > end:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.05)
        return self.returncode


def processes_of(program):
    """The pids of the processes running program (a path)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == program:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def run_from(c, folder):
    """The client is started from the portable program folder folder (by the
    session's account), and keeps its users and logs there."""
    c.folder = c.data = folder
    tavrin = os.path.join(folder, "tavrin")
    c.command = [tavrin if part.endswith("/tavrin") else part for part in c.command]


def unexpected(c, after, allowed=()):
    """The first message past index after that none of allowed (texts it may hold) admits, or None."""
    for record in c.prompts()[after:]:
        if not any(text in record[2] for text in allowed):
            return record
    return None


def fail_on_message(c, after, what, allowed=()):
    """Raises naming what, with the message, when one came past after that allowed does not admit."""
    record = unexpected(c, after, allowed)
    if record:
        raise Failure(f"{what}: the client said {record[1]!r}: {record[2]!r}")


def start(c, profile, *arguments, allowed=(), process=None):
    """Starts the client (or takes process, a client started otherwise, as
    the one running) and waits for its frame, giving a new user's profile
    when profile is true; fails at once when the profile is asked where
    profile is false, or when a message comes that allowed does not admit
    (one it admits is answered OK). The index of the first message of this
    start."""
    seen = len(c.prompts())
    if process is None:
        c.start(*arguments, wait_frame=False)
    else:
        c.runs += 1
        c.process = process
    c.asked_before_start = seen
    answered = set()

    def watch(what):
        fail_on_message(c, seen, what, allowed)
        for index, record in enumerate(c.prompts()):
            if index >= seen and index not in answered:
                c.answer(record[1])
                answered.add(index)
        if not c.running():
            raise Failure(f"the client ended at its start with status {c.process.poll()}: {c.log_of_run()[-2000:]}")

    first = wait_until(lambda: watch("the start") or c.windows(r"^(Rookwell|Rookwell - User Profile.*)$"), 30,
                       "the client's frame or its profile question")
    asked = any(re.match(PROFILE, c.window_name(w)) for w in first)
    check(asked == bool(profile), "the start asks for the profile" if profile else
          "the start finds the profile of the last (it asks for it again)")
    if asked:
        dialog = harness.profile_dialog(c)
        c.type(harness.PROFILE_NAME, window=dialog)
        c.key("alt+o", window=dialog)
        wait_until(lambda: watch("the profile") or dialog not in c.windows(), 30, "the profile dialog to close")
    c.frame = wait_until(lambda: watch("the start") or (c.windows("^Rookwell$") or [None])[-1], 30, "the frame")
    c.wait_started()
    if not arguments:
        c.close_splash()
    watch("the start")
    return seen


def exit_client(c, answers=()):
    """Game, Exit; the questions on the way out answered by answers ((text,
    key) pairs: the first whose text the question holds), any other message
    a failure. The exit status."""
    seen = len(c.prompts())
    c.menu("g", "x")
    while True:
        def asked_or_ended():
            if len(c.prompts()) > seen:
                return "asked"
            return "ended" if not c.running() else None
        if wait_until(asked_or_ended, 20, "the client to end or ask") == "ended":
            return c.wait_exit()
        record = c.prompts()[seen]
        keys = [key for text, key in answers if text in record[2]]
        if not keys:
            c.answer(record[1], "Escape")
            raise Failure(f"at the exit the client said {record[1]!r}: {record[2]!r}")
        c.answer(record[1], keys[0])
        seen += 1


def answer_all(c, seen, ready=lambda: False, most=8):
    """Answers every message past index seen until the client ends: a question
    (its text ends in "?") No, or Yes to closing a PGN file; a message OK.
    Game, Exit is chosen once ready() holds (the frame is up, say). The texts said."""
    said, exiting = [], False
    while True:
        def next_step():
            if len(c.prompts()) > seen + len(said):
                return "asked"
            if not c.running():
                return "ended"
            return "ready" if not exiting and ready() else None
        step = wait_until(next_step, 30, f"the client to end or say something; said {said}")
        if step == "ended":
            return said
        if step == "ready":
            exiting = True
            c.menu("g", "x")
            continue
        record = c.prompts()[seen + len(said)]
        said.append(record[2])
        check(len(said) <= most, f"the client asks without end: {said}")
        question = record[2].rstrip().endswith("?")
        c.answer(record[1], ("alt+y" if "Close PGN" in record[2] else "alt+n") if question else "Return")


def on_its_own(c, failures, step):
    """Runs step(); a failure of it is added to failures, and the messages it
    left open are closed (OK, or No to a question), so that the next step can go on."""
    try:
        step()
    except Failure as error:
        failures.append(str(error))
        for record in c.prompts():
            if record[3] is None and c.windows("^" + re.escape(record[1]) + "$"):
                c.answer(record[1], "alt+n" if record[2].rstrip().endswith("?") else "Return")


def open_rwf(c, path):
    """Game, Open RWF and the file; the index of the message after the file question."""
    seen = len(c.prompts())
    c.menu("g", "r")
    index, record = c.wait_prompt(after=seen)
    check(record[0] == "file", f"Open RWF asks for the file: {record}")
    c.choose_file(record[1], path)
    return index + 1


def next_message(c, after, contains, what):
    """The message past index after, which must hold contains: any other fails naming what. Its index and record."""
    index, record = wait_until(lambda: len(c.prompts()) > after and (after, c.prompts()[after]), 30,
                               f"a message saying {contains!r}")
    check(contains in record[2], f"{what}: the client said {record[1]!r}: {record[2]!r}")
    return index, record


def update_package(c, path, files):
    """An update package of files (path below the program folder: text)."""
    work = tempfile.mkdtemp(prefix="update-", dir=c.base)
    with open(os.path.join(work, "contents.cfg"), "w") as f:
        f.write('contents = {\n\tmajor = "Rookwell Lite"\n\tminor = update\n}\n'
                'description = "An update made by the tests"\n')
    for name, text in files.items():
        target = os.path.join(work, "contents", "update", name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w") as f:
            f.write(text)
    subprocess.run([os.path.join(c.build, "foundation", "tools", "rwpack"), "pack", path, work], check=True,
                   stdout=subprocess.DEVNULL)
    os.chmod(path, 0o644)
    return path


def account_ids(c):
    entry = pwd.getpwnam(c.account)
    return entry.pw_uid, entry.pw_gid


def kill_program(program):
    """Ends what still runs program (a client an update restarted), by its pids."""
    for pid in processes_of(program):
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def case(c, name, steps):
    """Runs one case's steps(failures): what fails is told, with what the
    client said meanwhile, and the session goes on. [name] when it failed."""
    started = time.monotonic()
    seen = len(c.prompts())
    failures = []
    try:
        steps(failures)
    except Exception as error:
        failures.append(str(error))
        try:
            c.screenshot(f"failure-{name}")
        except Exception:
            pass
    finally:
        c.kill()
    outcome = "FAILED: " + "; ".join(failures) if failures else "passed"
    print(f"{name}: {outcome} ({time.monotonic() - started:.1f} s)", flush=True)
    if failures:
        for record in c.prompts()[seen:]:
            print(f"  said: {record[1]!r}: {record[2]!r} -> {record[3]!r}", flush=True)
    return [name] if failures else []
