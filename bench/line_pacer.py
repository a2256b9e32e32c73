#!/usr/bin/python3
"""A serial line at a real speed between two pseudo-terminals: what one side
writes reaches the other only as fast as BAUD would carry it (ten bits a
byte), in both directions.
  bench/line_pacer.py BAUD LINK_A LINK_B
LINK_A and LINK_B are made as links to the two terminals; "ready" is
printed once they exist. Runs until killed."""

import os
import select
import sys
import time
import tty


def main():
    baud, link_a, link_b = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    byte_time = 10.0 / baud
    ends = []
    for link in (link_a, link_b):
        master, slave = os.openpty()
        tty.setraw(slave)
        os.set_blocking(master, False)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        ends.append({"master": master, "slave": slave, "queue": bytearray(), "line_free": 0.0, "sent": 0})
    print("ready", flush=True)
    while True:
        now = time.monotonic()
        for i, end in enumerate(ends):
            other = ends[1 - i]
            # What this side wrote goes onto the line towards the other.
            try:
                data = os.read(end["master"], 4096)
            except (BlockingIOError, OSError):
                data = b""
            if data:
                if not other["queue"]:
                    other["line_free"] = max(other["line_free"], now)
                    other["sent"] = 0
                other["queue"] += data
        for end in ends:
            if not end["queue"]:
                continue
            # Bytes whose last bit has crossed the line are handed on.
            due = int((now - end["line_free"]) / byte_time) - end["sent"]
            if due > 0:
                chunk = bytes(end["queue"][:due])
                del end["queue"][:len(chunk)]
                os.write(end["master"], chunk)
                end["sent"] += len(chunk)
        waiting = any(end["queue"] for end in ends)
        select.select([end["master"] for end in ends], [], [], 0.0002 if waiting else 0.05)


if __name__ == "__main__":
    main()
