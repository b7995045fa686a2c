#!/usr/bin/env python3
"""A scripted stand-in for a chess engine, for the engine dialogue tests.

Usage: fake_engine.py SCRIPT LOG

Everything read from standard input is appended to LOG, one line each. The
script is run step by step, one step a line:

  say TEXT        write TEXT and a line end
  raw TEXT        write TEXT as it stands (\\n, \\r and \\t are decoded)
  err COUNT       write COUNT bytes of noise lines to standard error
  blob COUNT      write COUNT bytes without a line end
  flood COUNT TEXT  write TEXT as COUNT lines at once
  trickle COUNT TEXT  write TEXT as COUNT lines, one write a line, as an
                  engine that flushes every line it thinks aloud
  trickleto PATH TEXT  the same until the file PATH exists, noting in LOG
                  "lines N" and the monotonic clock every thousand lines
  pace LINES MS   from now on a trickle pauses MS milliseconds after every
                  LINES lines, as an engine that searches between the lines
                  it prints (0 0: no pauses, as at start)
  wait PREFIX     read lines until one starts with PREFIX (end of input: exit)
  sleep MS        pause
  exit CODE       end at once with that code
  cwd             write "cwd " and the working folder
  autopong on|off answer "ping N" with "pong N" while waiting (on at start)
  deaf            ignore the end of input, "quit" and SIGTERM: run until killed
  timed PREFIX    as wait, for an engine that budgets only from the clocks it
                  is told: ends with code 7 unless "time N" and "otim N" (N > 0)
                  came since the last timed step and after the last "level"
  quiton WORD...  from now on, end with code 9 on reading a line that is one
                  of the words
  note TEXT       append "note TEXT" and the monotonic clock's seconds to LOG
                  (after a say, when the client has taken all before it but
                  what the pipe holds)
  hush PREFIX...  say nothing (no pongs either) and keep what is read until a
                  line starts with one of the PREFIXes: an engine slow to
                  start; the steps after it read the kept lines first
  hold PATH       read and write nothing until the file PATH exists
  book KEY MOVE   the move to answer in the position of KEY: the moves since
                  "new", joined by ",", or "-" for none
  play [PATH]     play from the book as an engine does: "new" clears the moves
                  and leaves force mode, "force" enters it, "go" leaves it and
                  answers, a move (bare or after "usermove") is made and,
                  outside force mode, answered, "remove" takes two moves back;
                  a position the book lacks gets no answer. With PATH, the
                  first answer waits until that file exists (slow at its first
                  "go")

After the last step the engine reads on until "quit" or the end of input.
"""
import os
import re
import signal
import sys
import time


MOVE = re.compile(r"[a-h][1-8][a-h][1-8][qrbn]?")


def main():
    script_path, log_path = sys.argv[1], sys.argv[2]
    with open(script_path) as f:
        steps = [line.rstrip("\n") for line in f if line.strip()]
    log = open(log_path, "a", buffering=1)
    out = sys.stdout
    autopong = True
    clocks = set()
    fatal = set()
    kept = []
    book = {}

    def take_line():
        line = sys.stdin.readline()
        if not line:
            return None
        line = line.rstrip("\n")
        log.write(line + "\n")
        return line

    def read_line():
        line = kept.pop(0) if kept else take_line()
        if line is None:
            return None
        if line in fatal:
            os._exit(9)
        word, _, value = line.partition(" ")
        if word in ("time", "otim") and value.isdigit() and int(value) > 0:
            clocks.add(word)
        elif word == "level":
            clocks.clear()
        if autopong and line.startswith("ping "):
            out.write("pong " + line[5:] + "\n")
            out.flush()
        return line

    def hush(prefixes):
        """Keeps lines unanswered up to one starting with one of prefixes; False at the end of input."""
        while True:
            line = take_line()
            if line is None:
                return False
            kept.append(line)
            if line.startswith(tuple(prefixes)):
                return True

    def hold(path):
        while not os.path.exists(path):
            time.sleep(0.01)

    def play(release):
        moves = []
        force = False

        def answer():
            nonlocal release
            if release:
                hold(release)
                release = None
            key = ",".join(moves) or "-"
            if key not in book:
                log.write(f"note no book move after {key}\n")
                return
            moves.append(book[key])
            out.write("move " + book[key] + "\n")
            out.flush()

        while True:
            line = read_line()
            if line is None or line == "quit":
                return
            word, _, rest = line.partition(" ")
            if word == "new":
                moves, force = [], False
            elif word == "force":
                force = True
            elif word == "go":
                force = False
                answer()
            elif word == "remove":
                del moves[-2:]
            elif word == "usermove" or MOVE.fullmatch(line):
                moves.append(rest if word == "usermove" else line)
                if not force:
                    answer()

    def wait_for(prefix):
        """Reads up to a line starting with prefix; False at the end of input."""
        while True:
            line = read_line()
            if line is None:
                return False
            if line.startswith(prefix):
                return True

    pace = [0, 0]
    trickled = [0]

    def write_all(data):
        while data:
            data = data[os.write(out.fileno(), data):]

    def trickle(line):
        write_all(line)
        trickled[0] += 1
        if pace[0] and trickled[0] % pace[0] == 0:
            time.sleep(pace[1] / 1000.0)

    for step in steps:
        word, _, rest = step.partition(" ")
        if word == "say":
            out.write(rest + "\n")
            out.flush()
        elif word == "raw":
            out.write(rest.replace("\\n", "\n").replace("\\r", "\r").replace("\\t", "\t"))
            out.flush()
        elif word == "err":
            left = int(rest)
            while left > 0:
                chunk = ("noise " * 16 + "\n")[:left]
                sys.stderr.write(chunk)
                left -= len(chunk)
            sys.stderr.flush()
        elif word == "blob":
            out.write("x" * int(rest))
            out.flush()
        elif word == "flood":
            count, _, text = rest.partition(" ")
            out.write((text + "\n") * int(count))
            out.flush()
        elif word == "trickle":
            count, _, text = rest.partition(" ")
            out.flush()
            line = (text + "\n").encode()
            for _ in range(int(count)):
                trickle(line)
        elif word == "trickleto":
            path, _, text = rest.partition(" ")
            out.flush()
            line = (text + "\n").encode()
            written = 0
            while not os.path.exists(path):
                for _ in range(1000):
                    trickle(line)
                written += 1000
                log.write(f"lines {written} {time.monotonic():.6f}\n")
        elif word == "pace":
            lines, _, ms = rest.partition(" ")
            pace[:] = [int(lines), int(ms)]
        elif word == "wait":
            if not wait_for(rest):
                return 0
        elif word == "timed":
            if not wait_for(rest):
                return 0
            if clocks != {"time", "otim"}:
                out.flush()
                os._exit(7)
            clocks.clear()
        elif word == "note":
            log.write(f"note {rest} {time.monotonic():.6f}\n")
        elif word == "quiton":
            fatal.update(rest.split())
        elif word == "sleep":
            time.sleep(int(rest) / 1000.0)
        elif word == "exit":
            out.flush()
            os._exit(int(rest))
        elif word == "cwd":
            out.write("cwd " + os.getcwd() + "\n")
            out.flush()
        elif word == "autopong":
            autopong = rest == "on"
        elif word == "hush":
            if not hush(rest.split()):
                return 0
        elif word == "hold":
            hold(rest)
        elif word == "book":
            key, _, move = rest.partition(" ")
            book[key] = move
        elif word == "play":
            play(rest)
            return 0
        elif word == "deaf":
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            while True:
                time.sleep(0.05)
                try:
                    read_line()
                except Exception:
                    pass
    while True:
        line = read_line()
        if line is None or line == "quit":
            return 0


if __name__ == "__main__":
    sys.exit(main())
