#!/usr/bin/env python3
"""Remote games whose network goes silent without closing, as a laptop that
leaves its network or a router that forgets the connection leaves them: a
direct network game and an online game through the stand-in server, played
at once by four real clients, each player and the server in a network
namespace of its own behind one router namespace. The router drops
everything to and from one player of each game, who sends a move meanwhile
or is sent one:
- for 20 s: both games go on, the move arriving once when the way opens,
  and nobody is told anything;
- for good: both sides of both games are told as on a lost connection, the
  online opponent through the server, which ends the silent player because
  nothing comes back (not because its keep-alives stopped)."""

import os
import re
import sys
import time

import harness
import namespaces
import network
from harness import check, wait_until
import session_online_game as game
import session_online_requests as requests
import session_online_search as online

SHORT_DROP = 20


def told(client, caption, seen):
    """The message titled caption past index seen, or None."""
    found = [r for r in client.prompts()[seen:] if r[1] == caption]
    return found[0] if found else None


def server_log(artifacts):
    return harness.read_text(os.path.join(artifacts, "gridmoor-server.log")) or ""


def drag(client, board, move):
    client.drag(*board.centre(move[:2]), *board.centre(move[2:4]))
    network.away(client, board)


def nobody_told(clients, artifacts):
    for client in clients:
        asked = [r for r in client.prompts() if r[1] in ("Network", "Disconnected")]
        check(not asked, f"{client.session} was told nothing: {asked}")
        check(not client.windows("^Opponent Disconnected$"), f"{client.session} shows no departure")
    check("logout" not in server_log(artifacts), "the server kept both players: " + server_log(artifacts))


def steps(net, host, guest, a, b, artifacts):
    match = network.Match(host, guest)
    match.begin(address=net.addresses["host"])
    white, black = game.reach_game(a, b)
    for client in (a, b):
        online.wait_log(client, r"ChPacket chpktResume", 20, client.user + "'s game to resume")
    requests.start_position(white, black)
    boards = game.boards(white, black)
    empty = {client: boards[client].empty(client.look(), client.artifacts) for client in (white, black)}
    member = {host: "host", guest: "guest", a: "anna", b: "bruno"}

    # 20 s of silence around the joiner and Black; the other side of each game moves meanwhile.
    net.silence(member[guest], member[black])
    dropped = time.monotonic()
    match.drag(0)
    drag(white, boards[white], "e2e4")
    check(time.monotonic() - dropped < SHORT_DROP, "the moves were made while the network was silent")
    time.sleep(SHORT_DROP - (time.monotonic() - dropped))
    net.lift(member[guest], member[black])
    match.arrived(0)
    network.shows(black, boards[black], empty[black], ["e2e4"], "black-after-drop")
    # Both games go on, both ways, every move once.
    match.play(1)
    drag(black, boards[black], "e7e5")
    network.shows(white, boards[white], empty[white], ["e2e4", "e7e5"], "white-after-drop")
    for client in (white, black):
        check(game.count(client, r"ChPacket chpktMove") == 1, client.user + " got one move: " +
              online.session_log(client))
    nobody_told((host, guest, a, b), artifacts)

    # Silence for good around the host and White, who move into it.
    seen = {client: len(client.prompts()) for client in (host, guest, white)}
    net.silence(member[host], member[white])
    dropped = time.monotonic()
    match.drag(2)
    drag(white, boards[white], "g1f3")

    def white_ended():
        return re.search(r"logout " + re.escape(net.addresses[member[white]]) + r":\d+ .*", server_log(artifacts))
    waited = {
        "the host told": lambda: told(host, "Network", seen[host]),
        "the joiner told": lambda: told(guest, "Network", seen[guest]),
        "White told": lambda: told(white, "Disconnected", seen[white]),
        "Black told": lambda: black.windows("^Opponent Disconnected$"),
        "the server to end White": white_ended,
    }
    when = {}

    def all_told():
        for what, done in waited.items():
            if what not in when and done():
                when[what] = time.monotonic() - dropped
        return len(when) == len(waited)
    try:
        # Only a bound on a hang: the system ends such a connection well within two minutes.
        wait_until(all_told, 100, "both sides of both games to be told")
    finally:
        print("told after (s):", {what: round(seconds) for what, seconds in when.items()}, flush=True)
    for client in (host, guest):
        check(told(client, "Network", seen[client])[2].startswith("Opponent has disconnected!"),
              f"{client.session} is told as on a closed connection: {client.prompts()[seen[client]:]}")
        client.answer("Network")
    record = told(white, "Disconnected", seen[white])
    check(record[2].startswith("You have been disconnected from the Gridmoor server."), f"White is told: {record}")
    white.answer("Disconnected")
    ended = white_ended().group(0)
    check(ended.endswith("Connection timed out"), "the server ended White for want of answers: " + ended)
    online.wait_log(black, r"pktConnectionBroken", 20, "Black to hear the link is broken")
    requests.popup(black, "Gridmoor Options")
    game.kept_unfinished(black)


def start(build, net, kept):
    check(harness.Oracle.available(), "chess.js is installed in build/oracle")
    # No marks on the board: its pictures tell only where pieces stand.
    plain = [("ShowLegalMoves", "no"), ("ShowLastMove", "no")]
    clients = []
    for user in ("host", "guest"):
        clients.append(harness.Client(build, "remote-silence-" + user, user=user, window=(40, 40, 900, 700),
                                      defaults=plain))
        kept.append(clients[-1])
    for user, location in (("anna", '"Chile"'), ("bruno", '"Peru"')):
        client = harness.Client(build, "remote-silence-" + user, debug=True, user=user,
                                defaults=plain + [("location", location), ("storeopponents", "no")])
        client.user = user
        clients.append(client)
        kept.append(client)
    for client, user in zip(clients, ("host", "guest", "anna", "bruno")):
        client.command = net.prefix(user) + client.command
    port = network.free_port()
    for client in clients[2:]:
        online.point_at_server(client, port, net.addresses["server"])
    artifacts = clients[0].artifacts
    kept.append(online.start_server(build, port, artifacts, address=net.addresses["server"],
                                    prefix=net.prefix("server")))
    steps(net, *clients, artifacts)


if __name__ == "__main__":
    sys.exit(namespaces.run("remote-silence", ["host", "guest", "anna", "bruno", "server"], start))
