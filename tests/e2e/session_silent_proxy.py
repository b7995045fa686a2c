#!/usr/bin/env python3
"""Downloads through a proxy that never answers, then through a real one
(squid) that asks for a login and alone reaches an "outside" web server,
the client in a network namespace behind a router. Silent (also the name
server): Update now, redirected by an "inside" server named in no_proxy to
an address through http_proxy, tells that the proxy did not answer; Check
now, through https_proxy named by a name, tells within the connect time
that the proxy's name could not be looked up; the dialog answers keys meanwhile,
the check day and "live content" stay. Squid: each address goes where curl
goes with the same environment (an address whose end stands in no_proxy,
a redirect from the inside to the outside), a wrong password is told as
the proxy's, a host no_proxy covers by its network as the host's, a stall
after a redirect over the same connection as the host's, and an error
status as come through the proxy."""

import os
import subprocess
import sys
import time

import harness
import namespaces
import session_live_content as live
from harness import check, wait_until

PROXY_PORT = 3128
PROXY_NAME = "proxy.example"
# Only a bound on a hang: the fetch's 15-s connect time ends a silent lookup well within it.
TOLD_WITHIN = 25
OLD_DAY = "2460000"
# The proxy's login, and its line in the proxy's password file (MD5 crypt).
LOGIN = "tester:pawns-ahead"
PASSWORDS = "tester:$1$rookwell$8XWHQ896hg9ej7q4EafN21\n"
SQUID = """http_port {address}:{port}
visible_hostname rookwell-test
pid_filename none
pinger_enable off
cache deny all
cache_log /dev/null
access_log none
shutdown_lifetime 0 seconds
auth_param basic program /usr/lib/squid/basic_ncsa_auth {passwords}
acl login proxy_auth REQUIRED
http_access allow login
http_access deny all
"""
CHECKED = "Check for updates"
DOWNLOADED = "Download File"


def updates_page(c):
    """Options, Preferences, its Updates page (back past the Performance
    page: the Board page would bring the frame over the dialog), the focus
    on its first box; the dialog."""
    c.menu("o", "p")
    dialog = c.wait_dialog("^Preferences$", 15)
    first = c.look()
    c.key("ctrl+Prior", "ctrl+Prior", window=dialog)
    area = c.geometry(dialog)
    wait_until(lambda: c.look().mean_difference(first, *area) > 5, 15, "the Updates page", step=0.2)
    return dialog


def check_now(c, dialog):
    c.key("Tab", "space", window=dialog)


def update_now(c, dialog):
    c.key("alt+u", window=dialog)


def told(c, caption, seen, timeout=40):
    index, record = c.wait_prompt(caption=caption, after=seen, timeout=timeout)
    c.answer(caption, "Escape")
    return record[2]


def update_file(c):
    return harness.read_text(os.path.join(c.folder, "cfg", "update.cfg"))


def live_content(c):
    folder = os.path.join(c.folder, "live content")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def leave(c, dialog):
    """OK (Escape is no key of this dialog's), then Game, Exit."""
    c.key("alt+o", window=dialog)
    c.wait_gone(dialog)
    c.menu("g", "x")
    check(c.wait_exit() == 0, "the client ends cleanly")


def through_silent_proxy(c, proxy):
    c.start()
    dialog = updates_page(c)
    area = c.geometry(dialog)
    seen = len(c.prompts())
    pressed = time.monotonic()
    check_now(c, dialog)
    # The dialog turns its pages while the check waits on the name server
    # (Tab first: the pressed button, disabled, left no control the keyboard).
    updates = c.look()
    c.key("Tab", "ctrl+Next", window=dialog)

    def turned_or_told():
        if len(c.prompts()) > seen:
            return "told"
        return "turned" if c.look().mean_difference(updates, *area) > 5 else None
    answer = wait_until(turned_or_told, 20, "the next page or a message")
    check(answer == "turned", f"the dialog turns its page while the check waits: {c.prompts()[seen:]}")
    c.key("ctrl+Prior", window=dialog)
    text = told(c, CHECKED, seen)
    took = time.monotonic() - pressed
    print(f"the silent name server told after {took:.1f} s", flush=True)
    check(text == f'Unable to download version file.\n\nThe proxy\'s name "{PROXY_NAME}" could not be looked up: '
          "the name server did not answer.", f"the failed check names the proxy's name: {text!r}")
    check(took < TOLD_WITHIN, f"the failed check is told within {TOLD_WITHIN} s: {took:.1f} s")
    check(update_file(c) == OLD, f"the failed check leaves the check day: {update_file(c)!r}")

    seen = len(c.prompts())
    update_now(c, dialog)
    text = told(c, DOWNLOADED, seen)
    check(text == f"Could not connect.\n\nThe proxy {proxy}:{PROXY_PORT} did not answer.",
          f"the failed download names the proxy: {text!r}")
    check(live_content(c) == [], f"nothing is written below live content: {live_content(c)}")
    leave(c, dialog)


OLD = f'date = "{OLD_DAY}"\nchecked = "long ago"\n'


def serve(c, net, kept):
    """The web servers of the inside and the outside: the router refuses
    the player's connections to the outside and the proxy's to the inside."""
    net.refuse("player", "outside")
    net.refuse("proxy", "inside")
    fixture = os.path.join(harness.SOURCE, "client/core/tests/support/http_fixture.py")
    for member in ("inside", "outside"):
        kept.append(harness.started([*net.prefix(member), sys.executable, fixture, net.addresses[member], "80"],
                                    os.path.join(c.artifacts, member + ".log"), "80\n", f"the {member} web server"))


def squid(c, net, kept):
    """The proxy answers, asking for a login."""
    net.lift("proxy")
    # Squid reads its password file as the account it runs as.
    folder = os.path.join(c.base, "squid")
    os.makedirs(folder)
    os.chmod(c.base, 0o711)
    os.chmod(folder, 0o755)
    passwords = os.path.join(folder, "passwords")
    with open(passwords, "w") as f:
        f.write(PASSWORDS)
    with open(os.path.join(folder, "squid.conf"), "w") as f:
        f.write(SQUID.format(address=net.addresses["proxy"], port=PROXY_PORT, passwords=passwords))
    command = ["squid", "-N", "-d", "1", "-f", os.path.join(folder, "squid.conf")]
    kept.append(harness.started([*net.prefix("proxy"), *command], os.path.join(c.artifacts, "squid.log"),
                                "Accepting HTTP Socket connections", "squid"))


def like_curl(c, net, variables, version, content, told_and_curl):
    """Check now fetches version and Update now content, with the proxy
    variables given: each tells the text told_and_curl gives, and curl, run
    with the same variables, ends with the exit status it gives."""
    c.env.update(variables)
    live.set_addresses(c, content, version)
    c.start()
    dialog = updates_page(c)
    for (press, caption, url), (expected, status) in zip(((check_now, CHECKED, version),
                                                          (update_now, DOWNLOADED, content)), told_and_curl):
        seen = len(c.prompts())
        press(c, dialog)
        text = told(c, caption, seen)
        check(text == expected, f"{url} with {variables} is told as {expected!r}: {text!r}")
        ended = subprocess.run([*net.prefix("player"), "curl", "-sfL", "--speed-time", "20", "-o", "/dev/null", url],
                               env=c.env).returncode
        check(ended == status, f"curl ends with {status} for {url} with {variables}: {ended}")
    leave(c, dialog)


def across_no_proxy(c, net, kept):
    squid(c, net, kept)
    inside, outside, proxy = (net.addresses[member] for member in ("inside", "outside", "proxy"))
    version = f"http://{outside}/version?major=1&minor=24"
    c.env.pop("https_proxy")
    # The outside's address ends in "4.2", which is no name's end.
    like_curl(c, net, {"http_proxy": f"http://{LOGIN}@{proxy}:{PROXY_PORT}",
                       "no_proxy": f"{inside},{outside.split('.', 2)[2]}"},
              version, f"http://{inside}/redirect?to=http://{outside}/live.cfg",
              (("You are running the latest version.", 0), ("Download successful!", 0)))
    like_curl(c, net, {"http_proxy": f"http://tester:wrong@{proxy}:{PROXY_PORT}",
                       "no_proxy": inside.rsplit(".", 1)[0] + ".0/24"},
              version, f"http://{inside}:81/live.cfg",
              ((f"Unable to download version file.\n\nThe proxy {proxy}:{PROXY_PORT} did not accept the user name "
                "and password.", 22), (f"Could not connect.\n\nThe host {inside} refused the connection.", 7)))
    # The connection to the proxy is reused after the redirect, and the 503
    # for the inside, which the proxy cannot reach, is the proxy's own.
    like_curl(c, net, {"http_proxy": f"http://{LOGIN}@{proxy}:{PROXY_PORT}", "no_proxy": ""},
              f"http://{outside}/redirect?to=/slow", f"http://{inside}/live.cfg",
              ((f"Unable to download version file.\n\nThe host {outside} stopped sending.", 28),
               (f"Could not connect.\n\nThe error 503 for the host {inside} came through the proxy "
                f"{proxy}:{PROXY_PORT}.", 22)))


def start(build, net, kept):
    c = harness.Client(build, "silent-proxy", user="tester")
    kept.append(c)
    serve(c, net, kept)
    net.silence("proxy")
    proxy, inside = net.addresses["proxy"], net.addresses["inside"]
    # Nothing gets past the proxy: club.example needs no server.
    live.set_addresses(c, f"http://{inside}/redirect?to=http://club.example/live.cfg",
                       "https://club.example/version.cfg")
    with open(os.path.join(c.folder, "cfg", "update.cfg"), "w") as f:
        f.write(OLD)
    # Each question to the name server waits longer than the connect time.
    net.name_server("player", proxy, "timeout:30 attempts:1")
    c.command = net.prefix("player") + c.command
    for name in ("no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"):
        c.env.pop(name, None)
    c.env.update(http_proxy=f"http://{proxy}:{PROXY_PORT}", https_proxy=f"http://{PROXY_NAME}:{PROXY_PORT}",
                 no_proxy=inside)
    through_silent_proxy(c, proxy)
    across_no_proxy(c, net, kept)


if __name__ == "__main__":
    sys.exit(namespaces.run("silent-proxy", ["player", "proxy", "inside", "outside"], start))
