#!/usr/bin/env python3
"""The version check and the live content fetched through a proxy that
never answers, as a proxy setting left from another network leaves them:
the client runs in a network namespace whose router drops every packet to
the proxy's address, which is also its name server's. Preferences,
Updates: Update now, through http_proxy named by its address, tells that
the proxy did not answer; Check now, through https_proxy named by a name
the silent name server is asked for (each question waiting 30 s), tells
that the name could not be looked up, within the connect time. The dialog
answers keys meanwhile, the failed check leaves the check day as it was,
and nothing is written below "live content"."""

import os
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
    check(text == f'Unable to download version file.\n\nThe name "{PROXY_NAME}" could not be looked up: '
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


def start(build, net, kept):
    c = harness.Client(build, "silent-proxy", user="tester")
    kept.append(c)
    net.silence("proxy")
    proxy = net.addresses["proxy"]
    # Nothing gets past the proxy: the addresses need no server.
    live.set_addresses(c, "http://club.example/live.cfg", "https://club.example/version.cfg")
    with open(os.path.join(c.folder, "cfg", "update.cfg"), "w") as f:
        f.write(OLD)
    # Each question to the name server waits longer than the connect time.
    net.name_server("player", proxy, "timeout:30 attempts:1")
    c.command = net.prefix("player") + c.command
    for name in ("no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"):
        c.env.pop(name, None)
    c.env.update(http_proxy=f"http://{proxy}:{PROXY_PORT}", https_proxy=f"http://{PROXY_NAME}:{PROXY_PORT}")
    through_silent_proxy(c, proxy)


if __name__ == "__main__":
    sys.exit(namespaces.run("silent-proxy", ["player", "proxy"], start))
