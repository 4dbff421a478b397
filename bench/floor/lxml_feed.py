#!/usr/bin/python3
# The headlines of an RSS 2.0 feed through lxml: each item's title and link.
# Times itself, so that the interpreter's start is not counted, and prints the
# median of the runs in milliseconds and the number of headlines:
#
#   lxml_feed.py FILE RUNS      parse the file's bytes (the reader alone)
#   lxml_feed.py URL RUNS       fetch the URL and parse it (a whole news update)
import statistics
import sys
import time
import urllib.request
from lxml import etree


def headlines(data):
    root = etree.fromstring(data)
    return [(item.findtext("title") or "", item.findtext("link") or "") for item in root.iter("item")]


def main():
    source, runs = sys.argv[1], int(sys.argv[2])
    fetch = source.startswith("http://")
    data = None if fetch else open(source, "rb").read()
    times = []
    count = 0
    for _ in range(runs):
        start = time.perf_counter()
        if fetch:
            with urllib.request.urlopen(source) as reply:
                data = reply.read()
        count = len(headlines(data))
        times.append((time.perf_counter() - start) * 1000.0)
    print(f"{statistics.median(times):.3f} {count}")


main()
