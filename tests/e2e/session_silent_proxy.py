#!/usr/bin/env python3
"""The version check and the live content fetched through a proxy that
never answers, as a proxy setting left from another network leaves them:
the client runs in a network namespace with http_proxy and https_proxy
naming an address whose every packet the router drops, and the program
settings point at a web server of the session's own in another namespace.
Preferences, Updates: Check now and Update now each tell that they failed,
with the proxy as the cause; the dialog answers keys meanwhile, the failed
check leaves the check day as it was, and nothing is written below "live
content". Started again without the proxy, both succeed."""

import os
import sys

import harness
import namespaces
import session_live_content as live
from harness import check, wait_until

PROXY_PORT = 3128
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
    check_now(c, dialog)
    # The dialog turns its pages while the check waits on the proxy (Tab
    # first: the pressed button, disabled, left no control the keyboard).
    updates = c.look()
    c.key("Tab", "ctrl+Next", window=dialog)

    def turned_or_told():
        if len(c.prompts()) > seen:
            return "told"
        return "turned" if c.look().mean_difference(updates, *area) > 5 else None
    answer = wait_until(turned_or_told, 20, "the next page or a message")
    check(answer == "turned", f"the dialog turns its page while the check waits: {c.prompts()[seen:]}")
    c.key("ctrl+Prior", window=dialog)
    cause = f"\n\nThe proxy {proxy}:{PROXY_PORT} did not answer."
    text = told(c, CHECKED, seen)
    check(text == "Unable to download version file." + cause, f"the failed check names the proxy: {text!r}")
    check(update_file(c) == OLD, f"the failed check leaves the check day: {update_file(c)!r}")

    seen = len(c.prompts())
    update_now(c, dialog)
    text = told(c, DOWNLOADED, seen)
    check(text == "Could not connect." + cause, f"the failed download names the proxy: {text!r}")
    check(live_content(c) == [], f"nothing is written below live content: {live_content(c)}")
    leave(c, dialog)


def without_proxy(c):
    for name in ("http_proxy", "https_proxy"):
        del c.env[name]
    c.start()
    dialog = updates_page(c)
    seen = len(c.prompts())
    check_now(c, dialog)
    text = told(c, CHECKED, seen)
    check("newer version" in text, f"the check finds the newer version: {text!r}")
    day = live.record_day(c)
    check(day and day != OLD_DAY, f"the check records its day: {update_file(c)!r}")

    seen = len(c.prompts())
    update_now(c, dialog)
    text = told(c, DOWNLOADED, seen)
    check(text == "Download successful!", f"the download succeeds: {text!r}")
    news = harness.read_text(os.path.join(c.folder, "live content", "live.cfg")) or ""
    check("club meets" in news, f"the live content is written: {live_content(c)}")
    leave(c, dialog)


OLD = f'date = "{OLD_DAY}"\nchecked = "long ago"\n'


def start(build, net, kept):
    c = harness.Client(build, "silent-proxy", user="tester")
    kept.append(c)
    net.silence("proxy")
    site = os.path.join(c.base, "site")
    os.makedirs(site)
    with open(os.path.join(site, "live.cfg"), "w") as f:
        f.write('News = {\n\t= "The club meets on Friday"\n}\n'
                'Links = {\n\t= {\n\t\ttitle = "Club site"\n\t\turl = "http://club.example/"\n\t}\n}\n')
    with open(os.path.join(site, "version.cfg"), "w") as f:
        f.write('Version = {\n\tMajor = 9\n\tMinor = 0\n}\n')
    server, port, _ = live.serve(site, net.addresses["web"], net.prefix("web"))
    kept.append(server)
    base = f"http://{net.addresses['web']}:{port}"
    live.set_addresses(c, base + "/live.cfg", base + "/version.cfg")
    with open(os.path.join(c.folder, "cfg", "update.cfg"), "w") as f:
        f.write(OLD)
    c.command = net.prefix("player") + c.command
    proxy = net.addresses["proxy"]
    for name in ("no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"):
        c.env.pop(name, None)
    c.env.update(http_proxy=f"http://{proxy}:{PROXY_PORT}", https_proxy=f"http://{proxy}:{PROXY_PORT}")
    through_silent_proxy(c, proxy)
    without_proxy(c)


if __name__ == "__main__":
    sys.exit(namespaces.run("silent-proxy", ["player", "proxy", "web"], start))
