#!/usr/bin/env python3
"""Writes the sample bar-data file: the trades of the sample tick file gathered into one-minute bars
(open, high, low and close of the minute's trades, and the sum of their sizes), one bar a line as the study
test harness reads them: "yyyy-mm-dd hh:nn,open,high,low,close,volume". Minutes without a trade are left out.

    tools/make_sample_bars.py [tick-file] [output-file]
        (defaults: data/tickfiles/KXM7-20070413-083000.tck, data/bars/KXM7-20070413-1min.kvd)
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICKS = os.path.join(ROOT, "data", "tickfiles", "KXM7-20070413-083000.tck")
BARS = os.path.join(ROOT, "data", "bars", "KXM7-20070413-1min.kvd")


def price_text(p):
    text = "%.2f" % p
    return text.rstrip("0").rstrip(".")


def minute_bars(lines):
    bars = {}
    order = []
    for line in lines:
        fields = line.rstrip("\r\n").split(",")
        # Tick lines: automation date, yyyymmddhhnnss, type, price[, size]; the heading lines have other forms.
        if len(fields) < 5 or fields[2] != "T" or len(fields[1]) != 14:
            continue
        stamp = fields[1]
        minute = "%s-%s-%s %s:%s" % (stamp[0:4], stamp[4:6], stamp[6:8], stamp[8:10], stamp[10:12])
        price, size = float(fields[3]), int(fields[4])
        bar = bars.get(minute)
        if bar is None:
            bars[minute] = [price, price, price, price, size]
            order.append(minute)
        else:
            bar[1] = max(bar[1], price)
            bar[2] = min(bar[2], price)
            bar[3] = price
            bar[4] += size
    return [(m, bars[m]) for m in order]


def main():
    ticks = sys.argv[1] if len(sys.argv) > 1 else TICKS
    out = sys.argv[2] if len(sys.argv) > 2 else BARS
    with open(ticks, encoding="ascii") as f:
        bars = minute_bars(f)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("// One-minute bars of the sample tick file %s\n" % os.path.basename(ticks))
        f.write("// time,open,high,low,close,volume\n")
        for minute, (o, h, l, c, v) in bars:
            f.write("%s,%s,%s,%s,%s,%d\n" % (minute, price_text(o), price_text(h), price_text(l), price_text(c), v))
    print("%d bars written to %s" % (len(bars), out))


if __name__ == "__main__":
    main()
