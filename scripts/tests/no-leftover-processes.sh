#!/usr/bin/env bash
# The check after a test run ends what its run started and nothing else.
# Two stand-ins of the programs outlive their starters: one carries the
# run's mark, one another run's (another checkout's tests, say). Each
# sleeps, so none stays for ever should this test be killed.
set -u
check=$1
base=$(mktemp -d)
run=$(cat /proc/sys/kernel/random/uuid)
pids=()
# Only what still runs a stand-in: a number ended may be another's by now.
end() {
    for pid in "${pids[@]}"; do
        [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$base"/* ]] && kill -9 "$pid"
    done
    rm -rf "$base"
}
trap end EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A killed process may stay a zombie a while, till its new parent reaps it.
running() { [[ $(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) == [^Z]* ]]; }
mkdir -p "$base/build/program"
cp "$(command -v sleep)" "$base/build/program/updater"
cp "$(command -v sleep)" "$base/tavrin"

# Starts the program with the mark from a shell that ends at once; waits
# for the program to run.
orphan() {
    local mark=$1 program=$2 pid
    pid=$(ROOKWELL_TEST_RUN=$mark setsid "$program" 600 < /dev/null > /dev/null 2>&1 & echo $!)
    pids+=("$pid")
    for _ in $(seq 300); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ] && return
        sleep 0.1
    done
    fail "$program did not start"
}
orphan "$run" "$base/build/program/updater"
ours=${pids[-1]}
orphan "$(cat /proc/sys/kernel/random/uuid)" "$base/tavrin"

said=$(ROOKWELL_TEST_RUN=$run bash "$check" "$base/build")
status=$?
echo "$said"
[ "$status" = 1 ] || fail "status $status with one of the run's programs left"
[ "$(grep -c '^  [0-9]' <<< "$said")" = 1 ] && grep -q "^  $ours " <<< "$said" ||
    fail "not only the run's program was named"
for pid in "${pids[@]:1}"; do
    running "$pid" || fail "$pid, not the run's, was ended"
done
for _ in $(seq 300); do
    running "$ours" || break
    sleep 0.1
done
running "$ours" && fail "the run's program still runs"

ROOKWELL_TEST_RUN=$run bash "$check" "$base/build" || fail "status $? with none of the run's programs left"
