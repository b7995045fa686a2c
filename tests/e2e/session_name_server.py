#!/usr/bin/env python3
"""Host names looked up through a name server that is silent or slow, as a
broken or far one is: the client's name server is one of the session's
own, in a network namespace behind a router that may drop everything to it.
Silent, Join a Network Game by host name keeps the window answering keys,
tells the cause within the attempt's deadline, and after Cancel closes at
once and tells nothing later; Play Online tells that it cannot find the
server, with the cause; SIGTERM ends the client at once, as ever. Slow (it
answers after three seconds), the online session logs in, and a join by
host name begins a game against a real hosting client; a name known by
an IPv6 address alone, and one typed with a port, are told as such. The
name server never answers a reverse question, and the client asks none:
the window's thread would wait on it."""

import os
import re
import signal
import socket
import struct
import sys
import time

import harness
import namespaces
import network
from harness import check, wait_until
import session_online_requests as requests
import session_online_search as online

HOST_NAME = "board.example"
SERVER_NAME = "gridmoor.example"
# Known by an IPv6 address alone.
SIX_NAME, SIX_ADDRESS = "six.example", "fd00::5"
WITH_PORT = HOST_NAME + ":2000"
LATE = 3
# Only a bound on a hang: the attempt's deadline ends a silent lookup well within it.
TOLD_WITHIN = 25
JOIN = "Join network game"
# After this resolv.conf's options the name server is asked three times before the lookup gives up.
THREE_TRIES = "timeout:5 attempts:3"


def start_name_server(net, artifacts):
    return harness.started([*net.prefix("dns"), sys.executable, os.path.join(harness.HERE, "name_server.py"),
                            net.addresses["dns"], "53", str(LATE), f"{HOST_NAME}={net.addresses['host']}",
                            f"{SERVER_NAME}={net.addresses['server']}", f"{SIX_NAME}={SIX_ADDRESS}"],
                           os.path.join(artifacts, "name-server.log"), "listening", "the name server to listen")


def answered(server, name):
    return len(re.findall(r"(?m)^answered " + re.escape(name) + " ", harness.read_text(server.log_path) or ""))


def asking(client, net):
    """Whether the client waits on the name server: a socket in its namespace is connected to its port 53."""
    wanted = "%08X:0035" % struct.unpack("<I", socket.inet_aton(net.addresses["dns"]))[0]
    try:
        with open(f"/proc/{client.process.pid}/net/udp") as f:
            return any(line.split()[2] == wanted for line in f.readlines()[1:])
    except OSError:
        return False


def changed_box(before, after, area):
    """The smallest box (x, y, width, height) within area holding every pixel that differs, or None."""
    x, y, width, height = area
    rows, left, right = [], None, None
    for row in range(y, y + height):
        start, end = (row * before.width + x) * 3, (row * before.width + x + width) * 3
        a, b = before.pixels[start:end], after.pixels[start:end]
        if a == b:
            continue
        columns = [i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
        rows.append(row)
        left = columns[0] if left is None else min(left, columns[0])
        right = columns[-1] if right is None else max(right, columns[-1])
    return (x + left, rows[0], right - left + 1, rows[-1] - rows[0] + 1) if rows else None


def differing(before, after, box):
    x, y, width, height = box
    count = 0
    for row in range(y, y + height):
        start = (row * before.width + x) * 3
        a, b = before.pixels[start:start + width * 3], after.pixels[start:start + width * 3]
        count += sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3))
    return count


def join_dialog(client):
    """The Join dialog with the host's name typed into its address field; the dialog and the field's box."""
    dialog = network.open_network_dialog(client, "j", "Join a Network Game")
    client.wait_still(dialog)
    empty = client.look()
    client.type(HOST_NAME, window=dialog)
    # The caret's blink alone changes a box a few pixels wide.
    box = wait_until(lambda: (lambda b: b if b and b[2] > 40 else None)(
        changed_box(empty, client.look(), client.geometry(dialog))), 10, "the typed name in the address field")
    return dialog, box


def nothing_told(client, seen, what):
    check(len(client.prompts()) == seen, f"{what}: nothing is told: {client.prompts()[seen:]}")


def join_told(player, net):
    """A join through the silent name server; the dialog, once the failure is told."""
    dialog, box = join_dialog(player)
    seen = len(player.prompts())
    pressed = time.monotonic()
    player.key("alt+j", window=dialog)
    wait_until(lambda: asking(player, net), 10, "the lookup to ask the name server")
    before = player.look()
    player.click(box[0] + box[2] - 2, box[1] + box[3] // 2)
    player.type("xyz", window=dialog)

    def shown_or_told():
        if len(player.prompts()) > seen:
            return "told"
        return "shown" if differing(before, player.look(), box) > 60 else None
    answer = wait_until(shown_or_told, TOLD_WITHIN, "the typed keys or a message")
    check(answer == "shown" and asking(player, net) and dialog in player.windows(),
          f"the address field takes keys while the name is looked up: {answer}, {player.prompts()[seen:]}")
    _, record = player.wait_prompt(caption=JOIN, after=seen, timeout=TOLD_WITHIN)
    took = time.monotonic() - pressed
    print(f"join: the silent name server told after {took:.1f} s", flush=True)
    check(took < TOLD_WITHIN, f"the failed join is told within {TOLD_WITHIN} s: {took:.1f} s")
    check(record[2] == f'Could not contact the server\n\nThe name "{HOST_NAME}" could not be looked up: '
          "the name server did not answer.", f"the failed join names its cause: {record}")
    player.answer(JOIN)
    return dialog


def join_unusable(player, typed, cause):
    """An address the client cannot use is told as what it is, not as unknown."""
    dialog = network.open_network_dialog(player, "j", "Join a Network Game")
    seen = len(player.prompts())
    player.type(typed, window=dialog)
    player.key("alt+j", window=dialog)
    _, record = player.wait_prompt(caption=JOIN, after=seen, timeout=TOLD_WITHIN)
    check(record[2] == "Could not contact the server\n\n" + cause, f"the join tells why {typed} is no use: {record}")
    player.answer(JOIN)
    player.key("alt+c", window=dialog)
    player.wait_gone(dialog)


def join_cancelled(player, net, dialog):
    """Cancel during a lookup: the dialog goes at once, and what the lookup
    comes to later is told to nobody."""
    seen = len(player.prompts())
    player.key("alt+j", window=dialog)
    wait_until(lambda: asking(player, net), 10, "the second lookup to ask the name server")
    player.key("alt+c", window=dialog)
    player.wait_gone(dialog)
    check(asking(player, net), "the dialog closed while its lookup still waited")
    nothing_told(player, seen, "Cancel")
    wait_until(lambda: not asking(player, net), 30, "the given-up lookup to end")
    # Whatever was still to come reaches the window before the next dialog opens.
    again = network.open_network_dialog(player, "j", "Join a Network Game")
    player.key("alt+c", window=again)
    player.wait_gone(again)
    nothing_told(player, seen, "the lookup given up")


def online_slow(player, dns):
    mark = online.mark(player)
    player.menu("g", "p")
    dialog = online.search_dialog(player)
    online.wait_log(player, r"pktLoggedInOK", 20, "the player to log in through a slow name server", after=mark)
    check(answered(dns, SERVER_NAME), "the server's name was looked up")
    # Leaving while logged in asks whether to be told of new players; no, and the session ends.
    player.key("alt+c", window=dialog)
    alert = player.take_keyboard(requests.popup(player, "New Player Alert"))
    player.key("Return", window=alert)
    player.wait_gone(alert)
    player.wait_gone(dialog, 15)


# The session log tells why the server could not be reached, then that it is disconnected.
ONLINE_FAILED = r"(?m)^Disconnected$"


def online_silent(player, net):
    # Three tries of five seconds: the lookup outlasts glibc's two.
    net.name_server("player", net.addresses["dns"], THREE_TRIES)
    mark, dropped = online.mark(player), net.dropped("dns")
    pressed = time.monotonic()
    player.menu("g", "p")
    dialog = online.search_dialog(player)
    online.log_takes_keys(player, dialog)
    check(asking(player, net) and not re.search(ONLINE_FAILED, online.session_log(player)[mark:]),
          "the log window takes keys while the server's name is looked up")
    online.wait_log(player, ONLINE_FAILED, TOLD_WITHIN, "the search to say it cannot find the server", after=mark)
    took = time.monotonic() - pressed
    print(f"online: the silent name server told after {took:.1f} s", flush=True)
    check(took < TOLD_WITHIN, f"the failed login is told within {TOLD_WITHIN} s: {took:.1f} s")
    cause = f'The name "{SERVER_NAME}" could not be looked up: the name server did not answer.'
    check(cause in online.session_log(player)[mark:], "the search names the cause: " +
          online.session_log(player)[mark:])
    check(net.dropped("dns") - dropped == 3, "the name server was asked three times: the options hold")
    player.key("alt+c", window=dialog)
    player.wait_gone(dialog, 15)


def terminated_while_looking_up(player, net):
    settings = os.path.join(player.data, "users", "player", "user.cfg")
    dropped = net.dropped("dns")
    player.menu("g", "p")
    wait_until(lambda: asking(player, net), 20, "the lookup of the server's name")
    written = os.path.getmtime(settings)
    player.process.send_signal(signal.SIGTERM)
    status = player.wait_exit(15)
    tries = net.dropped("dns") - dropped
    print(f"SIGTERM: the client ended after {tries} of 3 questions to the name server", flush=True)
    check(status == 0, f"SIGTERM ends the client with status 0, got {status}")
    check(tries < 3, "SIGTERM ends the client before its lookup gives up")
    check(os.path.getmtime(settings) > written, "the settings are written on the way out")


def steps(net, dns, player, host):
    net.silence("dns")
    player.start()
    join_cancelled(player, net, join_told(player, net))
    net.lift("dns")
    join_unusable(player, SIX_NAME,
                  f'The name "{SIX_NAME}" has IPv6 addresses only, and connections are made over IPv4 only.')
    # Typed with a port: games use the port of the program settings.
    join_unusable(player, WITH_PORT, f'The address "{WITH_PORT}" has a port, and connections are made to port '
                  "28762 only.")
    online_slow(player, dns)
    net.silence("dns")
    online_silent(player, net)
    terminated_while_looking_up(player, net)
    net.lift("dns")

    # A slow name server: the join finds the host, and the game begins.
    match = network.Match(host, player)
    match.begin(address=HOST_NAME)
    check(answered(dns, HOST_NAME), "the host's name was looked up")
    match.play(0)
    reverse = re.findall(r"(?m)^unanswered .*", harness.read_text(dns.log_path) or "")
    check(not reverse, f"the client asks no address's name: {reverse}")


def start(build, net, kept):
    check(harness.Oracle.available(), "chess.js is installed in build/oracle")
    plain = [("ShowLegalMoves", "no"), ("ShowLastMove", "no")]
    player = harness.Client(build, "name-server-player", debug=True, user="player", window=(40, 40, 900, 700),
                            defaults=plain + [("location", '"Chile"')])
    kept.append(player)
    host = harness.Client(build, "name-server-host", user="host", window=(40, 40, 900, 700), defaults=plain)
    kept.append(host)
    for client, member in ((player, "player"), (host, "host")):
        client.command = net.prefix(member) + client.command
        client.user = member
    net.name_server("player", net.addresses["dns"])
    dns = start_name_server(net, player.artifacts)
    kept.append(dns)
    port = network.free_port()
    online.point_at_server(player, port, SERVER_NAME)
    kept.append(online.start_server(build, port, player.artifacts, address=net.addresses["server"],
                                    prefix=net.prefix("server")))
    steps(net, dns, player, host)


if __name__ == "__main__":
    sys.exit(namespaces.run("name-server", ["player", "host", "dns", "server"], start))
