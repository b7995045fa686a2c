#!/usr/bin/env python3
"""No start locks an account out of its own folders, whatever its umask and
groups. Throwaway accounts start the real client twice each, through setpriv
with a umask: 000 with a group of its own; 002 with a group of its own that
another account is a member of; 002 with the shared group `users`, and
~/.config, ~/.local and ~/.local/share 0775 as a desktop under that umask
makes them; and a home kept below a folder of `daemon`'s. The first start
asks for the profile and the second finds it; every folder the client made
is 0700 or 0755, and nothing it made can be written by group or others; the
desktop's folders are used as they are. A data folder an older version left
open to others (0777 or 0775, files 0666) is taken back at the next start,
and the console and the log say so; what another account put into it stays
as it was. Needs root, to make the accounts."""

import os
import pwd
import stat
import subprocess
import sys

import harness
from harness import check, logs_say, tree

SETTINGS = "Rookwell Lite.conf"


def open_to_others(c):
    """What the client made for the account that group or others may write,
    or that is a folder of another mode than 0700 or 0755."""
    uid = pwd.getpwnam(c.account).pw_uid
    made = [(c.data, os.lstat(c.data).st_mode)]
    made += [(os.path.join(c.data, path), mode) for path, owner, mode in tree(c.data) if owner == uid]
    settings = os.path.join(c.home, ".config", SETTINGS)
    made.append((settings, os.lstat(settings).st_mode))
    folder_mode = lambda mode: stat.S_ISDIR(mode) and stat.S_IMODE(mode) not in (0o700, 0o755)
    others_write = lambda mode: not stat.S_ISLNK(mode) and mode & 0o022
    return [(path, oct(stat.S_IMODE(mode))) for path, mode in made if folder_mode(mode) or others_write(mode)]


def modes(c, *below_home):
    return [stat.S_IMODE(os.lstat(os.path.join(c.home, path)).st_mode) for path in below_home]


def run_to_exit(c, what):
    c.menu("g", "x")
    check(c.wait_exit() == 0, f"the {what} run ends cleanly")


def two_starts(c, between=lambda c: None):
    """The first start makes the profile of the user the login names, the second finds it."""
    c.start()
    check(c.asked_profile, "the first start asks for the profile")
    run_to_exit(c, "first")
    check(logs_say(c.data, f"Your games and settings are kept in {c.data}/"), "the log names the data folder")
    check(not logs_say(c.data, "is not used"), "no folder of the account's was passed over")
    check(open_to_others(c) == [], f"what the first start made is the account's alone: {open_to_others(c)}")
    check(modes(c, f".config/{SETTINGS}") == [0o600], "the settings file is the account's alone")
    between(c)
    c.start()
    check(not c.asked_profile, "the second start finds the profile of the first")
    run_to_exit(c, "second")
    check(c.settings(c.account).get("profile.name") == harness.PROFILE_NAME,
          f"the profile is kept: {c.settings(c.account)}")
    check(open_to_others(c) == [], f"and all is still the account's alone: {open_to_others(c)}")


def left_open(c, folders, files):
    """As an older version under a loose umask left the data folder."""
    for top, names, others in os.walk(c.data):
        os.chmod(top, folders)
        for name in others:
            path = os.path.join(top, name)
            if not os.path.islink(path):
                os.chmod(path, files)


def taken_back_said(c, folder):
    line = f"Write for group and others is taken back from {folder}: other accounts could change it."
    check(line in c.log_of_run(), f"the console says {line}")
    check(logs_say(c.data, line), f"the log says {line}")


def umask_000(c):
    """Its own group; then the data folder as an older version left it: all 0777 and 0666."""
    def older_version(c):
        left_open(c, 0o777, 0o666)
    two_starts(c, older_version)
    taken_back_said(c, c.data)
    taken_back_said(c, os.path.join(c.data, "users", c.account))
    check(modes(c, ".local/share/rookwell", f".local/share/rookwell/users/{c.account}/user.cfg") == [0o755, 0o644],
          "write for group and others is taken back, the rest kept")


def umask_002_group_with_another_member(c):
    """Another account is a member of the account's group; an older version left
    the data folder 0775, and that account made a folder in it."""
    with harness.throwaway_account("rwpeer") as peer:
        subprocess.run(["gpasswd", "--add", peer, c.account], check=True, capture_output=True)
        entry = pwd.getpwnam(peer)
        theirs = os.path.join(c.data, "users", "peer")

        def peer_moves_in(c):
            left_open(c, 0o775, 0o664)
            os.mkdir(theirs)
            os.chmod(theirs, 0o777)
            os.chown(theirs, entry.pw_uid, entry.pw_gid)
        two_starts(c, peer_moves_in)
        taken_back_said(c, os.path.join(c.data, "users"))
        info = os.lstat(theirs)
        check((info.st_uid, stat.S_IMODE(info.st_mode)) == (entry.pw_uid, 0o777),
              "the other account's folder is left as it was")


def umask_002_users_group(c):
    """The shared group users, and the desktop's folders 0775 before the first start."""
    for path in (".config", ".local", ".local/share"):
        folder = os.path.join(c.home, path)
        os.mkdir(folder)
        os.chmod(folder, 0o775)
        c.own(folder)
    two_starts(c)
    check(modes(c, ".config", ".local", ".local/share") == [0o775] * 3, "the desktop's folders are used as they are")


def home_below_a_system_accounts_folder(c):
    """The home's parent folder is daemon's."""
    daemon = pwd.getpwnam("daemon")
    os.chown(os.path.dirname(c.home), daemon.pw_uid, daemon.pw_gid)
    two_starts(c)
    check(modes(c, ".config", ".local", ".local/share") == [0o700] * 3, "the folders it made are the account's alone")


CASES = [
    ("umask-000", umask_000, dict(account="rwzero", umask="000")),
    ("umask-002-group", umask_002_group_with_another_member, dict(account="rwgroup", umask="002")),
    ("umask-002-users", umask_002_users_group, dict(account="rwusers", group="users", umask="002")),
    ("home-of-daemon", home_below_a_system_accounts_folder, dict(account="rwsrv", home="srvhomes/player")),
]

if __name__ == "__main__":
    if os.geteuid() != 0:
        print("own-folders-any-umask: skipped: only root can make the accounts")
        sys.exit(0)
    results = [harness.run(f"own-folders-{name}", steps, window=(40, 40, 900, 700), **options)
               for name, steps, options in CASES]
    sys.exit(max(results))
