#!/usr/bin/env python3
"""A throwaway account keeps its data folder (XDG_DATA_HOME) on disks that
keep no Unix modes, as a home or a data folder on a shared partition, with
the program installed for every user:
- on FAT at umask 022 (fusefat, which refuses every mode change): the first
  start makes the profile, a second start opening a PGN file hands it over
  to the running client and ends, and the next start finds the profile;
- on exFAT at umask 000 (all 0777; mode changes ignored): no start claims
  to take write for group and others back (nothing can change); that the
  disk keeps no modes is said once, at the first start, not at every one; a
  second start hands over there too; a game saved on the stick, the stick
  then filled to the brim: Ctrl-S names the full disk; the stick then pulled
  out in the middle of the game: the settings at the exit name the disk
  that is gone, and do not blame a full disk;
- the same stick back write-protected: the start names the read-only disk.
Needs root, to mount the disks and make the account."""

import os
import re
import sys

import disk_client as dc
import disks
import harness
from harness import check, read_config, read_text, wait_until

TAKEN_BACK = "Write for group and others is taken back from"
PGN = """[Event "Club night"]
[White "Ann"]
[Black "Bob"]
[Result "1-0"]

1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0
"""
GONE = ("no longer", "removed", "not there", "was pulled", "unplugged", "disconnected", "is gone")


def use_data_home(c, disk):
    c.env["XDG_DATA_HOME"] = disk.path
    c.data = os.path.join(disk.path, "rookwell")


def hand_over(c):
    """A second start opens a PGN file: the running client opens it, the start ends."""
    pgn = os.path.join(c.base, "club night.pgn")
    with open(pgn, "w") as f:
        f.write(PGN)
    os.chmod(pgn, 0o644)
    seen = len(c.prompts())
    clients = set(c.windows("^Rookwell$"))
    status = c.second_start(pgn)
    log = read_text(os.path.join(c.artifacts, f"second-start-{c.second_starts}.log"))
    check(status == 0, f"the second start ends with status 0 (not as a second client): {log[-1000:]}")
    check(set(c.windows("^Rookwell$")) == clients, "no second client runs")
    wait_until(lambda: dc.fail_on_message(c, seen, "the hand-over") or c.windows("^(PGN Viewer|club night\\.pgn)$"),
               20, "the running client to open the PGN file")


def console(c, run=None):
    """What the last start (or start number run) wrote to its console, the toolkit's warnings left out."""
    text = read_text(os.path.join(c.artifacts, f"tavrin-{run or c.runs}.log")) or ""
    return [line for line in text.splitlines() if line.strip() and "-WARNING **" not in line]


def fat_data_folder(c, disk, failures):
    use_data_home(c, disk)
    # A profile that could not be saved is told at the end: the lock is looked at first.
    seen = dc.start(c, True, allowed=("could not be saved",))
    failures += [f"the profile is not saved: {r[2]!r}" for r in c.prompts()[seen:] if "could not be saved" in r[2]]
    check(not [line for line in console(c) if "No lock can be had" in line], f"the start has its lock: {console(c)}")
    hand_over(c)
    check(dc.exit_client(c, [("Close PGN", "alt+y")]) == 0, "the client ends cleanly")
    dc.start(c, False)
    check(dc.exit_client(c) == 0, "the client ends cleanly again")
    check(c.settings(c.account).get("profile.name") == harness.PROFILE_NAME, "the profile is kept")


def save_game(c):
    """A game against the default engine saved into the active games on the stick; the file."""
    seen = len(c.prompts())
    c.menu("g", "c")
    dialog = c.wait_dialog("^New AI Game$", 15)
    c.key("alt+o", window=dialog)
    c.wait_gone(dialog, 20)
    c.key("ctrl+s")
    index, record = c.wait_prompt(after=seen)
    check(record[0] == "file", f"Save asks for the file: {record}")
    dialog = c.wait_dialog("^" + record[1] + "$", 15)
    c.key("Return", window=dialog)
    c.wait_gone(dialog)
    saved = c.answered(index)
    check(saved.startswith(c.data), f"the game goes on the stick: {saved}")
    wait_until(lambda: dc.fail_on_message(c, index + 1, "the save") or
               (os.path.exists(saved) and read_config(saved).get("game.type") == "AIGame"), 30, "the game saved")
    return saved


def open_data_folder(c, disk, failures):
    """exFAT at umask 000: two starts, the take-back's lines, a hand-over, a full stick, a pulled stick."""
    use_data_home(c, disk)
    dc.start(c, True)
    hand_over(c)
    check(dc.exit_client(c, [("Close PGN", "alt+y")]) == 0, "the client ends cleanly")
    first = console(c)
    dc.start(c, False)
    starts = c.runs
    mode = oct(os.stat(c.data).st_mode & 0o777)
    save_game(c)
    disk.fill()
    seen = len(c.prompts())
    c.key("ctrl+s")
    index, record = wait_until(lambda: len(c.prompts()) > seen and (seen, c.prompts()[seen]), 30,
                               "a message that the game could not be saved")
    c.answer(record[1])
    if "full" not in record[2].lower():
        failures.append(f"Ctrl-S on the full stick does not name the full disk: {record[2]!r}")

    disk.pull()
    said = dc.answer_all(c, len(c.prompts()), ready=lambda: True)
    told = [text for text in said if "settings" in text.lower()]
    if not told:
        failures.append(f"the exit does not tell that the settings could not be saved: {said}")
    for text in told:
        if "may be full" in text or not any(word in text.lower() for word in GONE):
            failures.append(f"the exit does not name the disk that is gone: {text!r}")
    # What the starts said of the data folder, once the second has ended.
    second = console(c, starts)
    claimed = [line for line in first + second if TAKEN_BACK in line]
    if claimed:
        failures.append(f"the starts claim to take write back on a disk that keeps no modes: {claimed[:2]} "
                        f"({len(claimed)} lines; the data folder is still {mode})")
    # That its disk keeps no modes is said once, at the first start, naming the folder.
    told = [(run, line) for run, lines in (("first", first), ("second", second)) for line in lines
            if c.data in line and re.search(r"\bmodes\b", line)]
    if [run for run, line in told] != ["first"]:
        failures.append(f"the starts do not say once that the disk keeps no modes: {told}")
    again = [line for line in second if c.data in line and line in first and
             not line.startswith("Your games and settings are kept in")]
    if again:
        failures.append(f"the second start says again what the first said of the data folder: {again}")


def read_only_data_folder(c, disk, failures):
    """The stick back write-protected: the start (or the exit) says the disk is read-only."""
    disk.remount(readonly=True)
    seen = len(c.prompts())
    c.start(wait_frame=False)

    def ready():
        frames = c.windows("^Rookwell$")
        if not frames or c.windows("^Splash$"):
            return False
        c.frame = frames[-1]
        for splash in c.windows("^Splash Window$"):
            x, y, width, height = c.geometry(splash)
            c.click(x + width // 2, y + height // 2)
            c.wait_gone(splash)
        return True
    said = dc.answer_all(c, seen, ready)
    for text in said:
        if "could not be made" in text:
            failures.append(f"the start blames a folder that could not be made: {text!r}")
    if not [text for text in said if "read-only" in text.lower()]:
        failures.append(f"nothing names the read-only disk: {said} (exit status {c.process.poll()})")


def steps(c):
    open(os.path.join(c.folder, "installed.txt"), "w").close()
    uid, gid = dc.account_ids(c)
    failed = []
    with disks.Disks(c.base) as made:
        fat = made.stick("fat", "FAT data folder", uid, gid, "022", 64)
        failed += dc.case(c, "FAT data folder", lambda failures: fat_data_folder(c, fat, failures))
        exfat = made.stick("exfat", "exFAT data folder", uid, gid, "000", 16)
        failed += dc.case(c, "exFAT data folder at umask 000", lambda failures: open_data_folder(c, exfat, failures))
        failed += dc.case(c, "write-protected data folder", lambda failures: read_only_data_folder(c, exfat, failures))
    check(not failed, f"failed on {', '.join(failed)}")


if __name__ == "__main__":
    why = disks.unavailable("fat", "exfat")
    if why:
        print(f"data-folder-on-sticks: skipped: {why}")
        sys.exit(0)
    sys.exit(harness.run("data-folder-on-sticks", steps, account="rwdata", window=(40, 40, 900, 700)))
