#!/usr/bin/env python3
"""The portable program folder copied onto disks that keep no Unix modes, as
a user carries it on a USB stick or keeps it on a shared partition, each
mounted for a throwaway account through uid= and gid=: FAT (fusefat, which
refuses every mode change), a folder that refuses every mode change as
network folders do (bindfs), exFAT at umask 077 and NTFS at umask 000
(which ignore mode changes), and NTFS that keeps modes (ntfs-3g with
permissions). On each the account starts the client from the disk and
makes its profile, saves a game against the default engine and
saves it again over its file (Ctrl-S twice), installs a board package,
applies an update (the updater writes the program folder and starts the
new client, which finds the profile), and a second start hands a PGN file
on the disk over to the running client; nothing fails and nothing is said
but what was asked. Then the exFAT stick comes back write-protected: the
client starts from it, says where the changes of this run will be kept,
and its log speaks of no older version. Needs root, to mount the disks and
make the account."""

import glob
import os
import sys

import disk_client as dc
import disks
import harness
from harness import Failure, check, read_config, read_text, wait_until

BOARD = "Stick Vinyl"
PGN = """[Event "On the stick"]
[White "Ann"]
[Black "Bob"]
[Result "1-0"]

1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0
"""
UPDATED = "; Updated from a package.\n"
NOTE = "<html><body>Updated.</body></html>\n"

# Kind, folder name, umask of the mount (for the kinds that take one), bindfs mode.
STICKS = [
    ("fat", "FAT stick", "022", None),
    ("bindfs", "network folder", None, "deny"),
    ("exfat", "exFAT stick", "077", None),
    ("ntfs", "NTFS partition", "000", None),
    ("ntfs-permissions", "NTFS partition with modes", None, None),
]


def save_twice(c, user):
    """A game against the default engine saved into the active games, then
    saved over its file with Ctrl-S."""
    seen = len(c.prompts())
    c.menu("g", "c")
    dialog = c.wait_dialog("^New AI Game$", 15)
    c.key("alt+o", window=dialog)
    c.wait_gone(dialog, 20)
    dc.fail_on_message(c, seen, "a new game")
    c.key("ctrl+s")
    index, record = c.wait_prompt(after=seen)
    check(record[0] == "file" and record[2].endswith("/active games/"), f"Save asks in the active games: {record}")
    dialog = c.wait_dialog("^" + record[1] + "$", 15)
    c.key("Return", window=dialog)
    c.wait_gone(dialog)
    saved = c.answered(index)
    check(saved.startswith(os.path.join(c.data, "users", user, "active games")), f"the game goes on the disk: {saved}")

    def written():
        dc.fail_on_message(c, index + 1, "the first save")
        return os.path.exists(saved) and read_config(saved).get("game.type") == "AIGame"
    wait_until(written, 30, f"the game saved as {saved}")
    # What the file held before the next save, as an older game of that name would.
    with open(saved, "w") as f:
        f.write("an older game\n")
    c.key("ctrl+s")

    def written_over():
        dc.fail_on_message(c, index + 1, "the save over the file")
        return read_config(saved).get("game.type") == "AIGame"
    wait_until(written_over, 30, f"the game saved over {saved}")
    check(not [n for n in os.listdir(os.path.dirname(saved)) if n != os.path.basename(saved)],
          f"nothing is left beside the saved game: {os.listdir(os.path.dirname(saved))}")


def install_board(c, package):
    index = dc.open_rwf(c, package)
    index, record = dc.next_message(c, index, "This will install the following board", "the board package")
    c.answer(record[1], "alt+y")
    index, record = dc.next_message(c, index + 1, "Board installed successfully", "the board package")
    c.answer(record[1])
    installed = os.path.join(c.folder, "boards", BOARD)
    check(harness.folder_digest(installed) == harness.folder_digest(os.path.join(c.folder, "boards", "tournament")),
          "the installed board's files are the package's")


def apply_update(c, package, failures):
    """Open RWF with an update: the client closes, the updater writes the
    program folder and starts the new client, which is then the one running."""
    index = dc.open_rwf(c, package)
    index, record = dc.next_message(c, index, "This will install the following update", "the update package")
    c.answer(record[1], "alt+y")
    # Settings that cannot be saved as it closes are told at the end: the update is looked at first.
    said = dc.answer_all(c, index + 1, most=1)
    failures += [f"the settings are not saved as the client closes for the update: {text!r}" for text in said]
    check(c.wait_exit() == 0, "the client closes cleanly for the update")
    log = os.path.join(c.folder, "updater.log")
    said = lambda *lines: any(line in (read_text(log) or "") for line in lines)
    # The updater asks first.
    window = c.take_keyboard(c.wait_window("^Updater$", 30))
    c.key("Return", window=window)
    c.wait_gone(window)
    # It shows its progress while it copies, then logs how it went and says so.
    wait_until(lambda: said("DONE - ", "FAILED - "), 30, "the updater's log to say how the update went")
    while not said("Running tavrin"):
        window = wait_until(lambda: said("Running tavrin") or (c.windows("^Updater$") or [None])[-1], 30,
                            "the updater to say how it went")
        if window is True:
            break
        try:
            c.take_keyboard(window, 5)
        except Failure:
            continue    # its progress window, going
        c.key("Return", window=window)
        wait_until(lambda: said("Running tavrin") or window not in c.windows(), 30, "the updater's message to close")
    text = read_text(log)
    check("DONE - Update completed successfully." in text and "FAILED" not in text, f"the update is applied: {text}")
    check(read_text(os.path.join(c.folder, "cfg", "app.cfg")).endswith(UPDATED),
          "the program's settings are the update's")
    check(read_text(os.path.join(c.folder, "html", "update note.htm")) == NOTE, "the update's new file is there")
    program = os.path.join(c.folder, "tavrin")
    pid = wait_until(lambda: dc.processes_of(program), 30, "the client the updater starts")[0]
    return dc.Adopted(pid)


def hand_over(c):
    """A second start opens a PGN file on the disk: the running client opens it, the start ends."""
    pgn = os.path.join(c.folder, "club night.pgn")
    with open(pgn, "w") as f:
        f.write(PGN)
    seen = len(c.prompts())
    check(c.second_start(pgn) == 0, "the second start ends with status 0")
    wait_until(lambda: dc.fail_on_message(c, seen, "the hand-over") or c.windows("^(PGN Viewer|club night\\.pgn)$"),
               20, "the running client to open the PGN file")
    check(len(c.windows("^Rookwell$")) == 1, "no second client runs")


def on_disk(c, disk, source, user, packages, failures):
    uid, gid = dc.account_ids(c)
    dc.run_from(c, disk.put(source, "Rookwell", uid, gid))
    # The profile, the save and the board package each fail on their own: all is told at the end.
    seen = dc.start(c, True, allowed=("could not be saved",))
    failures += [f"the profile is not saved: {r[2]!r}" for r in c.prompts()[seen:] if "could not be saved" in r[2]]
    dc.on_its_own(c, failures, lambda: save_twice(c, user))
    dc.on_its_own(c, failures, lambda: install_board(c, packages["board"]))
    dc.start(c, False, process=apply_update(c, packages["update"], failures))
    hand_over(c)
    check(dc.exit_client(c, [("Close PGN", "alt+y")]) == 0, "the client ends cleanly")
    settings = c.settings(user)
    check(settings.get("profile.name") == harness.PROFILE_NAME, f"the profile is kept: {settings}")
    check(settings.get("preferences.board.pack") in (None, "large wood"), "the user's board is as it was")


def read_only(c, disk, user, failures):
    """The stick write-protected: the client keeps this run's changes in the
    account's own data folder, and says so."""
    disk.remount(readonly=True)
    dc.run_from(c, os.path.join(disk.path, "Rookwell"))
    data = os.path.join(c.home, ".local", "share", "rookwell")
    seen = dc.start(c, False, allowed=(data,))
    c.data = data
    told = [r[2] for r in c.prompts()[seen:] if data in r[2]]
    check(dc.exit_client(c) == 0, "the client ends cleanly")
    check(c.settings(user).get("profile.name") == harness.PROFILE_NAME, "the profile on the stick is the one used")
    if not told:
        failures.append(f"the start does not tell where this run's changes are kept ({data}): {c.prompts()[seen:]}")
    older = [line for p in glob.glob(os.path.join(data, "logs", "*")) for line in read_text(p).splitlines()
             if "older version" in line]
    if older:
        failures.append(f"the log speaks of an older version: {older}")


def steps(c):
    dc.become_subreaper()
    user = c.account
    uid, gid = dc.account_ids(c)
    source = c.folder
    packages = {
        "board": harness.board_package(c, os.path.join(c.base, "stick vinyl.rwf"), BOARD),
        "update": dc.update_package(c, os.path.join(c.base, "stick update.rwf"), {
            "cfg/app.cfg": read_text(os.path.join(source, "cfg", "app.cfg")) + UPDATED,
            "html/update note.htm": NOTE}),
    }
    failed = []
    with disks.Disks(c.base) as made:
        write_protected = None
        for kind, name, umask, mode in STICKS:
            disk = made.folder(mode, name, uid, gid) if kind == "bindfs" else made.stick(kind, name, uid, gid, umask)
            failed += dc.case(c, name, lambda failures: on_disk(c, disk, source, user, packages, failures))
            for program in ("tavrin", "updater"):
                dc.kill_program(os.path.join(c.folder, program))
            if kind == "exfat":
                write_protected = disk
                # A run this session cut short leaves its crash marker, and the next start would ask.
                for marker in glob.glob(os.path.join(disk.path, "Rookwell", "users", "*", "running.marker")):
                    os.remove(marker)
        failed += dc.case(c, "write-protected stick", lambda failures: read_only(c, write_protected, user, failures))
    check(not failed, f"failed on {', '.join(failed)}")


if __name__ == "__main__":
    why = disks.unavailable("fat", "exfat", "ntfs", "bindfs")
    if why:
        print(f"portable-on-sticks: skipped: {why}")
        sys.exit(0)
    sys.exit(harness.run("portable-on-sticks", steps, account="rwstick", window=(40, 40, 900, 700)))
