#!/usr/bin/env python3
"""The X server goes away under the client, as at the end of a desktop
session (Xwayland ends with the compositor, the display manager stops its
server) or when the server crashes: ended with SIGTERM in plain play
against GNU Chess, with SIGKILL while the Preferences are open, and with
SIGKILL while Game Over stands after a resignation. Each time the client
ends on its own with status 0, asks nothing, writes its settings and its
console's log, keeps the game in play in the active games as SIGTERM keeps
it (its moves, under the name of its players), records the resigned game in
the played games and the statistics, and leaves no engine behind. Each next
start, on a new X server, is an ordinary one (no question of a crash) and
opens the kept game as it was left."""

import os
import re
import signal
import sys
import time

import engine_packages as packages
import game
import harness
from harness import check, wait_until

USER = "tester"


def user_file(c, *names):
    return os.path.join(c.folder, "users", USER, *names)


def new_display(c):
    """A new X server for the next start, as a new login brings."""
    c.display.close()
    c.display = harness.Display()
    c.env["DISPLAY"] = c.display.name


def start_ordinary(c):
    """A start on a new X server that asks nothing of the last run's end."""
    new_display(c)
    c.start()
    check(not [r for r in c.prompts()[c.asked_before_start:] if "did not close properly" in r[2]],
          f"no question of a crash: {c.prompts()[c.asked_before_start:]}")


def end_display(c, sig, what):
    """Ends the X server with sig; the client ends on its own, cleanly."""
    # The session's own connection would take the session down with the server.
    if c.reader:
        c.reader.close()
        c.reader = None
    settings = os.path.getmtime(user_file(c, "user.cfg"))
    c.display.process.send_signal(sig)
    started = time.monotonic()
    status = c.wait_exit(5)
    print(f"{what}: the client ended with status {status} in {time.monotonic() - started:.2f} s")
    log = c.log_of_run()
    check(status == 0, f"{what}: the client ends with status 0, got {status}\n{log[-2000:]}")
    check("Not asked" not in log, f"{what}: nothing was asked on the way out\n{log[-2000:]}")
    check(not os.path.exists(user_file(c, "running.marker")), f"{what}: no crash is left for the next start")
    check(os.path.getmtime(user_file(c, "user.cfg")) > settings, f"{what}: the settings are written")
    console = harness.read_text(os.path.join(c.data, "logs", "Rookwell - Console.log")) or ""
    check("Rookwell - v" in console, f"{what}: the console's log is written: {console[:200]!r}")
    wait_until(lambda: not packages.processes_working_in(os.path.join(c.folder, "engines")), 10,
               f"every engine to end after {what}")


def kept_game(c, moves, what):
    """The one saved game of the active games: a game against the computer,
    named after its players, holding moves (SAN)."""
    folder = user_file(c, "active games")
    files = [n for n in os.listdir(folder) if n.endswith(".rwg")]
    check(len(files) == 1, f"{what}: one game is kept in the active games: {os.listdir(folder)}")
    saved = harness.read_config(os.path.join(folder, files[0]))
    check(saved.get("game.type") == "AIGame", f"{what}: a game against the computer: {saved.get('game.type')}")
    check(files[0] == f"{saved.get('tags.white')} vs {saved.get('tags.black')}.rwg",
          f"{what}: named after its players: {files[0]}")
    with open(os.path.join(folder, files[0])) as f:
        kept = re.findall(r'(?m)^\s*Move\s*=\s*"?([^"\n]*?)"?\s*$', f.read())
    check(kept == moves, f"{what}: the moves played are kept: {kept}, played {moves}")
    check(f"The game in play was kept in {os.path.join(folder, files[0])}" in c.log_of_run(),
          f"{what}: the log says where")


def play(c, board, history, moves, before):
    mine, reply, after = game.play_and_wait_reply(c, board, history, before)
    moves += [mine["san"], reply["san"]]
    return after


def steps(c):
    history, moves = [], []

    # Plain play, the X server ended with SIGTERM.
    c.start()
    board, empty, before = game.start_computer_game(c)
    play(c, board, history, moves, before)
    end_display(c, signal.SIGTERM, "SIGTERM to the X server in play")
    kept_game(c, moves, "in play")

    # The next start opens it; played on, with the Preferences open, the X
    # server is killed.
    start_ordinary(c)
    board = game.open_first_active_game(c, empty, history)
    play(c, board, history, moves, c.settle("reopened"))
    c.menu("o", "p")
    c.wait_dialog("^Preferences$", 15)
    end_display(c, signal.SIGKILL, "SIGKILL to the X server with the Preferences open")
    kept_game(c, moves, "with the Preferences open")

    # Reopened and resigned: Game Over stands when the X server is killed;
    # the result is recorded as at any end.
    start_ordinary(c)
    game.open_first_active_game(c, empty, history)
    seen = len(c.prompts())
    c.menu("a", "r")
    c.wait_prompt(caption="Resign", contains="Are you sure?", after=seen)
    c.answer("Resign", "alt+y")
    c.wait_window("^Game Over$", 15, besides=(c.frame,))
    end_display(c, signal.SIGKILL, "SIGKILL to the X server with Game Over open")
    played = [n for n in os.listdir(user_file(c, "played games")) if n.lower().endswith(".pgn")]
    check(len(played) == 1, f"the resigned game is kept in the played games: {played}")
    pgn = harness.pgn_game(user_file(c, "played games", played[0]), 0)
    check(pgn["header"].get("Result") == "0-1" and pgn["moves"] == history,
          f"the played game is whole: {pgn['header']}, {pgn['moves']}")
    settings = c.settings(USER)
    counted = {k: settings.get(f"preferences.matches.{k}", "0") for k in ("played", "won", "lost", "drawn")}
    check(counted == {"played": "1", "won": "0", "lost": "1", "drawn": "0"}, f"counted once, as lost: {counted}")

    start_ordinary(c)
    c.menu("g", "x")
    check(c.wait_exit() == 0, "the last start ends")


if __name__ == "__main__":
    if not harness.Oracle.available():
        print("chess.js is not in build/oracle: run scripts/install-deps")
        sys.exit(1)
    sys.exit(harness.run("display-lost", steps, user=USER, window=(40, 40, 900, 700),
                         defaults=[("ShowLegalMoves", "no"), ("ShowLastMove", "no")]))
