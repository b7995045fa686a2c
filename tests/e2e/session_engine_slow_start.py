#!/usr/bin/env python3
"""Games against engines that say nothing at their start until they are
first told to move, one announcing ping late and one without it. Saved games
are reopened from the command line, with Game, Open, from the start page's
active games and by the desktop's hand-over, at the start and in the middle,
with the engine as White and as Black; a new game comes from the New Game
dialog and is reset; an engine that ended is restarted. Each time the engine
is told to move once, in the position on the board, nobody is asked about
it, and the move played is its answer to that position (from its start, it
would answer e4, which none of the positions reopened in the middle allows)."""

import os
import re
import sys

import engine_packages as packages
import game
import harness
from harness import check, wait_until

USER = "tester"
BOOK = ("book - e2e4\nbook e2e4 e7e5\nbook e2e4,e7e5 g1f3\nbook e2e4,e7e5,g1f3 b8c6\n"
        "book e2e4,e7e5,g1f3,b8c6,f1c4,f8c5,c2c3,g8f6 d2d4\nplay\n")
# Silent until first told to move.
SLOW = "hush go\nsay feature ping=1 usermove=1 done=1\n" + BOOK
QUIET = "hush go\nsay feature usermove=1 done=1\n" + BOOK
SAN = r"[KQRBN]?[a-h]?[1-8]?x?[a-h][1-8](=[QRBN])?[+#]?|O-O(-O)?[+#]?"
MIDDLE = (("e4", 1000), ("e5", 1000), ("Nf3", 1000), ("Nc6", 1000), ("Bc4", 1000), ("Bc5", 1000),
          ("c3", 1000), ("Nf6", 1000))


def log_text(c, name):
    return harness.read_text(os.path.join(c.folder, "logs", name)) or ""


def played(c):
    return [line.strip() for line in log_text(c, "Rookwell - Console.log").splitlines()]


def engine_questions(c):
    return [r for r in c.prompts() if r[1] == "Chess engine"]


class Road:
    """What the engine read and the moves played from here on."""

    def __init__(self, c, what, log, starting=False):
        """With starting, the client is about to start: its log of moves begins anew."""
        self.c, self.what, self.log = c, what, log
        self.read_before = len(harness.read_text(log) or "")
        self.played_before = 0 if starting else len(played(c))
        self.asked_before = len(engine_questions(c))

    def answered(self, san):
        """The engine's move san is played, without a question, after one "go"."""
        c = self.c
        wait_until(lambda: san in self.moves() or self.asked(), 30, f"{self.what}: the engine's {san}")
        check(not self.asked(), f"{self.what}: nobody was asked about the engine: {engine_questions(c)}")
        check(self.moves() == [san], f"{self.what}: the engine's answer alone was played: {self.moves()}")
        read = (harness.read_text(self.log) or "")[self.read_before:].splitlines()
        check(read.count("go") == 1, f"{self.what}: the engine was told to move once: {read}")
        print(f"{self.what}: {san}")

    def moves(self):
        return [line for line in played(self.c)[self.played_before:] if re.fullmatch(SAN, line)]

    def asked(self):
        return len(engine_questions(self.c)) > self.asked_before


def leave_game(c, seen):
    """No to saving the game in play when asked (past index seen); the index past the questions."""
    index, record = c.wait_prompt(after=seen)
    if record[1] == "End Game":
        c.answer("End Game", "alt+n")
        index, record = c.wait_prompt(after=index + 1)
    return index, record


def open_with_menu(c, path):
    seen = len(c.prompts())
    c.key("ctrl+o", window=c.frame)
    index, record = leave_game(c, seen)
    check(record[0] == "file", f"Open asks for a file: {record}")
    c.choose_file(record[1], path)


def dialog_reset_open_hand_over_restart(c, slow, quiet):
    packages.choose_in_new_game_dialog(os.path.join(c.folder, "users", USER, "user.cfg"), "Slow", True)
    c.start()
    road = Road(c, "New Game dialog, the engine White", slow)
    c.menu("g", "c")
    dialog = c.wait_dialog("^New AI Game$", 15)
    c.key("alt+o", window=dialog)
    c.wait_gone(dialog, 20)
    road.answered("e4")

    road = Road(c, "Reset Game, the engine White", slow)
    seen = len(c.prompts())
    c.menu("a", "e")
    c.wait_prompt(caption="Reset Game", after=seen)
    c.answer("Reset Game", "alt+y")
    road.answered("e4")

    road = Road(c, "Game, Open, at the start, the engine White, no ping", quiet)
    open_with_menu(c, packages.saved_game(c, "quiet-start", "Quiet", local="black", seconds=60))
    road.answered("e4")

    road = Road(c, "hand-over, in the middle, the engine White", slow)
    seen = len(c.prompts())
    path = packages.saved_game(c, "slow-e5", "Slow", local="black", seconds=60, played=MIDDLE[:2])
    check(c.second_start(path) == 0, "the second start hands the file over")
    c.wait_prompt(caption="End Game", after=seen)
    c.answer("End Game", "alt+n")
    road.answered("Nf3")

    # An engine that ends at once; the one restarted is slow to start.
    flaky = packages.install_fake(c, "Flaky", "exit 0\n")
    road = Road(c, "Restart, in the middle, the engine Black, no ping", flaky)
    open_with_menu(c, packages.saved_game(c, "flaky-e4", "Flaky", local="white", seconds=60, played=MIDDLE[:1]))
    index, _ = c.wait_prompt(caption="Chess engine", contains="The chess engine has stopped.", timeout=20)
    with open(os.path.join(c.folder, "engines", "Flaky", "script.txt"), "w") as f:
        f.write(QUIET)
    window = c.wait_dialog("^Chess engine$", 15)
    c.key("Return", window=window)
    c.wait_gone(window)
    check(c.answered(index) == "0", "Restart was chosen")
    road.asked_before += 1
    road.answered("e5")
    game.exit_without_saving(c)


def command_line(c, quiet):
    road = Road(c, "command line, in the middle, the engine White, no ping", quiet, starting=True)
    c.start(packages.saved_game(c, "quiet-middle", "Quiet", local="black", seconds=60, played=MIDDLE))
    road.answered("d4")
    game.exit_without_saving(c)


def start_page(c, slow):
    # Named as the start page's reference picture names its game.
    active = os.path.join(c.folder, "users", USER, "active games")
    path = packages.saved_game(c, "vs Gnu Chess 5", "Slow", local="white", seconds=60, played=MIDDLE[:3],
                               folder=active)
    c.start()
    fx, fy, _, _ = c.geometry(c.frame)
    harness.wait_reference(c, lambda: c.screenshot("start-page-with-game", c.frame), "start-page-active-game",
                           tolerance=0.1)
    road = Road(c, "start page, in the middle, the engine Black", slow)
    c.click(fx + 282, fy + 132)
    road.answered("Nc6")
    game.exit_without_saving(c)
    os.remove(path)


def steps(c):
    packages.preset_new_game_dialog(c)
    c.start()
    c.menu("g", "x")
    check(c.wait_exit() == 0, "the first start ends")
    slow = packages.install_fake(c, "Slow", SLOW)
    quiet = packages.install_fake(c, "Quiet", QUIET)

    dialog_reset_open_hand_over_restart(c, slow, quiet)
    command_line(c, quiet)
    start_page(c, slow)
    check(not engine_questions(c)[1:], f"only the engine that ended was asked about: {engine_questions(c)}")


if __name__ == "__main__":
    sys.exit(harness.run("engine-slow-start", steps, user=USER, debug=True, window=(40, 40, 900, 700),
                         defaults=[("ShowLegalMoves", "no"), ("ShowLastMove", "no"), ("enable", "no")]))
