#!/bin/sh
# Runs a GL test program from working folders of several name lengths.
# What the process allocates before it draws depends on them, and so does
# where the GL driver's thread block lands: one placement used to crash the
# sanitizer build's leak checker at the exit.
set -u
program=$1
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
status=0
for length in 1 18 20 22 25 30 35 40; do
    folder=$base/$(printf "%${length}s" | tr ' ' a)
    mkdir "$folder"
    if ! (cd "$folder" && "$program" > "$folder.log" 2>&1); then
        echo "from a folder named with $length letters:"
        tail -n 5 "$folder.log"
        status=1
    fi
done
exit $status
