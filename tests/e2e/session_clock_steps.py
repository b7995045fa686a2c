#!/usr/bin/env python3
"""The wall clock steps while games run, as a resume from suspend or a time
correction steps it: libfaketime, preloaded into the real client, moves the
client's wall clock (and not its monotonic clock) by the offset in a file
that the session rewrites mid-game.

Against a scripted engine in a five-minute game, steps of an hour and of
three seconds, either way, each in the user's turn and in the engine's: no
flag falls, no clock told to the engine ("time", "otim") holds more than the
control gives, and each side is charged within half a second of the time it
really spent, as the engine's notes and what the session saw and did bound it.

Online, two real clients through the stand-in server in a fifteen-minute
game: a step of an hour in the user's own turn drops no flag, and after a
step of an hour either way a request made at once after another is held
back, and one made ten seconds after it goes."""

import glob
import os
import shutil
import sys
import tempfile
import time

import engine_packages as packages
import game
import harness
from harness import check, wait_until
import session_online_game as online_game
import session_online_requests as requests
import session_online_search as online

SECONDS = 300
# Each step of the wall clock and the side whose turn it falls in.
STEPS = [(3600, "user"), (3600, "engine"), (-3600, "user"), (-3600, "engine"),
         (3, "user"), (3, "engine"), (-3, "user"), (-3, "engine")]
# After 1. e4 e5, our moves and the engine's replies: the first pair before any
# step, one pair a step, and a last move of ours to have the engine's clock told.
GAME = [("g1f3", "b8c6"), ("f1c4", "f8c5"), ("d2d3", "g8f6"), ("b1c3", "d7d6"), ("c1e3", "c5b6"),
        ("d1d2", "c8e6"), ("h2h3", "h7h6"), ("a2a3", "a7a6"), ("g2g4", "g7g5"), ("b2b3", None)]
SLACK = 0.5
FACE = (160, 46)


class WallClock:
    """The offset of the clients' wall clock, in a file libfaketime reads whenever
    they look at the clock. Each client started under it notes its pid, so that
    what libfaketime keeps per process is removed once the client is gone."""

    LIBRARY = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") or [None])[0]

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="rookwell-wall-clock-")
        self.path = os.path.join(self.folder, "offset")
        self.pids = os.path.join(self.folder, "pids")
        self.offset = 0
        self.step(0)

    def step(self, seconds):
        self.offset += seconds
        with open(self.path + ".new", "w") as f:
            f.write(f"{self.offset:+d}\n")
        os.replace(self.path + ".new", self.path)

    def preload(self, client):
        check(self.LIBRARY, "libfaketime is installed (scripts/install-deps)")
        client.command = ["sh", "-c", 'echo $$ >> "$0" && exec "$@"', self.pids, "env",
                          f"LD_PRELOAD={self.LIBRARY}", f"FAKETIME_TIMESTAMP_FILE={self.path}", "FAKETIME_NO_CACHE=1",
                          "FAKETIME_DONT_FAKE_MONOTONIC=1", *client.command]

    def close(self):
        pids = harness.read_text(self.pids) or ""
        for pid in pids.split():
            if not os.path.exists(f"/proc/{pid}"):
                for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}"):
                    if os.path.exists(os.path.join("/dev/shm", name)):
                        os.remove(os.path.join("/dev/shm", name))
        shutil.rmtree(self.folder, ignore_errors=True)


def after_clock_drawn(c, updates, over="^Game Over$"):
    """Waits until the clock's face has been drawn twice from now (the client has
    read its clocks since), or a window matching over has come."""
    updates.collect()
    drawn = [0]

    def done():
        drawn[0] += sum(tuple(r[3:]) == FACE for r in updates.collect())
        return drawn[0] >= 2 or c.windows(over)
    wait_until(done, 10, "the clock to be drawn")


def told(log):
    """The clocks told with each of our moves, in centiseconds: {move: (time, otim)}.
    They come before the move, or after it with "go" when the engine was waiting
    for a move to go (the first after a game is opened)."""
    found, clocks, last = {}, {}, None
    ours = {mine for mine, _ in GAME}
    for line in open(log, errors="replace"):
        words = line.split()
        if len(words) == 2 and words[0] in ("time", "otim"):
            clocks[words[0]] = int(words[1])
        elif words == ["go"] and last:
            found[last] = (clocks.get("time"), clocks.get("otim"))
        elif len(words) == 1 and words[0] in ours:
            found[words[0]] = (clocks.get("time"), clocks.get("otim"))
            clocks, last = {}, words[0]
    return found


def case(n):
    """What came before move pair n: the step of the wall clock and its turn."""
    if not 1 <= n <= len(STEPS):
        return ""
    step, side = STEPS[n - 1]
    return f" after a step of {step:+d} s in the {side}'s turn"


def within(charged, low, high, what):
    check(low - SLACK <= charged <= high + SLACK,
          f"{what}: charged {charged:.2f} s, really spent {low:.2f} to {high:.2f} s")


def computer_steps(clock):
    def steps(c):
        c.start()
        c.menu("g", "x")
        check(c.wait_exit() == 0, "the first start ends")
        # The engine answers each move once the session lets it.
        release = os.path.join(c.base, "release-")
        script = packages.FEATURES + "".join(
            f"wait {mine}\nnote read-{mine}\n" + (f"hold {release}{n}\nsay move {reply}\nnote {reply}\n" if reply else "")
            for n, (mine, reply) in enumerate(GAME))
        log = packages.install_fake(c, "Stepper", script, preload=False)
        clock.preload(c)
        c.start(packages.saved_game(c, "steps", "Stepper", local="white", seconds=SECONDS, moves=40,
                                    played=(("e4", 0), ("e5", 0))))
        board = game.the_board(c)
        game.away(c, board)
        updates = harness.ScreenUpdates(c.display.name)
        dropped, seen = {}, {}
        for n, (mine, reply) in enumerate(GAME):
            step, side = STEPS[n - 1] if 1 <= n <= len(STEPS) else (0, None)
            if side == "user":
                clock.step(step)
                after_clock_drawn(c, updates)
            check(not c.windows("^Game Over$"), f"no flag falls before {mine}{case(n)}")
            before = c.look()
            c.drag(*board.centre(mine[:2]), *board.centre(mine[2:]))
            dropped[n] = time.monotonic()
            game.away(c, board)
            wait_until(lambda: f"read-{mine}" in packages.notes(log), 20, f"the engine to read {mine}")
            if not reply:
                break
            if side == "engine":
                clock.step(step)
                after_clock_drawn(c, updates)
                check(not c.windows("^Game Over$"), f"no flag falls before {reply}{case(n)}")
            open(release + str(n), "w").close()
            wait_until(lambda: reply[:2] in board.changed(before, c.look()), 20, f"{reply} on the board", step=0.02)
            seen[n] = time.monotonic()
        updates.close()

        clocks, noted = told(log), packages.notes(log)
        print("clocks told (time, otim):", [clocks.get(mine) for mine, _ in GAME])
        for mine, _ in GAME:
            check(all(v is not None and 0 <= v <= SECONDS * 100 for v in clocks.get(mine, (None,))),
                  f"the clocks told with {mine} are within the control: {clocks.get(mine)}")
        for n, (mine, reply) in enumerate(GAME[:-1]):
            following = GAME[n + 1][0]
            if n >= 1:
                previous = GAME[n - 1]
                within((clocks[previous[0]][1] - clocks[mine][1]) / 100.0, dropped[n] - seen[n - 1],
                       noted[f"read-{mine}"] - noted[previous[1]], f"the user's {mine}{case(n)}")
            within((clocks[mine][0] - clocks[following][0]) / 100.0, noted[reply] - noted[f"read-{mine}"],
                   seen[n] - dropped[n], f"the engine's {reply}{case(n)}")
        game.exit_without_saving(c)
    return steps


def online_steps(clock):
    def steps(a, b):
        white, black = online_game.reach_game(a, b)
        agreed = online.wait_log(white, r"Game agreed with \d+: playing \w+, (\w+), clock (\d+) s", 20, "the terms")
        check(agreed.group(1) == "timed", f"a timed game: {agreed.group(0)}")
        for client in (a, b):
            online.wait_log(client, r"ChPacket chpktResume", 20, client.user + "'s game to resume")
        requests.start_position(white, black)

        # In Black's own turn its wall clock goes an hour on: no flag falls.
        online_game.MOVES = ["e2e4"]
        online_game.play_moves(white, black)
        updates = harness.ScreenUpdates(black.display.name)
        clock.step(3600)
        after_clock_drawn(black, updates, "^Time Up$")
        updates.close()
        check(not black.windows("^Time Up$"), "no flag falls after a step of an hour")
        online_game.MOVES = ["e2e4", "e7e5"]
        online_game.play_moves(white, black, first=1)
        check(online_game.count(white, r"chpktTimeUp") == 0, "no time-up reaches the opponent")

        # A draw offer, then steps of an hour either way, each followed by an
        # offer at once (held back) and one ten seconds after the last that went.
        asked = time.monotonic()
        title, _ = requests.ask(white, "d", "Offer Draw", "Offer Draw")
        check(title == "Offer Draw", "the first draw offer goes")
        for step in (3600, -3600):
            went = time.monotonic()
            clock.step(step)
            title, _ = requests.ask(white, "d", "Offer Draw", "Offer Draw")
            check(title == "Please Wait" or time.monotonic() - asked >= 10,
                  f"an offer made at once after one that went is held back after a step of {step} s")
            answers = online_game.count(white, r"ChPacket chpktDraw")
            requests.follow(black, "Draw Offer", 1, 2)
            requests.wait_packet(white, "chpktDraw", answers)
            # The rule itself is ten seconds of real time.
            time.sleep(max(0.0, went + 10.5 - time.monotonic()))
            asked = time.monotonic()
            title, _ = requests.ask(white, "d", "Offer Draw", "Offer Draw")
            check(title == "Offer Draw", f"an offer ten seconds after the last goes after a step of {step} s")
        answers = online_game.count(white, r"ChPacket chpktDraw")
        requests.follow(black, "Draw Offer", 1, 2)
        requests.wait_packet(white, "chpktDraw", answers)
        for client in (white, black):
            check(online_game.count(client, r"Refused") == 0, client.user + " refused nothing")
    return steps


def main():
    clock = WallClock()
    try:
        status = harness.run("clock-steps", computer_steps(clock), user="tester", window=(40, 40, 900, 700),
                             defaults=[("ShowLegalMoves", "no"), ("ShowLastMove", "no"), ("enable", "no")])
        clock.step(-clock.offset)
        status |= online_game.run("clock-steps-online", online_steps(clock), prepare=clock.preload)
    finally:
        clock.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
