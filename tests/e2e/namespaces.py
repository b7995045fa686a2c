"""Networks of the sessions' own, made of network namespaces: a router
namespace joined by a veth pair to a namespace of each member, on
10.82.N.0/24 addresses that exist only inside them. The router drops what
goes to and from a member when told (iptables), as a network that goes
silent without closing anything; a member may be given a name server of
its own (/etc/netns/NAME/resolv.conf, which `ip netns exec` shows its
programs as /etc/resolv.conf).

Every name carries this process's id, and Network.close() takes away all
it made. `ip netns exec` gives each program a mount namespace of its own
too, holding a copy of every mount of that moment: the sessions that use
this run under the test suite's lock "mount_namespaces", which the tests
that mount and pull disks take as well."""

import os
import shutil
import subprocess
import sys
import time

import harness

ETC = "/etc/netns"


def ip(*arguments):
    subprocess.run(["ip", *arguments], check=True, capture_output=True)


def unavailable():
    """Why no network namespace can be made here, or None."""
    if os.geteuid() != 0:
        return "only root can make network namespaces"
    if not shutil.which("iptables"):
        return "iptables is not installed (scripts/install-deps installs it)"
    probe = f"rw{os.getpid()}probe"
    if subprocess.run(["ip", "netns", "add", probe], capture_output=True).returncode:
        return "no network namespace can be made here"
    subprocess.run(["ip", "netns", "del", probe], capture_output=True)
    return None


class Network:
    """The router and one namespace for each of members (names), whose
    addresses are addresses[member]."""

    def __init__(self, members):
        tag = f"rw{os.getpid()}"
        self.router = tag + "r"
        self.made, self.spaces, self.addresses, self.settings = [], {}, {}, []
        self.made_etc = False
        try:
            self._join(tag, members)
        except BaseException:
            self.close()
            raise

    def _join(self, tag, members):
        self._add(self.router)
        ip("netns", "exec", self.router, "sh", "-c", "echo 1 > /proc/sys/net/ipv4/ip_forward")
        for n, member in enumerate(members, 1):
            space, inner, outer = f"{tag}{member}", f"{tag}i{n}", f"{tag}o{n}"
            self._add(space)
            ip("link", "add", inner, "netns", space, "type", "veth", "peer", "name", outer, "netns", self.router)
            ip("-n", space, "addr", "add", f"10.82.{n}.2/24", "dev", inner)
            ip("-n", self.router, "addr", "add", f"10.82.{n}.1/24", "dev", outer)
            ip("-n", space, "link", "set", "lo", "up")
            ip("-n", space, "link", "set", inner, "up")
            ip("-n", self.router, "link", "set", outer, "up")
            ip("-n", space, "route", "add", "default", "via", f"10.82.{n}.1")
            self.spaces[member] = space
            self.addresses[member] = f"10.82.{n}.2"

    def _add(self, space):
        ip("netns", "add", space)
        self.made.append(space)

    def prefix(self, member):
        """The command that runs a program in member's namespace."""
        return ["ip", "netns", "exec", self.spaces[member]]

    def name_server(self, member, server, options=""):
        """Programs started in member's namespace from now on ask the name
        server at address server, with resolv.conf's options (glibc's own
        when empty)."""
        folder = os.path.join(ETC, self.spaces[member])
        self.made_etc = self.made_etc or not os.path.isdir(ETC)
        os.makedirs(folder, exist_ok=True)
        self.settings.append(folder)
        with open(os.path.join(folder, "resolv.conf"), "w") as f:
            f.write(f"nameserver {server}\n" + (f"options {options}\n" if options else ""))

    def _iptables(self, *arguments):
        return subprocess.run(["ip", "netns", "exec", self.router, "iptables", "-w", *arguments], check=True,
                              capture_output=True, text=True).stdout

    def _rules(self, action, members):
        for member in members:
            for way in ("-s", "-d"):
                self._iptables(action, "FORWARD", way, self.addresses[member], "-j", "DROP")

    def silence(self, *members):
        self._rules("-I", members)

    def lift(self, *members):
        self._rules("-D", members)

    def refuse(self, source, target):
        """The router refuses source's connections to target at once, as a
        firewall between two networks does."""
        self._iptables("-I", "FORWARD", "-s", self.addresses[source], "-d", self.addresses[target], "-p", "tcp",
                       "-j", "REJECT", "--reject-with", "tcp-reset")

    def dropped(self, member):
        """How many packets to member the router has dropped so far."""
        count = 0
        for line in self._iptables("-L", "FORWARD", "-v", "-x", "-n").splitlines():
            fields = line.split()
            if len(fields) > 3 and fields[2] == "DROP" and fields[-1] == self.addresses[member]:
                count += int(fields[0])
        return count

    def close(self):
        for space in reversed(self.made):
            subprocess.run(["ip", "netns", "del", space], capture_output=True)
        for folder in self.settings:
            shutil.rmtree(folder, ignore_errors=True)
        if self.made_etc:
            try:
                os.rmdir(ETC)
            except OSError:
                pass    # another session's settings are still there


def run(name, members, steps):
    """Runs steps(build, net, kept) in a Network of members: kept is a list
    that steps fills with the clients (harness.Client) and the processes it
    starts, which end with the run however it goes. Prints the outcome; the
    exit status, 0 also where no network namespace can be made here."""
    import session_online_search as online
    why = unavailable()
    if why:
        print(f"{name}: skipped: {why}")
        return 0
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(harness.SOURCE, "build")
    started = time.monotonic()
    net, kept = None, []
    try:
        net = Network(members)
        steps(build, net, kept)
    except Exception as error:
        online.report_failure(name, [each for each in kept if isinstance(each, harness.Client)], error)
        return 1
    finally:
        for each in reversed(kept):
            if isinstance(each, harness.Client):
                each.close()
            elif each.poll() is None:
                each.kill()
                each.wait()
        if net is not None:
            net.close()
    print(f"{name}: passed in {time.monotonic() - started:.1f} s")
    return 0
