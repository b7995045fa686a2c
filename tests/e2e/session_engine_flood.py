#!/usr/bin/env python3
"""A scripted engine that thinks aloud: ten megabytes of thinking lines
before each of its moves, written a line at a time with short pauses as an
engine that searches between the lines it prints (before its last move, ten
megabytes of error output), in a game of forty moves in one minute, with the
client as shipped (consoles hidden). The client reads it as fast as the
engine writes: no flag falls in ten moves, and the board shows the engine's
moves. A menu opened while a flood pours in shows its dialog, and the
reading goes on while the dialog stands; the client's memory stays bounded.
The times go to flood-times.txt for the benchmark (scripts/bench-engine-faults);
nothing here asserts a time."""

import os
import sys
import time

import engine_packages as packages
import game
import harness
from harness import Oracle, check, wait_until

USER = "tester"
FLOOD_LINES = 125000
ERROR_BYTES = 10 * 1000 * 1000
# Eighty bytes of the kind engines write while they think.
THINKING = "  12    34   1520  1234567  e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1"
# Some 16 kB, then two milliseconds' search: well under ten megabytes a
# second, the engine's own pace.
PACE = "pace 200 2\n"
GAME = [("e2e4", "e7e5"), ("g1f3", "b8c6"), ("f1c4", "f8c5"), ("d2d3", "g8f6"), ("b1c3", "d7d6"),
        ("c1e3", "c5b6"), ("d1d2", "c8e6"), ("h2h3", "h7h6"), ("a2a3", "a7a6"), ("g2g4", "g7g5")]
# Lines the engine writes while the dialog stands, beyond what the pipe holds.
READ_BESIDE_DIALOG = 5000
# Catches a client frozen by the flood, not a slow machine: the times go to the benchmark.
MENU_BOUND = 20.0
MEMORY_GROWTH_LIMIT_KB = 150 * 1024


def lines_written(log):
    """The lines of the open-ended flood the engine has written so far."""
    counts = [int(line.split()[1]) for line in open(log, errors="replace") if line.startswith("lines ")]
    return counts[-1] if counts else 0


def game_over(c):
    """A flag fell (or the game ended otherwise): its Game Over window."""
    return bool(c.windows("^Game Over$"))


def on_board(c, board, empty, fen, what):
    """The moment the board has pieces on exactly the squares of fen, or None
    once the game is over."""
    expected = harness.occupied_squares(fen)
    return wait_until(lambda: (board.occupied(empty, c.look()) == expected and time.monotonic()) or
                      (game_over(c) and -1.0), 120, what, step=0.01)


def memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def menu_beside_flood(c, log, stop):
    """Options, Preferences while the engine floods until stop exists: the dialog
    shows, the engine's output is read on while it stands, Cancel closes it,
    and the flood ends. Seconds until the dialog showed."""
    started = time.monotonic()
    c.menu("o", "p")
    dialog = c.wait_dialog("^Preferences$", MENU_BOUND * harness.SLOWDOWN)
    took = time.monotonic() - started
    # A pipe holds some 800 lines: more written means they were read meanwhile.
    shown_at = lines_written(log)
    wait_until(lambda: lines_written(log) > shown_at + READ_BESIDE_DIALOG, 30,
               "the engine's output to be read while the dialog stands")
    check(c.windows("^Preferences$"), "the dialog still stands")
    c.key("alt+c", window=dialog)
    c.wait_gone(dialog, 30)
    open(stop, "w").close()
    return took


def steps(c):
    c.start()
    c.menu("g", "x")
    check(c.wait_exit() == 0, "the first start ends")

    history = [m for pair in GAME for m in pair]
    # chess.js finds the scripted game legal and gives each position.
    positions = Oracle.line(history)
    stop = os.path.join(c.base, "flood-stop")
    # The first flood runs until the menu has been seen beside it.
    script = packages.FEATURES + PACE + "".join(
        f"wait {mine}\n" + (f"trickleto {stop} {THINKING}\n" if number == 0 else
                            f"err {ERROR_BYTES}\n" if number == len(GAME) - 1 else
                            f"trickle {FLOOD_LINES} {THINKING}\n") + f"say move {reply}\nnote {reply}\n"
        for number, (mine, reply) in enumerate(GAME))
    log = packages.install_fake(c, "Thinker", script)
    c.start(packages.saved_game(c, "thinker", "Thinker", local="white", seconds=60, moves=40))
    board, empty, _ = c.board_view(name="thinker-start", opened=True)
    before_kb = memory_kb(c.process.pid)
    delays, menus = [], []
    for number, (mine, reply) in enumerate(GAME, 1):
        game.drag(c, board, mine)
        if number == 1:
            wait_until(lambda: lines_written(log) > 0, 30, "the engine's flood to begin")
            took = menu_beside_flood(c, log, stop)
            menus.append(took)
            print(f"the Preferences dialog opened in {took:.2f} s during the flood")
        seen = on_board(c, board, empty, positions[2 * number]["fen"], f"the engine's move {reply} on the board")
        check(seen > 0, f"no flag falls before the engine's move {number}")
        wrote = wait_until(lambda: packages.notes(log).get(reply), 10, f"the engine's note of {reply}")
        delays.append(max(0.0, seen - wrote))
        print(f"move {number}: {reply} on the board {seen - wrote:.3f} s after the engine wrote it")
    grown = memory_kb(c.process.pid) - before_kb
    told = [int(line.split()[1]) for line in open(log, errors="replace") if line.startswith("time ")]
    print(f"the engine's clock after {len(GAME) - 1} moves: {told[-1] / 100:.1f} s of 60 left")
    print(f"the client grew by {grown // 1024} MB reading some {len(GAME) * 10} MB")
    with open(os.path.join(c.artifacts, "flood-times.txt"), "w") as f:
        f.write("menu\t" + "\t".join(f"{t * 1000:.1f}" for t in menus) + "\n")
        f.write("move shown\t" + "\t".join(f"{t * 1000:.1f}" for t in delays) + "\n")
    check(grown < MEMORY_GROWTH_LIMIT_KB, f"the client's memory stays bounded: grew by {grown} kB")
    check(not game_over(c), "the game is still on")
    game.exit_without_saving(c)


if __name__ == "__main__":
    if not Oracle.available():
        print("chess.js is not in build/oracle: run scripts/install-deps")
        sys.exit(1)
    sys.exit(harness.run("engine-flood", steps, user=USER, window=(40, 40, 900, 700),
                         defaults=[("ShowLegalMoves", "no"), ("ShowLastMove", "no"), ("enable", "no")]))
