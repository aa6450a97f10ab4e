#!/usr/bin/env python3
"""Writes the sample tick file: one trading morning of a made-up index future in the toolkit's own
tick-file format (version 4), a few thousand ticks of quotes, trades and volumes from a seeded random
walk, so the file is the same on every run.

    tools/make_sample_tickfile.py [output-folder]      (default: data/tickfiles)
"""
import datetime
import os
import random
import sys

SYMBOL, LOCAL_SYMBOL, EXCHANGE, EXPIRY = "KX", "KXM7", "GLOBEX", "200706"
TICK = 0.25
DAY = datetime.datetime(2007, 4, 13)
START = DAY.replace(hour=8, minute=30)
END = DAY.replace(hour=11, minute=30)
EPOCH = datetime.datetime(1899, 12, 30)

CONTRACT_XML = (
    '<contract xmlns="urn:tradingkit:korvane" contractid="0" marketname="XFUT" minimumtick="0.25" '
    'multiplier="50" tradingclass="KX" sessionstarttime="08:30:00" sessionendtime="15:15:00" '
    'description="Sample index future" numberofdecimals="2">'
    '<specifier symbol="KX" sectype="2" expiry="200706" exchange="' + EXCHANGE + '" currencycode="USD" '
    'localsymbol="KXM7" right="0" strike="0"><combolegs/></specifier><ordertypes/><exchanges/></contract>'
)


def automation_date(t):
    delta = t - EPOCH
    return delta.days + (delta.seconds + delta.microseconds / 1e6) / 86400.0


def date_text(t):
    # Plain decimal notation with up to 15 significant digits, as the toolkit writes a Double.
    return "{:.15g}".format(automation_date(t))


def stamp(t):
    return (t + datetime.timedelta(microseconds=500000)).strftime("%Y%m%d%H%M%S")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join("data", "tickfiles")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20070413)
    lines = []

    def record(t, letter, *fields):
        lines.append(",".join([date_text(t), stamp(t), letter] + [str(f) for f in fields]))

    price = 1452.00
    high = low = price
    volume = 0
    t = START
    bid, ask = price - TICK, price
    record(t, "C", "1449.50")
    while t < END:
        t += datetime.timedelta(milliseconds=rng.randint(200, 6000))
        if rng.random() < 0.45:
            # A quote change on one side.
            if rng.random() < 0.5:
                bid = round(price - TICK * rng.randint(1, 2), 2)
                record(t, "B", "%.2f" % bid, rng.randint(5, 80))
            else:
                ask = round(price + TICK * rng.randint(0, 1), 2)
                record(t, "A", "%.2f" % ask, rng.randint(5, 80))
            continue
        price = round(price + TICK * rng.choice([-2, -1, -1, 0, 0, 0, 1, 1, 2]), 2)
        size = rng.choice([1, 1, 1, 2, 2, 3, 5, 10, 20])
        volume += size
        record(t, "T", "%.2f" % price, size)
        record(t, "V", volume)
        if price > high:
            high = price
            record(t, "H", "%.2f" % high)
        if price < low:
            low = price
            record(t, "L", "%.2f" % low)

    name = "%s-%s.tck" % (LOCAL_SYMBOL, START.strftime("%Y%m%d-%H%M%S"))
    first = lines[0].split(",")[0]
    header = "tickfile,4,%s,%s,%s,%s,%s" % (EXCHANGE, SYMBOL, EXPIRY, first, START.strftime("%Y-%m-%d %H:%M:%S"))
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        for line in [header, "contractdetails=" + CONTRACT_XML] + lines:
            out.write(line.encode("ascii") + b"\r\n")
    print("%s: %d records" % (path, len(lines)))


if __name__ == "__main__":
    main()
