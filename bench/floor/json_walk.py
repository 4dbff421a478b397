#!/usr/bin/python3
# The floor of the JSON sources: Python's json parsing each answer of a file
# (one JSON document per line) and walking the same paths as yahoo_chart's
# [Fields], each figure's alternatives in order, as the program does. Prints
# the milliseconds of parsing and walking alone (reading the file and starting
# the interpreter are not counted), then the number of prices found.
#
#   json_walk.py ANSWERS
import json
import sys
import time

FIELDS = [
    ["chart.result.0.meta.symbol"],
    ["chart.result.0.meta.longName", "chart.result.0.meta.shortName"],
    ["chart.result.0.meta.regularMarketPrice"],
    ["chart.result.0.meta.regularMarketDayHigh"],
    ["chart.result.0.meta.regularMarketDayLow"],
    ["chart.result.0.meta.previousClose", "chart.result.0.meta.chartPreviousClose"],
    ["chart.result.0.meta.regularMarketTime"],
    ["chart.result.0.meta.gmtoffset"],
]
PATHS = [[[int(p) if p.isdigit() else p for p in path.split(".")] for path in f] for f in FIELDS]


def at(value, parts):
    for p in parts:
        if isinstance(p, int) and isinstance(value, list):
            if p >= len(value):
                return None
            value = value[p]
        elif isinstance(value, dict):
            value = value.get(p)
            if value is None:
                return None
        else:
            return None
    return value


def main():
    with open(sys.argv[1], "rb") as f:
        answers = f.read().decode("utf-8").split("\n")
    answers = [a for a in answers if a]
    start = time.perf_counter()
    priced = 0
    for text in answers:
        doc = json.loads(text)
        record = []
        for paths in PATHS:
            found = None
            for parts in paths:
                found = at(doc, parts)
                if found is not None:
                    break
            record.append(found)
        if record[2] is not None:
            priced += 1
    elapsed = (time.perf_counter() - start) * 1000.0
    print("%.3f %d" % (elapsed, priced))


main()
