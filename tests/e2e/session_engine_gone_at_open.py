#!/usr/bin/env python3
"""Saved games opened on engines that were broken before the game began: a
real program whose shared library was removed, scripts that exit (status 0
or 3) or kill themselves (SIGABRT, SIGSEGV), an engine that says it will
announce more and ends, one that prints an error and ends, and one that
dies when it is given the position. Each is opened from the command line,
with Game, Open, from the start page's active games, by the desktop's
hand-over and through the New Game dialog, as White and as Black, with the
consoles hidden (as shipped) and shown. Every time the user is asked, in
words, whether to restart the engine or end the game; no flag falls while
the question is open; Restart on the still broken engine asks again; End
the game leaves the saved file as it was and counts nothing."""

import os
import re
import sys

import engine_packages as packages
import harness
from harness import check

USER = "tester"
STOPPED = "The chess engine has stopped."
# The side to move has this long left in the saved games in the middle; in
# one, less than the question stands still on the screen before it is answered.
LEFT_MS = 3000
SHORT_MS = 100


def broken_engines(c):
    packages.install_unlinked(c, "Unlinked")
    packages.install_shell(c, "Quits", "exit 0")
    packages.install_shell(c, "Fails", "exit 3")
    packages.install_shell(c, "Aborts", "kill -ABRT $$")
    packages.install_shell(c, "Crashes", "kill -SEGV $$")
    packages.install_fake(c, "Waits", "say feature done=0\nexit 0\n")
    packages.install_fake(c, "Complains", "say Error: the opening book is missing\nexit 1\n")
    packages.install_fake(c, "Dies", packages.FEATURES + "wait force\nexit 0\n")


def set_consoles(c, shown):
    path = os.path.join(c.folder, "cfg", "app.cfg")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(re.sub(r"Debug = (yes|no)", "Debug = " + ("yes" if shown else "no"), text))


def log_text(c, name):
    return harness.read_text(os.path.join(c.folder, "logs", name)) or ""


def questions(c):
    return sum(1 for r in c.prompts() if r[1] == "Chess engine" and r[2].startswith(STOPPED + "\n"))


def answer_question(c, what, seen, end=True, hold=False):
    """The engine question past index seen, answered End the game (or Restart);
    with hold, left standing past the side to move's time first. The index past it."""
    index, record = c.wait_prompt(caption="Chess engine", contains=STOPPED, after=seen, timeout=20)
    check(not any(r[1] == "Game Over" or "lost on time" in r[2] for r in c.prompts()[seen:index]),
          f"{what}: nothing else came before the question: {c.prompts()[seen:index]}")
    window = c.wait_dialog("^Chess engine$", 15)
    if hold:
        # Two looks alike take longer than the SHORT_MS its clock had left.
        c.wait_still(window)
        check("lost on time" not in log_text(c, "AI Game - Console.log"), f"{what}: no flag falls while asked")
        check(not c.windows("^Game Over$"), f"{what}: no Game Over while asked")
    c.key(*(("Down", "Return") if end else ("Return",)), window=window)
    c.wait_gone(window)
    check(c.answered(index) == ("1" if end else "0"), f"{what}: {'End the game' if end else 'Restart'} was chosen")
    print(f"{what}: asked")
    return index + 1


def saved(c, engine, local, folder=None, name=None, left_ms=LEFT_MS):
    """A game in the middle against engine after 1. e4 e5, White to move with left_ms
    left; its path and bytes."""
    played = (("e4", 60000 - left_ms), ("e5", 1000))
    path = packages.saved_game(c, name or f"{engine}-{local}", engine, local=local, seconds=60, played=played,
                               folder=folder)
    with open(path, "rb") as f:
        return path, f.read()


def unchanged(path, before, what):
    with open(path, "rb") as f:
        check(f.read() == before, f"{what}: the saved game is as it was")


def exit_client(c):
    """Game, Exit: a game ended after its engine's question asks nothing more."""
    seen = len(c.prompts())
    c.menu("g", "x")
    check(c.wait_exit() == 0, "the client ends")
    check(len(c.prompts()) == seen, f"nothing was asked at Exit: {c.prompts()[seen:]}")


def from_command_line(c):
    for engine, local, shown in (("Unlinked", "white", False), ("Aborts", "black", False),
                                 ("Waits", "white", True), ("Dies", "black", True)):
        set_consoles(c, shown)
        what = f"command line, {engine}, as {local}" + (", consoles shown" if shown else "")
        hold = engine == "Unlinked"
        path, before = saved(c, engine, local, left_ms=SHORT_MS if hold else LEFT_MS)
        seen = len(c.prompts())
        c.start(path)
        answer_question(c, what, seen, hold=hold)
        unchanged(path, before, what)
        exit_client(c)
    set_consoles(c, False)


def restart_asks_again(c):
    path, before = saved(c, "Crashes", "black")
    seen = len(c.prompts())
    c.start(path)
    seen = answer_question(c, "Crashes, restarted", seen, end=False)
    seen = answer_question(c, "Crashes, restarted again", seen, end=False)
    answer_question(c, "Crashes, ended", seen)
    check(questions(c) >= 3, "each restart of the broken engine was asked about")
    unchanged(path, before, "restarted twice")
    exit_client(c)


def open_with_menu(c, engine, local):
    what = f"Game, Open, {engine}, as {local}"
    path, before = saved(c, engine, local)
    seen = len(c.prompts())
    c.key("ctrl+o", window=c.frame)
    index, record = c.wait_prompt(after=seen)
    check(record[0] == "file", f"Open asks for a file: {record}")
    c.choose_file(record[1], path)
    answer_question(c, what, index + 1)
    unchanged(path, before, what)


def hand_over(c, engine, local):
    what = f"hand-over, {engine}, as {local}"
    path, before = saved(c, engine, local)
    seen = len(c.prompts())
    check(c.second_start(path) == 0, "the second start hands the file over")
    answer_question(c, what, seen)
    unchanged(path, before, what)


def from_start_page(c):
    # Named as the start page's reference picture names its game.
    active = os.path.join(c.folder, "users", USER, "active games")
    path, before = saved(c, "Complains", "black", folder=active, name="vs Gnu Chess 5")
    c.start()
    fx, fy, _, _ = c.geometry(c.frame)
    harness.wait_reference(c, lambda: c.screenshot("start-page-with-game", c.frame), "start-page-active-game",
                           tolerance=0.1)
    seen = len(c.prompts())
    c.click(fx + 282, fy + 132)
    answer_question(c, "start page, Complains, as black", seen)
    unchanged(path, before, "start page")
    os.remove(path)


def new_game_dialog(c, engine, computer_white):
    """Game, Start Game Versus Computer with engine chosen: told at once, by the
    dialog's own message or the question."""
    what = f"New Game dialog, {engine}"
    packages.choose_in_new_game_dialog(os.path.join(c.folder, "users", USER, "user.cfg"), engine, computer_white)
    c.start()
    seen = len(c.prompts())
    c.menu("g", "c")
    dialog = c.wait_dialog("^New AI Game$", 15)
    c.key("alt+o", window=dialog)
    index, record = c.wait_prompt(after=seen, timeout=20)
    if record[1] == "Chess engine":
        answer_question(c, what, seen)
    else:
        check(record[2] == "There was a problem starting the engine.", f"{what}: told: {record}")
        c.answer(record[1])
        print(f"{what}: told it could not start")
    exit_client(c)


def counted(c):
    settings = c.settings(USER)
    return {k: v for k, v in settings.items() if k.startswith("preferences.matches.")}


def steps(c):
    packages.preset_new_game_dialog(c)
    c.start()
    c.menu("g", "x")
    check(c.wait_exit() == 0, "the first start ends")
    broken_engines(c)
    counts = counted(c)
    played = os.path.join(c.folder, "users", USER, "played games")

    from_command_line(c)
    restart_asks_again(c)

    c.start()
    open_with_menu(c, "Quits", "white")
    open_with_menu(c, "Fails", "black")
    hand_over(c, "Unlinked", "black")
    hand_over(c, "Dies", "white")
    exit_client(c)

    from_start_page(c)
    exit_client(c)

    new_game_dialog(c, "Unlinked", computer_white=False)
    new_game_dialog(c, "Waits", computer_white=True)

    check(counted(c) == counts, f"no game was counted: {counts} then {counted(c)}")
    check(not os.path.isdir(played) or not os.listdir(played), f"no game was filed as played: {played}")


if __name__ == "__main__":
    sys.exit(harness.run("engine-gone-at-open", steps, user=USER, window=(40, 40, 900, 700),
                         defaults=[("ShowLegalMoves", "no"), ("ShowLastMove", "no"), ("enable", "no")]))
