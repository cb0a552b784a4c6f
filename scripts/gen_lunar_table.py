#!/usr/bin/env python3
"""Builds and checks the lunar year table of history/LunarTable.cpp.

The source is the compact table of the Chinese calendar for the lunar years
1900 to 2100 as it is widely published (the Hong Kong Observatory's calendar,
one 20-bit word a year: bit 16 set = the leap month has 30 days, bits 15..4 =
months 1..12 with 30 days, bits 3..0 = the leap month). This script turns it into
the program's 16-bit layout (the leap month's length moves into the low four
bits of the next year's word, 15 = "the previous year's leap month has 30
days") and checks every month of it against independent references:

  lunar   the Debian `lunar` program (its own published tables, 1900..2049),
          asked for the first, the 15th and the last day of every month in
          its range;
  astro   the astronomical new moons (Meeus, Astronomical Algorithms ch. 49,
          with Delta T), taken in Beijing time: UTC+8 from 1929, the local mean
          time of Beijing (UTC+7:45:40) before; a month begins on the day of
          its new moon;
  icu     ICU's Chinese calendar (libicui18n, through ctypes), compared day
          by day from 1900-01-31 to the end of lunar 2100.

The rule of decision, month by month:
  - the day a month begins: the astronomical new moon decides, unless it lies
    within DECISIVE_MINUTES of midnight (half an hour before 1929, when the
    calendar was still computed with older methods); there the table must be
    backed by `lunar` or by ICU;
  - the month's number and leap flag: `lunar` decides where it covers the
    month, ICU elsewhere.
A reference that differs where the rule says the table is right is listed,
not taken as a fault: `lunar` misdates a few months (1933, 1954, 1956, 1978),
and ICU, which finds new moons only to within some minutes and takes UTC+8
for every year, misses some near-midnight new moons and the leap months of
1917, 1922 and 1987. Without `lunar` those leap months stay unsettled.

Usage:
  gen_lunar_table.py            check, then write history/LunarTable.cpp
  gen_lunar_table.py --check    check, and compare with the committed file
  options: --no-lunar --no-icu  leave out a reference that is not installed
"""
import argparse
import concurrent.futures
import ctypes
import ctypes.util
import datetime as dt
import math
import os
import re
import shutil
import subprocess
import sys

FIRST, LAST = 1900, 2100
CLOSE_MINUTES = 10.0
# Meeus's new moons are good to about a minute here (Delta T included). Before
# 1929 the calendar was computed with older methods, off by up to a quarter of
# an hour, so astronomy alone decides nothing that close to midnight.
DECISIVE_MINUTES = 3.0
DECISIVE_MINUTES_BEFORE_1929 = 30.0
D = dt.date
ONE = dt.timedelta(days=1)

# The published compact table, lunar years 1900..2100.
PUBLISHED = [
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2,  # 1900
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977,  # 1910
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970,  # 1920
    0x06566, 0x0d4a0, 0x0ea50, 0x16a95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950,  # 1930
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557,  # 1940
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0,  # 1950
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0,  # 1960
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6,  # 1970
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570,  # 1980
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0,  # 1990
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5,  # 2000
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930,  # 2010
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530,  # 2020
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45,  # 2030
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0,  # 2040
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06b20, 0x1a6c4, 0x0aae0,  # 2050
    0x092e0, 0x0d2e3, 0x0c960, 0x0d557, 0x0d4a0, 0x0da50, 0x05d55, 0x056a0, 0x0a6d0, 0x055d4,  # 2060
    0x052d0, 0x0a9b8, 0x0a950, 0x0b4a0, 0x0b6a6, 0x0ad50, 0x055a0, 0x0aba4, 0x0a5b0, 0x052b0,  # 2070
    0x0b273, 0x06930, 0x07337, 0x06aa0, 0x0ad50, 0x14b55, 0x04b60, 0x0a570, 0x054e4, 0x0d160,  # 2080
    0x0e968, 0x0d520, 0x0daa0, 0x16aa6, 0x056d0, 0x04ae0, 0x0a9d4, 0x0a2d0, 0x0d150, 0x0f252,  # 2090
    0x0d520,                                                                                    # 2100
]
assert len(PUBLISHED) == LAST - FIRST + 1


# ---------------------------------------------------------------- the table

def months_of(word, leap_is_long):
    """[(month, is_leap, days)] of a year in calendar order."""
    leap = word & 0xF
    out = []
    for m in range(1, 13):
        out.append((m, False, 30 if word & (0x10000 >> m) else 29))
        if m == leap:
            out.append((m, True, 30 if leap_is_long else 29))
    return out


def published_months(y):
    w = PUBLISHED[y - FIRST]
    return months_of(w & 0xFFFF, bool(w & 0x10000))


def program_words():
    """The table in the program's layout (16 bits a year)."""
    words = []
    for y in range(FIRST, LAST + 1):
        w = PUBLISHED[y - FIRST]
        word = w & 0xFFF0
        leap = w & 0xF
        prev = PUBLISHED[y - FIRST - 1] if y > FIRST else 0
        if prev & 0xF and prev & 0x10000:
            # The previous year's leap month has 30 days; this year then has
            # no leap month of its own, so the four bits carry the flag.
            assert leap == 0, y
            leap = 0xF
        words.append(word | leap)
    return words


def program_months(words, y):
    """Reads the program's layout back the way the program does."""
    w = words[y - FIRST]
    nxt = words[y - FIRST + 1] if y < LAST else 0
    leap = w & 0xF
    if leap == 0xF:
        leap = 0
    return months_of((w & 0xFFF0) | leap, (nxt & 0xF) == 0xF)


def month_starts():
    """[(year, month, is_leap, first day, days)] for every month of the table."""
    out = []
    day = D(1900, 1, 31)
    for y in range(FIRST, LAST + 1):
        for m, leap, n in published_months(y):
            out.append((y, m, leap, day, n))
            day += n * ONE
    return out


# ---------------------------------------------------------- astronomy (Meeus)

def delta_t(year):
    """TT - UT in seconds (Espenak and Meeus polynomials)."""
    y = year
    if y < 1920:
        t = y - 1900
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t ** 3 - 0.000197 * t ** 4
    if y < 1941:
        t = y - 1920
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t ** 3
    if y < 1961:
        t = y - 1950
        return 29.07 + 0.407 * t - t * t / 233 + t ** 3 / 2547
    if y < 1986:
        t = y - 1975
        return 45.45 + 1.067 * t - t * t / 260 - t ** 3 / 718
    if y < 2005:
        t = y - 2000
        return (63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t ** 3
                + 0.000651814 * t ** 4 + 0.00002373599 * t ** 5)
    if y < 2050:
        t = y - 2000
        return 62.92 + 0.32217 * t + 0.005589 * t * t
    return -20 + 32 * ((y - 1820) / 100) ** 2 - 0.5628 * (2150 - y)


def new_moon_jde(k):
    """Julian ephemeris day of new moon number k (k = 0: 2000-01-06)."""
    T = k / 1236.85
    r = math.radians
    s = math.sin
    jde = (2451550.09766 + 29.530588861 * k + 0.00015437 * T * T
           - 0.000000150 * T ** 3 + 0.00000000073 * T ** 4)
    E = 1 - 0.002516 * T - 0.0000074 * T * T
    M = r(2.5534 + 29.10535670 * k - 0.0000014 * T * T - 0.00000011 * T ** 3)
    Mp = r(201.5643 + 385.81693528 * k + 0.0107582 * T * T + 0.00001238 * T ** 3
           - 0.000000058 * T ** 4)
    F = r(160.7108 + 390.67050284 * k - 0.0016118 * T * T - 0.00000227 * T ** 3
          + 0.000000011 * T ** 4)
    O = r(124.7746 - 1.56375588 * k + 0.0020672 * T * T + 0.00000215 * T ** 3)
    c = (-0.40720 * s(Mp) + 0.17241 * E * s(M) + 0.01608 * s(2 * Mp) + 0.01039 * s(2 * F)
         + 0.00739 * E * s(Mp - M) - 0.00514 * E * s(Mp + M) + 0.00208 * E * E * s(2 * M)
         - 0.00111 * s(Mp - 2 * F) - 0.00057 * s(Mp + 2 * F) + 0.00056 * E * s(2 * Mp + M)
         - 0.00042 * s(3 * Mp) + 0.00042 * E * s(M + 2 * F) + 0.00038 * E * s(M - 2 * F)
         - 0.00024 * E * s(2 * Mp - M) - 0.00017 * s(O) - 0.00007 * s(Mp + 2 * M)
         + 0.00004 * s(2 * Mp - 2 * F) + 0.00004 * s(3 * M) + 0.00003 * s(Mp + M - 2 * F)
         + 0.00003 * s(2 * Mp + 2 * F) - 0.00003 * s(Mp + M + 2 * F)
         + 0.00003 * s(Mp - M + 2 * F) - 0.00002 * s(Mp - M - 2 * F)
         - 0.00002 * s(3 * Mp + M) + 0.00002 * s(4 * Mp))
    planets = [(299.77, 0.107408, 0.000325), (251.88, 0.016321, 0.000165),
               (251.83, 26.651886, 0.000164), (349.42, 36.412478, 0.000126),
               (84.66, 18.206239, 0.000110), (141.74, 53.303771, 0.000062),
               (207.14, 2.453732, 0.000060), (154.84, 7.306860, 0.000056),
               (34.52, 27.261239, 0.000047), (207.19, 0.121824, 0.000042),
               (291.34, 1.844379, 0.000040), (161.72, 24.198154, 0.000037),
               (239.56, 25.513099, 0.000035), (331.55, 3.592518, 0.000023)]
    add = 0.0
    for i, (a, b, coef) in enumerate(planets):
        arg = a + b * k - (0.009173 * T * T if i == 0 else 0.0)
        add += coef * s(r(arg))
    return jde + c + add


def new_moons_beijing():
    """{civil day in Beijing: minutes after its midnight} for the new moons 1900..2101."""
    jd_1900 = 2415020.5  # 1900-01-01 00:00 UT
    out = {}
    for k in range(-1240, 1262):
        year = 2000 + k / 12.3685
        jd = new_moon_jde(k) - delta_t(year) / 86400.0
        offset_h = 8.0 if year >= 1929 else 7 + 45 / 60 + 40 / 3600
        local = jd + offset_h / 24 - jd_1900
        day = math.floor(local)
        out[D(1900, 1, 1) + day * ONE] = (local - day) * 1440.0
    return out


# ------------------------------------------------------------------- lunar

LUNAR_RE = re.compile(r"^Lunar\s*:\s*(\d+)\.(\d+)(Leap)?\.(\d+)\.", re.M)
LUNAR_LAST_DAY = D(2049, 12, 31)


def lunar_of(day):
    out = subprocess.run(["lunar", str(day.year), str(day.month), str(day.day)],
                         capture_output=True, text=True, check=False).stdout
    m = LUNAR_RE.search(out)
    if not m:
        return None
    return int(m.group(1)), int(m.group(2)), bool(m.group(3)), int(m.group(4))


def ask_lunar(starts):
    """`lunar`'s answer for the first, the 15th and the last day of every month it
    covers: {(year, month, is_leap): (first, middle, last)}."""
    asks = []
    for y, m, leap, first, n in starts:
        last = first + (n - 1) * ONE
        if last <= LUNAR_LAST_DAY:
            asks.append(((y, m, leap), (first, first + 14 * ONE, last)))
    days = [d for _, three in asks for d in three]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        answers = list(pool.map(lunar_of, days))
    return {key: tuple(answers[3 * i:3 * i + 3]) for i, (key, _) in enumerate(asks)}


# --------------------------------------------------------------------- ICU

class Icu:
    """ICU's Chinese calendar through its C interface."""

    def __init__(self):
        path = ctypes.util.find_library("icui18n")
        lib = None
        for name in ([path] if path else []) + [f"libicui18n.so.{v}" for v in range(90, 59, -1)]:
            try:
                lib = ctypes.CDLL(name)
                break
            except OSError:
                continue
        if lib is None:
            raise OSError("libicui18n not found")
        suffix = None
        for v in range(90, 59, -1):
            if hasattr(lib, f"ucal_open_{v}"):
                suffix = f"_{v}"
                break
        if suffix is None:
            suffix = ""
        fn = lambda n: getattr(lib, n + suffix)
        self._open = fn("ucal_open")
        self._open.restype = ctypes.c_void_p
        self._open.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int,
                               ctypes.POINTER(ctypes.c_int)]
        self._set = fn("ucal_setMillis")
        self._set.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.POINTER(ctypes.c_int)]
        self._get = fn("ucal_get")
        self._get.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        self._get.restype = ctypes.c_int32
        self._status = ctypes.c_int(0)
        zone = (ctypes.c_uint16 * 4)(ord("U"), ord("T"), ord("C"), 0)
        self._cal = self._open(ctypes.cast(zone, ctypes.c_void_p), 3, b"zh@calendar=chinese", 0,
                               ctypes.byref(self._status))
        if self._status.value > 0 or not self._cal:
            raise OSError("ICU refused the Chinese calendar")

    def lunar(self, day):
        ms = (day - D(1970, 1, 1)).days * 86400000.0 + 43200000.0
        self._set(self._cal, ms, ctypes.byref(self._status))
        g = lambda f: self._get(self._cal, f, ctypes.byref(self._status))
        # UCAL_EXTENDED_YEAR = 19 (lunar year + 2637), UCAL_MONTH = 2, UCAL_DATE = 5,
        # UCAL_IS_LEAP_MONTH = 22
        return g(19) - 2637, g(2) + 1, bool(g(22)), g(5)


def ask_icu(starts):
    """ICU's answer for every day of the table: (days that differ as
    [(day, table, ICU)], {(year, month, is_leap): (first, middle, last)})."""
    icu = Icu()
    faults = []
    ends = {}
    for y, m, leap, first, n in starts:
        answers = []
        for d in range(n):
            day = first + d * ONE
            got = icu.lunar(day)
            answers.append(got)
            if got != (y, m, leap, d + 1):
                faults.append((day, (y, m, leap, d + 1), got))
        ends[(y, m, leap)] = (answers[0], answers[14], answers[-1])
    return faults, ends


def verdict(key, n, answer):
    """How a reference's answer for a month's first, middle and last day compares
    with the table: None (not asked), "agrees", or what differs: "start" (the
    month begins or ends on another day), "label" (the month in the middle has
    another number, leap flag or year)."""
    if answer is None or None in answer:
        return None
    first, middle, last = answer
    out = []
    if first[3] != 1 or last[3] != n:
        out.append("start")
    if middle[:3] != key:
        out.append("label")
    return "+".join(out) or "agrees"


# -------------------------------------------------------------------- output

def render(words):
    lines = [
        "// Generated by scripts/gen_lunar_table.py from the published table of the",
        "// Chinese calendar, checked month by month against the `lunar` program,",
        "// the astronomical new moons and ICU. Do not edit by hand; run the script.",
        '#include "LunarTable.h"',
        "",
        "namespace qv::lunar {",
        "",
        "// One word a lunar year: bits 15..4 = months 1..12 (set = 30 days), bits 3..0 =",
        "// the leap month (0 or 15 = none; 15 also says the previous year's leap month",
        "// has 30 days).",
        f"const quint16 kYearInfo[{LAST - FIRST + 1}] = {{",
    ]
    for y in range(FIRST, LAST + 1):
        ms = program_months(words, y)
        total = sum(n for _, _, n in ms)
        leap = [(m, n) for m, lp, n in ms if lp]
        note = f"leap {leap[0][0]} ({leap[0][1]})" if leap else "no leap"
        lines.append(f"    0x{words[y - FIRST]:04X}, // {y} {total} days, {note}")
    lines += ["};", "", "} // namespace qv::lunar", ""]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed file")
    ap.add_argument("--no-lunar", action="store_true")
    ap.add_argument("--no-icu", action="store_true")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                   "history", "LunarTable.cpp"))
    args = ap.parse_args()

    words = program_words()
    for y in range(FIRST, LAST + 1):
        assert program_months(words, y) == published_months(y), y
    starts = month_starts()
    print(f"table: {len(starts)} months, lunar 2101 begins {starts[-1][3] + starts[-1][4] * ONE}")

    lunar_ans = {}
    if not args.no_lunar and shutil.which("lunar"):
        lunar_ans = ask_lunar(starts)
        print(f"lunar: {len(lunar_ans)} months asked (first, 15th and last day)")
    elif not args.no_lunar:
        print("lunar: not installed (apt-get install lunar), left out")

    icu_faults, icu_ans = None, {}
    if not args.no_icu:
        try:
            icu_faults, icu_ans = ask_icu(starts)
            print(f"icu: every day of the table asked; {len(icu_faults)} days differ")
        except OSError as e:
            print(f"icu: {e}, left out")

    moons = new_moons_beijing()
    ok = True
    close = []
    for y, m, leap, first, n in starts:
        key = (y, m, leap)
        near = sorted((abs((d - first).days), d, v) for d, v in moons.items()
                      if abs((d - first).days) <= 2)
        if not near:
            print(f"  FAULT {key} {first}: no new moon near")
            ok = False
            continue
        _, moon_day, mins = near[0]
        margin = min(mins, 1440 - mins)
        hh, rest = divmod(round(mins * 60), 3600)
        moon = f"new moon {moon_day} {hh:02d}:{rest // 60:02d}:{rest % 60:02d}"
        lv = verdict(key, n, lunar_ans.get(key))
        iv = verdict(key, n, icu_ans.get(key))
        notes = []
        if lv not in (None, "agrees"):
            notes.append(f"lunar differs ({lv}: {lunar_ans[key]})")
        if iv not in (None, "agrees"):
            notes.append(f"ICU differs ({iv}: {icu_ans[key]})")
        # The start day.
        decisive = DECISIVE_MINUTES if first.year >= 1929 else DECISIVE_MINUTES_BEFORE_1929
        if margin >= decisive:
            if moon_day != first:
                ok = False
                notes.insert(0, "FAULT: begins off its new moon")
            elif margin < CLOSE_MINUTES:
                close.append(key)
                notes.insert(0, "near midnight")
        else:
            close.append(key)
            backers = [name for name, v in (("lunar", lv), ("ICU", iv))
                       if v is not None and "start" not in v]
            if not backers:
                ok = False
                notes.insert(0, "FAULT: at midnight and no reference backs the table")
            else:
                notes.insert(0, "too near midnight for astronomy; the table backed by "
                             + " and ".join(backers))
        # The month's number and leap flag.
        judge = lv if lv is not None else iv
        if judge is not None and "label" in judge:
            ok = False
            notes.insert(0, "FAULT: month number or leap differs")
        if notes:
            print(f"{y}-{m}{'L' if leap else ''} begins {first} ({n} days), {moon}: "
                  + "; ".join(notes))
    print(f"astro: {len(starts)} month starts against their new moons;"
          f" {len(close)} within {CLOSE_MINUTES:g} min of midnight")
    if icu_faults:
        runs = []
        for day, want, got in icu_faults:
            if runs and (day - runs[-1][1]).days == 1:
                runs[-1][1] = day
            else:
                runs.append([day, day, want, got])
        print("icu: days where ICU differs from the table:")
        for a, b, want, got in runs:
            print(f"  {a}..{b}: table {want}, ICU {got}")

    text = render(words)
    if args.check:
        try:
            with open(args.out, encoding="utf-8") as f:
                same = f.read() == text
        except OSError:
            same = False
        print("committed table:", "matches" if same else "DIFFERS")
        ok = ok and same
    elif ok:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
        print("wrote", os.path.normpath(args.out))
    if not ok and not lunar_ans:
        print("(without `lunar` some months cannot be settled: apt-get install lunar)")
    print("table checked: OK" if ok else "table checked: FAULTS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
