#!/usr/bin/env python3
"""A name server of the sessions' own (DNS over UDP): it knows the IPv4
or IPv6 address of a few names, answers other names that there are no such, and
may answer every question late, as a slow name server far away does. It
never answers a reverse question (an address's name), as some office and
VPN name servers do for private addresses.

    name_server.py ADDRESS PORT LATE NAME=ADDRESS...

It says "listening" once it takes questions, and writes a line for each
question it answers, or leaves unanswered."""

import socket
import struct
import sys
import threading

A, PTR, AAAA, IN = 1, 12, 28, 1
NO_SUCH_NAME = 3


def question(packet):
    """(name, type, end of the question) of a query, or None for anything else."""
    if len(packet) < 12 or packet[2] & 0x80 or struct.unpack(">H", packet[4:6])[0] != 1:
        return None
    labels, at = [], 12
    while at < len(packet) and packet[at]:
        size = packet[at]
        if size > 63 or at + 1 + size > len(packet):
            return None
        labels.append(packet[at + 1:at + 1 + size].decode("ascii", "replace").lower())
        at += 1 + size
    if at + 5 > len(packet):
        return None
    kind, klass = struct.unpack(">HH", packet[at + 1:at + 5])
    return (".".join(labels), kind, at + 5) if klass == IN else None


def answer(packet, names):
    """The reply to a query: the address of a known name, of the type asked
    for (an IPv4 or an IPv6 one, none of the other), no such name for the
    others; none to a reverse question, and the name asked."""
    asked = question(packet)
    if asked is None:
        return None, None
    name, kind, end = asked
    if kind == PTR:
        return None, name
    known = name in names
    flags = 0x8480 | (packet[2] & 0x01) << 8 | (0 if known else NO_SUCH_NAME)
    family = {A: socket.AF_INET, AAAA: socket.AF_INET6}.get(kind)
    records = [socket.inet_pton(family, names[name])] if known and family and (":" in names[name]) == (
        kind == AAAA) else []
    reply = packet[:2] + struct.pack(">HHHHH", flags, 1, len(records), 0, 0) + packet[12:end]
    for address in records:
        reply += struct.pack(">HHHIH", 0xC00C, kind, IN, 60, len(address)) + address
    return reply, name


def main():
    address, port, late = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    names = dict(pair.lower().split("=", 1) for pair in sys.argv[4:])
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, port))
    print("listening", flush=True)
    lock = threading.Lock()

    def send(reply, sender, name):
        with lock:
            server.sendto(reply, sender)
            print(f"answered {name} to {sender[0]} after {late:g} s", flush=True)
    while True:
        packet, sender = server.recvfrom(512)
        reply, name = answer(packet, names)
        if reply is not None:
            threading.Timer(late, send, (reply, sender, name)).start()
        elif name is not None:
            print(f"unanswered {name} from {sender[0]}", flush=True)


if __name__ == "__main__":
    main()
