#!/usr/bin/env python3
"""The desktop's sound server misbehaving under the real client, with SDL's
PulseAudio driver against a PulseAudio daemon and with SDL's PipeWire
driver against PipeWire, each on a null sink whose monitor is recorded.

The server is stuck (SIGSTOP) at the start: the board comes up and a move
is drawn and answered; once the server goes on, the moves are heard. Stuck
again once the quiet device has closed, the next move is drawn and
answered, and heard once the server goes on. Killed while a move is heard
and started again, the moves are heard again. Stuck just after a sound,
Game, Exit and SIGTERM end the client with its settings written (and, at
SIGTERM, the game kept). Without a server at all, "No Sound" is told once,
over the board."""

import glob
import os
import signal
import sys

import game
import harness
import sound_server
from harness import check, wait_until

USER = "tester"
# Moves played after the server came back before one must have been heard.
MOST_MOVES_UNHEARD = 3


def user_file(c, *names):
    return os.path.join(c.folder, "users", USER, *names)


def board_while_stuck(c, server):
    """Starts the client with the server stuck; the board of a new game,
    with one move drawn and answered."""
    server.stop()
    c.start()
    board, empty, start = game.start_computer_game(c)
    history = []
    _, _, after = game.play_and_wait_reply(c, board, history, start)
    return board, history, after


def heard_again(c, server, board, history, before, what):
    """Moves, each answered, until the recording has sound of one; the last picture."""
    for _ in range(MOST_MOVES_UNHEARD):
        mark = server.mark()
        _, _, before = game.play_and_wait_reply(c, board, history, before)
        try:
            wait_until(lambda: server.heard(mark), 5, f"a move to be heard {what}")
            return before
        except harness.Failure:
            pass
    raise harness.Failure(f"{MOST_MOVES_UNHEARD} moves played and none heard {what}")


def stuck_after_idle_close(c, server, board, history, before):
    """The quiet device closes; stuck then, the next move opens it again."""
    wait_until(lambda: not sound_server.device_open(c), 20, "the quiet sound device to close")
    server.stop()
    _, _, before = game.play_and_wait_reply(c, board, history, before)
    server.resume()
    return heard_again(c, server, board, history, before, "after the server stuck at a reopening went on")


def killed_while_heard(c, server, board, history, before):
    """The server dies while a move is heard and starts again."""
    mark = server.mark()
    _, _, before = game.play_and_wait_reply(c, board, history, before)
    wait_until(lambda: server.heard(mark, least=400), 10, "the move before the kill to be heard")
    server.restart()
    return heard_again(c, server, board, history, before, "after the server was killed and restarted")


def ends_while_stuck(c, server, board, history, before, exit_by):
    """Stuck just after a sound, the client ends by exit_by ("menu" or
    "signal") with its settings written and no crash marker left; at
    SIGTERM the game is kept in the active games."""
    mark = server.mark()
    settings = os.path.getmtime(user_file(c, "user.cfg"))
    kept = set(glob.glob(user_file(c, "active games", "*.rwg")))
    game.play_and_wait_reply(c, board, history, before)
    wait_until(lambda: server.heard(mark, least=400), 10, "the move before the exit to be heard")
    server.stop()
    if exit_by == "menu":
        game.exit_without_saving(c)
    else:
        c.process.send_signal(signal.SIGTERM)
        check(c.wait_exit(20) == 0, "SIGTERM ends the client with status 0")
        check(set(glob.glob(user_file(c, "active games", "*.rwg"))) - kept, "the game is kept at SIGTERM")
    check(os.path.getmtime(user_file(c, "user.cfg")) > settings, f"the settings are written at the {exit_by} exit")
    check(not os.path.exists(user_file(c, "running.marker")), "no crash is left for the next start")
    server.resume()


def no_sound_told_once(c, kind):
    """No server at all: the board comes up, then "No Sound" once."""
    c.start(close_splash=False)
    index, _ = c.wait_prompt(caption="No Sound", after=c.asked_before_start, timeout=30)
    c.answer("No Sound")
    board, empty, start = game.start_computer_game(c)
    game.play_and_wait_reply(c, board, [], start)
    told = [r for r in c.prompts() if r[1] == "No Sound"]
    check(len(told) == 1, f"'No Sound' is told once with {kind}: {told}")
    game.exit_without_saving(c)


def session(kind, exits):
    def steps(c):
        server = sound_server.SoundServer(kind, c.base, os.path.join(c.base, "server"), c.artifacts)
        c.env.update(server.client_env())
        try:
            no_sound_told_once(c, kind)
            server.start()
            board, history, before = board_while_stuck(c, server)
            server.resume()
            before = heard_again(c, server, board, history, before, "after the server stuck at the start went on")
            before = stuck_after_idle_close(c, server, board, history, before)
            before = killed_while_heard(c, server, board, history, before)
            ends_while_stuck(c, server, board, history, before, exits[0])

            c.start()
            board, _, start = game.start_computer_game(c)
            ends_while_stuck(c, server, board, [], start, exits[1])
        finally:
            server.close()
    return steps


if __name__ == "__main__":
    if not harness.Oracle.available():
        print("chess.js is not in build/oracle: run scripts/install-deps")
        sys.exit(1)
    failed = 0
    for kind, exits in (("pulseaudio", ("menu", "signal")), ("pipewire", ("signal", "menu"))):
        if not sound_server.available(kind):
            print(f"sound-server-{kind}: skipped: the server's programs are not installed")
            continue
        failed |= harness.run(f"sound-server-{kind}", session(kind, exits), user=USER, window=(40, 40, 900, 700),
                              defaults=[("ShowLegalMoves", "no"), ("ShowLastMove", "no"), ("enable", "no")])
    sys.exit(failed)
