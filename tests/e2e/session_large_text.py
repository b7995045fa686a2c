#!/usr/bin/env python3
"""A desktop that draws text at twice its size (GDK_DPI_SCALE=2, as a font
DPI of 192 does) on a 1366x768 screen, read off the screen: in a frame the
user left 620 pixels wide, the start page's status bar shows its whole
message, the text typed into Join a Network Game's address stands whole
inside its field, and the clock's face, whose picture keeps its pixels,
holds each side's name and time whole, the two times apart; at a start
with no size saved, the end of a game mated by the user stands whole in
the status bar."""

import os
import re
import sys

import engine_packages as packages
import game
import harness
from harness import check, dark_text, ink, runs, wait_until, words

USER = "tester"
MESSAGE_WORDS = 7  # "How about a nice game of chess?"
BOX_DARK = (43, 47, 54)
BOX_LIGHT = (230, 225, 211)


def light_text(r, g, b):
    return min(r, g, b) > 140 and max(r, g, b) - min(r, g, b) < 40


def black_text(r, g, b):
    """Black's time, apart from the picture's grey line on the box's edge."""
    return max(r, g, b) < 110


def status_message(c):
    """The words of the status bar's text: the lowest line of text in the
    frame, left of the size grip."""
    fx, fy, fw, fh = c.geometry(c.frame)
    points = ink(c.look(), fx, fy + fh // 2, fw - 60, fh // 2, dark_text)
    lines = runs([y for _, y in points])
    return words([p for p in points if lines and lines[-1][0] <= p[1] <= lines[-1][1]])


def field_holds_its_text(c, dialog):
    """The focused field's frame (the theme's blue) holds the typed text with
    room above and below, as tall as the label beside it and more (the "p"
    goes below the line)."""
    picture = c.look()
    x, y, width, height = c.geometry(dialog)
    frame = ink(picture, x, y, width, height, lambda r, g, b: abs(r - 53) < 30 and abs(g - 132) < 30 and b > 180)
    check(frame, "the focused field's frame is drawn")
    left, right = min(p[0] for p in frame), max(p[0] for p in frame)
    top, bottom = min(p[1] for p in frame), max(p[1] for p in frame)
    text = runs([py for _, py in ink(picture, left + 2, top + 2, right - left - 3, bottom - top - 3, dark_text)])
    middle = (top + bottom) // 2
    lines = runs([py for _, py in ink(picture, x, top - (bottom - top), left - x, 3 * (bottom - top), dark_text)])
    label = [line for line in lines if line[0] <= middle <= line[1]]
    check(len(text) == 1 and len(label) == 1, f"one line in the field {text} and its label beside it {lines}")
    (first, last), (label_first, label_last) = text[0], label[0]
    check(first > top + 2 and last < bottom - 2,
          f"the text (rows {first}-{last}) stands inside the field (rows {top}-{bottom})")
    check(last - first >= label_last - label_first + 2,
          f"the text is {last - first + 1} rows high, its label {label_last - label_first + 1}")


def clock_boxes(picture, area):
    """The face's two boxes on the screen, by the picture's colours: White's
    dark one and Black's light one as (left, top, right, bottom), or None."""
    x, y, width, height = area
    dark = ink(picture, x, y, width, height, lambda *p: p == BOX_DARK)
    if len(dark) < 500:
        return None
    top, bottom = min(p[1] for p in dark), max(p[1] for p in dark)
    light = ink(picture, x, top, width, bottom - top + 1, lambda *p: p == BOX_LIGHT)
    if len(light) < 500:
        return None
    return [(min(p[0] for p in box), top, max(p[0] for p in box), bottom) for box in (dark, light)]


def check_side(picture, name, box, is_text):
    """A box holds its side's name above its time, both inside it; the time
    shows its five characters ("05:00")."""
    left, top, right, bottom = box
    points = ink(picture, left, top, right - left + 1, bottom - top + 1, is_text)
    lines = runs([y for _, y in points])
    check(len(lines) == 2, f"{name}'s box holds its name and its time on lines of their own: rows {lines}")
    time = [p for p in points if lines[1][0] <= p[1] <= lines[1][1]]
    columns = runs([px for px, _ in time])
    check(len(columns) == 5, f"{name}'s time shows five characters: columns {columns}")
    check(columns[0][0] > left + 1 and columns[-1][1] < right - 1 and lines[1][1] < bottom - 1,
          f"{name}'s time (columns {columns[0][0]}-{columns[-1][1]}, rows {lines[1]}) stands inside its box {box}")


def holds(what, checks, timeout=15):
    """Waits until checks() passes, the screen still drawing only delaying it;
    on a timeout, its last failure."""
    last = [None]

    def passed():
        try:
            checks()
            return True
        except harness.Failure as failure:
            last[0] = failure
            return False
    try:
        wait_until(passed, timeout, what, step=0.2)
    except harness.Failure:
        raise last[0] or harness.Failure("timed out waiting for " + what)


def steps(c):
    c.start()

    def whole_message():
        message = status_message(c)
        check(len(message) == MESSAGE_WORDS and message[-1][1] - message[-1][0] > message[0][1] - message[0][0],
              f"the status bar shows its message's {MESSAGE_WORDS} words, \"chess?\" wider than \"How\": {message}")
    holds("the status bar's message", whole_message)

    c.menu("g", "n", "j")
    dialog = c.wait_dialog("^Join a Network Game$", 15)
    c.type("a.example", window=dialog)
    holds("the typed address", lambda: field_holds_its_text(c, dialog))
    c.screenshot("join", dialog)
    c.key("alt+c", window=dialog)
    c.wait_gone(dialog)

    game.new_computer_game(c)
    fx, fy, fw, fh = c.geometry(c.frame)

    def clock_whole():
        picture = c.look()
        boxes = clock_boxes(picture, (fx, fy, fw, fh // 3))
        check(boxes, "the clock is on the screen")
        white, black = boxes
        check(white[2] < black[0], f"White's box {white} is left of Black's {black}")
        check_side(picture, "White", white, light_text)
        check_side(picture, "Black", black, black_text)
    holds("the clock", clock_whole, 20)
    c.keep(c.look(), "clock")
    game.exit_without_saving(c)

    # No size saved: the end of a game mated there is read whole, beside the
    # state and the move ("White Mate", "Qh5#"), its "White" as wide as
    # theirs and ending far short of them.
    c._edit(os.path.join(c.folder, "users", USER, "user.cfg"), lambda t: re.sub(r"\twindow=\s*\{[^}]*\}\n", "", t))
    c.start(packages.saved_game(c, "mate", "Gnu Chess 5", local="white",
                                played=[("e4", 1000), ("f6", 1000), ("d4", 1000), ("g5", 1000)]))
    game.drag(c, game.the_board(c), "d1h5")
    c.wait_window("^Game Over$", 30, besides=(c.frame,))

    def whole_end():
        line = status_message(c)
        check(len(line) == 7 and abs(line[2][1] - line[2][0] - line[4][1] + line[4][0]) <= 1
              and line[4][0] - line[3][1] > 3 * (line[5][0] - line[4][1]),
              f"the status bar reads \"Checkmate \u2014 White wins\" whole beside \"White Mate Qh5#\": {line}")
    holds("the game's end in the status bar", whole_end)


if __name__ == "__main__":
    sys.exit(harness.run("large-text", steps, user=USER, screen=(1366, 768), window=(40, 40, 620, 520),
                         environment={"GDK_DPI_SCALE": "2"}))
