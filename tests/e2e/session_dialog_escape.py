#!/usr/bin/env python3
"""Escape answers every dialog of the client as its Cancel button does, or
its close box where it has none, and closes the title picture: each dialog
is opened by the keys of its menu and goes on Escape alone. A change in Preferences left with Escape is
not kept; the online search, logged in at the stand-in server, asks about
new players first, as its Cancel does."""

import sys

import harness
import session_online_search as online
from harness import check

# Opened from the frame's menus: the keys, then the dialog's title.
MENU_DIALOGS = (
    (("o", "r"), r"Rookwell - User Profile \(.*\)"),
    (("g", "c"), "New AI Game"),
    (("g", "e"), "Email Game"),
    (("g", "n", "j"), "Join a Network Game"),
    (("g", "n", "h"), "Start Network Game"),
    (("o", "g"), "Gridmoor Preferences"),
    # Two items share the letter: it selects, Return opens.
    (("o", "o", "Return"), "Your Opponents"),
    (("h", "a"), "About Rookwell"),
)


def escape(c, dialog):
    c.key("Escape", window=dialog)
    c.wait_gone(dialog)


def preferences_left_with_escape(c, user):
    """Say 'check' ticked, Select A Voice opened and left, Preferences left: each by
    Escape. Opened again, the box is as it was: the same key ticks it, and OK keeps that."""
    check(c.settings(user).get("preferences.voices.saycheck") in (None, "no"), "Say 'check' starts off")
    c.menu("o", "p")
    dialog = c.wait_dialog("^Preferences$")
    c.key("alt+s", "alt+a", window=dialog)
    escape(c, c.wait_dialog("^Select A Voice$", besides=(c.frame, dialog)))
    escape(c, dialog)
    c.menu("o", "p")
    dialog = c.wait_dialog("^Preferences$")
    c.key("alt+s", "alt+o", window=dialog)
    c.wait_gone(dialog)
    harness.wait_until(lambda: c.settings(user).get("preferences.voices.saycheck") == "yes", 10,
                       "Say 'check' kept by OK, once")


def search_left_with_escape(c):
    c.menu("g", "p")
    search = c.wait_dialog("^Find An Opponent Online$", 20)
    online.wait_log(c, r"pktLoggedInOK", 20, "the search to log in")
    c.key("Escape", window=search)
    escape(c, c.wait_dialog("^New Player Alert$", besides=(c.frame, search)))
    c.wait_gone(search)


def steps(c):
    port = online.free_port()
    online.point_at_server(c, port)
    server = online.start_server(c.build, port, c.artifacts)
    try:
        # A new user's start: Escape ends the introduction as its OK does,
        # and the title picture, whose keyboard then goes to the frame: its
        # menus answer keys sent to no window in particular.
        c.start(intro_key="Escape", close_splash=False)
        splash = c.splash(timeout=20)
        harness.wait_until(lambda: c.focused() == splash, 10, "the focus on the title picture")
        c.move(0, 0)
        escape(c, splash)
        for n, (keys, title) in enumerate(MENU_DIALOGS):
            if n == 0:
                c.xdotool("key", "--clearmodifiers", "alt+" + keys[0], *keys[1:])
            else:
                c.menu(*keys)
            escape(c, c.wait_dialog("^" + title + "$"))
        preferences_left_with_escape(c, "tester")
        search_left_with_escape(c)
        c.menu("g", "x")
        check(c.wait_exit() == 0, "the client ends cleanly")
    finally:
        online.close_all((), server)


if __name__ == "__main__":
    sys.exit(harness.run("dialog-escape", steps, user="tester", debug=True))
