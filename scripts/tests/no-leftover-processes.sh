#!/usr/bin/env bash
# The check after a test run ends what its run started and nothing else: of
# two stand-ins of the programs that outlived their starters, the one with
# the run's mark, never the one with another run's (another checkout's
# tests, say). Each sleeps, so none stays for ever should this be killed.
set -u
check=$1
base=$(mktemp -d)
run=$(cat /proc/sys/kernel/random/uuid)
pids=""
# Only what still runs a stand-in: a number ended may be another's by now.
trap 'for p in $pids; do [[ $(readlink /proc/$p/exe) == "$base"/* ]] && kill -9 $p; done; rm -rf "$base"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$base/build/program"
cp "$(command -v sleep)" "$base/build/program/updater"
cp "$(command -v sleep)" "$base/tavrin"

# The program started with the mark from a shell that ends at once, once it runs.
orphan() {
    local pid
    pid=$(ROOKWELL_TEST_RUN=$1 setsid "$2" 600 < /dev/null > /dev/null 2>&1 & echo $!)
    until [ "$(readlink "/proc/$pid/exe")" = "$2" ]; do sleep 0.1; done
    echo "$pid"
}
ours=$(orphan "$run" "$base/build/program/updater")
theirs=$(orphan "$(cat /proc/sys/kernel/random/uuid)" "$base/tavrin")
pids="$ours $theirs"

said=$(ROOKWELL_TEST_RUN=$run bash "$check" "$base/build")
status=$?
echo "$said"
[ "$status" = 1 ] || fail "status $status with one of the run's programs left"
[ "$(grep -c '^  [0-9]' <<< "$said")" = 1 ] && grep -q "^  $ours " <<< "$said" ||
    fail "not only the run's program was named"
[[ $(readlink "/proc/$theirs/exe") == "$base/tavrin" ]] || fail "another run's program was ended"
ROOKWELL_TEST_RUN=$run bash "$check" "$base/build" || fail "status $? once the run's program was ended"
