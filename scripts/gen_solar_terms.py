#!/usr/bin/env python3
"""Builds and checks the solar-term table of history/SolarTermTable.{h,cpp}.

For every year 1900..2100 and every one of the 24 solar terms (index 0 小寒 at
apparent geocentric ecliptic longitude 285°, 1 大寒 at 300°, ... 23 冬至 at 270°)
the moment the Sun reaches that longitude, on the civil clock of the Chinese
calendar: China Standard Time (UTC+8) from 1929 on, the local mean time of
Beijing (UTC+7:45:40) for the years before, as the calendar of those years used
it (scripts/gen_lunar_table.py takes the new moons the same way).

Source, deciding every term: the Swiss Ephemeris (Debian libswe2.0 with the data
files of swe-basic-data: JPL DE431, compressed; apparent place with light time,
aberration and nutation; its own Delta T, from observations up to recent years
and a forecast after).

Cross-checks, each reported:
  erfa     the same crossing from ERFA (the SOFA routines, Debian python3-erfa:
           Earth from epv00, aberration, IAU 2006 precession, IAU 2000A
           nutation), on the TT scale: the ephemeris alone; agrees within 0.5 s;
  ephem    PyEphem (Debian python3-ephem, a truncated VSOP87 through libastro);
           the difference is split into the ephemerides' part (TT scale, up to
           about 18 s) and the Delta T models' part (up to 2.5 min in 2100);
  lunar    the Debian `lunar` program, 1900..2049: the branch of its month pillar
           (BaZi) turns on the day of each of the 12 jie terms (even indices);
  hko      with --hko DIR: the Hong Kong Observatory's yearly tables
           (T<year>e.txt), the day of each term;
  known    published days of recent terms;
  formula  the mean-motion estimate the program used before the table (1900-01-06
           02:05 plus (y - 1900) x 31556925974.7 ms plus a fixed offset per
           term): the days it gets wrong in 1901..2099 are counted and listed.

Near midnight. Every term within CLOSE_MINUTES of local midnight is listed with
what each source says, and keeps the Swiss Ephemeris's day. For the past that is
the most precise answer there is: DE431 and ERFA agree to half a second, and
Delta T is observed (1951 冬至, 1.5 s after midnight, is the closest: PyEphem's
truncated series put it 5 s earlier, on 12-22; 1979 大寒 is 6 s before midnight).
For future years the day rests on a Delta T forecast, which no source knows to a
minute; a term whose margin is within the spread of the two libraries' forecasts
is marked FORECAST (2051 春分, 2083 立春, 2084 春分). Of these, 2084 春分 (00:00:30
on 03-20) is the one the Hong Kong Observatory's table, which assumes a larger
Delta T, puts on 03-19; in 1999..2100 it is the only day on which that table and
this one differ. Before 1929 the table follows modern astronomy on Beijing local
time. `lunar` differs on 14 jie terms: 1911 立夏 and 1912 小寒 and 寒露, 6 to
14 minutes before midnight, where it follows UTC+8; 1921 立冬 and ten terms of
1985..1997, hours from midnight, where its own table is a day off.

The table holds, per year and term, the minute of the term counted from 00:00 on
the first day of the term's Gregorian month (term n lies in month n/2 + 1),
truncated to the whole minute so a moment just before midnight keeps its day.

Usage:
  gen_solar_terms.py            compute, check, then write history/SolarTermTable.{h,cpp}
  gen_solar_terms.py --check    compute, check, and compare with the committed files
  options: --no-erfa --no-ephem --no-lunar   leave out a cross-check
           --hko DIR                         also compare with HKO's T<year>e.txt files
Needs: apt-get install libswe2.0 swe-basic-data; for the checks python3-erfa,
python3-ephem and lunar (a Python other than Debian's finds the first two in
/usr/lib/python3/dist-packages when its version matches).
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
from fractions import Fraction

FIRST, LAST = 1900, 2100
NAMES = ["小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨",
         "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑",
         "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"]
CLOSE_MINUTES = 10.0
# What PyEphem may differ by apart from Delta T (seconds): its VSOP87 is
# truncated and its apparent place simpler, up to about 18 s here.
EPHEMERIS_SLACK_S = 20.0
# What ERFA may differ by (seconds): both are complete modern models.
ERFA_SLACK_S = 1.0
# Delta T is observed up to now and forecast after.
FORECAST_FROM = 2025
CST = 8 * 3600
BEIJING_LMT = 7 * 3600 + 45 * 60 + 40
LMT_BEFORE_YEAR = 1929
JD_UNIX = 2440587.5
SWE_EPHE = "/usr/share/libswe/ephe"
ONE = dt.timedelta(days=1)

# Published days (China Standard Time) of recent terms: (year, term, month, day).
KNOWN = [
    (2000, 5, 3, 20), (2008, 2, 2, 4), (2021, 2, 2, 3), (2022, 23, 12, 22),
    (2023, 11, 6, 21), (2023, 23, 12, 22), (2024, 2, 2, 4), (2024, 5, 3, 20),
    (2024, 11, 6, 21), (2024, 15, 8, 22), (2024, 17, 9, 22), (2024, 23, 12, 21),
    (2025, 2, 2, 3), (2021, 23, 12, 21), (2023, 19, 10, 24), (2023, 20, 11, 8),
]

# Offsets of the mean-motion formula, minutes after 小寒.
FORMULA_MINUTES = [0, 21208, 42467, 63836, 85337, 107014, 128867, 150921, 173149, 195551,
                   218072, 240693, 263343, 285989, 308563, 331033, 353350, 375494, 397447,
                   419210, 440795, 462224, 483532, 504758]


def longitude(n):
    return (285 + 15 * n) % 360


def month_of(n):
    return n // 2 + 1


def zone_offset(year):
    return BEIJING_LMT if year < LMT_BEFORE_YEAR else CST


def jd_of_local(year, month, day, offset):
    """Julian day (UT) of 00:00 local on that day."""
    days = (dt.date(year, month, day) - dt.date(1970, 1, 1)).days
    return JD_UNIX + days - offset / 86400.0


def local_of_jd(jd, offset):
    """The local civil date-time of a UT Julian day, to the microsecond."""
    us = round((jd - JD_UNIX) * 86400e6) + offset * 1000000
    return dt.datetime(1970, 1, 1) + dt.timedelta(microseconds=us)


# ------------------------------------------------------------- Swiss Ephemeris

class Swe:
    SEFLG_SWIEPH = 2
    SEFLG_MOSEPH = 4

    def __init__(self):
        path = ctypes.util.find_library("swe")
        lib = None
        for name in ([path] if path else []) + ["libswe.so.2.0", "libswe.so.2", "libswe.so"]:
            try:
                lib = ctypes.CDLL(name)
                break
            except OSError:
                continue
        if lib is None:
            raise OSError("libswe not found (apt-get install libswe2.0 swe-basic-data)")
        self.lib = lib
        lib.swe_set_ephe_path(SWE_EPHE.encode())
        lib.swe_solcross_ut.restype = ctypes.c_double
        lib.swe_solcross_ut.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.c_int32,
                                        ctypes.c_char_p]
        lib.swe_calc_ut.restype = ctypes.c_int32
        lib.swe_calc_ut.argtypes = [ctypes.c_double, ctypes.c_int32, ctypes.c_int32,
                                    ctypes.POINTER(ctypes.c_double), ctypes.c_char_p]
        lib.swe_deltat.restype = ctypes.c_double
        lib.swe_deltat.argtypes = [ctypes.c_double]
        lib.swe_version.restype = ctypes.c_char_p
        lib.swe_version.argtypes = [ctypes.c_char_p]
        self.serr = ctypes.create_string_buffer(512)
        buf = ctypes.create_string_buffer(64)
        self.version = lib.swe_version(buf).decode()
        # The data files must be there: without them the library quietly falls
        # back on its analytical (Moshier) ephemeris.
        for year in (FIRST, LAST + 1):
            xx = (ctypes.c_double * 6)()
            flag = lib.swe_calc_ut(jd_of_local(year, 1, 1, 0), 0, self.SEFLG_SWIEPH, xx, self.serr)
            if flag < 0 or not flag & self.SEFLG_SWIEPH or flag & self.SEFLG_MOSEPH:
                raise OSError(f"Swiss Ephemeris data files missing in {SWE_EPHE} "
                              f"(apt-get install swe-basic-data): {self.serr.value.decode()}")

    def crossing(self, lon, jd_ut):
        """UT Julian day of the Sun's next arrival at apparent longitude lon."""
        self.serr.value = b""
        jd = self.lib.swe_solcross_ut(float(lon), jd_ut, self.SEFLG_SWIEPH, self.serr)
        if jd < jd_ut or self.serr.value:
            raise RuntimeError(f"swe_solcross_ut({lon}, {jd_ut}): {self.serr.value.decode()}")
        return jd

    def delta_t(self, jd_ut):
        return self.lib.swe_deltat(jd_ut) * 86400.0


# --------------------------------------------------------------------- PyEphem

def load_ephem():
    try:
        import ephem  # noqa: F401
    except ImportError:
        # Debian's python3-ephem, when another Python runs the script.
        sys.path.append("/usr/lib/python3/dist-packages")
        import ephem  # noqa: F401
    return ephem


class Ephem:
    def __init__(self):
        self.ephem = load_ephem()
        self.version = self.ephem.__version__
        self.sun = self.ephem.Sun()

    def _jd_to_date(self, jd):
        return self.ephem.Date(jd - 2415020.0)

    def crossing(self, lon, jd_guess):
        """UT Julian day of the Sun's arrival at apparent longitude lon near jd_guess."""
        e = self.ephem
        target = math.radians(lon)

        def f(d):
            self.sun.compute(d)
            ecl = e.Ecliptic(e.Equatorial(self.sun.g_ra, self.sun.g_dec, epoch=d), epoch=d)
            return (ecl.lon - target + math.pi) % (2 * math.pi) - math.pi

        d0 = self._jd_to_date(jd_guess)
        return float(e.newton(f, d0, d0 + 0.001)) + 2415020.0

    def delta_t(self, jd_ut):
        return self.ephem.delta_t(self._jd_to_date(jd_ut))


# ------------------------------------------------------------------------ ERFA

C_AU_PER_DAY = 173.1446326846693


class Erfa:
    """The apparent longitude of the Sun built from ERFA (the SOFA routines,
    Debian python3-erfa): Earth from epv00, light time, aberration (ab), frame
    bias and precession to the ecliptic of date (eqec06, IAU 2006), nutation in
    longitude (nut06a, IAU 2000A). Works on the TT scale, so it checks the
    ephemeris alone."""

    def __init__(self):
        try:
            import erfa
        except ImportError:
            sys.path.append("/usr/lib/python3/dist-packages")
            import erfa
        import numpy
        import warnings
        # epv00 warns for dates outside 1900..2100; its series still serve the
        # few days of light time and the first and last terms.
        warnings.filterwarnings("ignore", category=erfa.ErfaWarning)
        self.erfa, self.np = erfa, numpy
        self.version = erfa.__version__

    def longitude(self, tt):
        erfa, np = self.erfa, self.np
        d1, d2 = 2451545.0, tt - 2451545.0
        pvh, pvb = erfa.epv00(d1, d2)
        earth, velocity = pvb[0], pvb[1]
        tau = 0.0
        for _ in range(3):
            pvh2, pvb2 = erfa.epv00(d1, d2 - tau)
            r = (pvb2[0] - pvh2[0]) - earth
            tau = np.linalg.norm(r) / C_AU_PER_DAY
        dist = np.linalg.norm(r)
        v = velocity / C_AU_PER_DAY
        p = erfa.ab(r / dist, v, dist, math.sqrt(1 - float(np.dot(v, v))))
        ra, dec = erfa.c2s(p)
        lon, _ = erfa.eqec06(d1, d2, ra, dec)
        dpsi, _ = erfa.nut06a(d1, d2)
        return math.degrees(float(lon) + dpsi) % 360.0

    def crossing(self, lon, tt_guess):
        """TT Julian day of the Sun's arrival at apparent longitude lon near tt_guess."""
        tt = tt_guess
        for _ in range(8):
            miss = (self.longitude(tt) - lon + 180.0) % 360.0 - 180.0
            step = -miss / 0.9856
            tt += step
            if abs(step) < 1e-8:
                break
        return tt


# ------------------------------------------------------------------------- HKO

HKO_NAMES = ["Moderate Cold", "Severe Cold", "Spring Commences", "Spring Showers",
             "Insects Waken", "Vernal Equinox", "Bright & Clear", "Corn Rain",
             "Summer Commences", "Corn Forms", "Corn on Ear", "Summer Solstice",
             "Moderate Heat", "Great Heat", "Autumn Commences", "End of Heat", "White Dew",
             "Autumnal Equinox", "Cold Dew", "Frost", "Winter Commences", "Light Snow",
             "Heavy Snow", "Winter Solstice"]
HKO_RE = re.compile(r"^\s*(\d{4})/(\d{1,2})/(\d{1,2})\s.*?\s("
                    + "|".join(re.escape(n) for n in HKO_NAMES) + r")\s*$")


def read_hko(folder):
    """{(year, term): day} from the Hong Kong Observatory's yearly conversion
    tables (the English text files T<year>e.txt) found in a folder."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if not re.fullmatch(r"T\d{4}e\.txt", name):
            continue
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = HKO_RE.match(line.rstrip("\r\n"))
                if m:
                    y, mo, d = int(m.group(1)), int(m.group(2)), int(m.group(3))
                    out[(y, HKO_NAMES.index(m.group(4)))] = dt.date(y, mo, d)
    return out


# ----------------------------------------------------------------------- lunar

BAZI_RE = re.compile(r"Four Column Calculation.*?\(JiaZi Cycle\)\s*(\d+)\.(\d+)\.", re.S)
LUNAR_FIRST_DAY = dt.date(1900, 1, 31)
LUNAR_LAST_DAY = dt.date(2049, 12, 31)


def lunar_month_branch(day):
    """The branch (0..11) of `lunar`'s month pillar (BaZi) of a day, or None. Only
    the branch is read: on the day of 小寒 `lunar` gives the month a wrong stem."""
    out = subprocess.run(["lunar", str(day.year), str(day.month), str(day.day)],
                         capture_output=True, text=True, check=False).stdout
    m = BAZI_RE.search(out)
    return (int(m.group(2)) - 1) % 12 if m else None


def ask_lunar(terms):
    """For each jie term in `lunar`'s range: the day its month pillar turns, or
    None when it does not turn exactly once within three days of our day."""
    asks = {}
    for (y, n), (_, t) in terms.items():
        if n % 2 == 0 and LUNAR_FIRST_DAY + 3 * ONE <= t.date() <= LUNAR_LAST_DAY - 2 * ONE:
            asks[(y, n)] = [t.date() + k * ONE for k in range(-3, 3)]
    days = sorted({d for ds in asks.values() for d in ds})
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        pillar = dict(zip(days, pool.map(lunar_month_branch, days)))
    out = {}
    for key, ds in asks.items():
        turns = [ds[i] for i in range(1, len(ds))
                 if None not in (pillar[ds[i]], pillar[ds[i - 1]]) and pillar[ds[i]] != pillar[ds[i - 1]]]
        out[key] = turns[0] if len(turns) == 1 else None
    return out


# --------------------------------------------------------------------- formula

def formula_moment(y, n):
    """The mean-motion formula's local date-time of term n of year y."""
    ms = Fraction("31556925974.7") * (y - 1900) + FORMULA_MINUTES[n] * 60000
    whole = round(ms)  # Python rounds halves to the even value, as the formula does
    return dt.datetime(1900, 1, 6, 2, 5) + dt.timedelta(milliseconds=whole)


# ----------------------------------------------------------------- computation

def compute(swe):
    """{(year, term): (UT Julian day, local date-time)} from the Swiss Ephemeris."""
    out = {}
    for y in range(FIRST, LAST + 1):
        offset = zone_offset(y)
        for n in range(24):
            # The term falls between the 1st and the 25th of its month; the next
            # crossing after the month's start is the one.
            start = jd_of_local(y, month_of(n), 1, offset)
            jd = swe.crossing(longitude(n), start)
            out[(y, n)] = (jd, local_of_jd(jd, offset))
    return out


def minutes_in_month(y, n, t):
    return (t - dt.datetime(y, month_of(n), 1)) // dt.timedelta(minutes=1)


def sanity(terms):
    """The table's own rules: 24 terms a year in order, each in its month, about
    15.2 days apart. Returns the faults."""
    faults = []
    prev = None
    for y in range(FIRST, LAST + 1):
        for n in range(24):
            t = terms[(y, n)][1]
            if (t.year, t.month) != (y, month_of(n)):
                faults.append(f"{y} {NAMES[n]} {t} not in month {month_of(n)}")
            if prev is not None:
                gap = (t - prev).total_seconds() / 86400
                if not 14.5 < gap < 16.0:
                    faults.append(f"{y} {NAMES[n]} {t}: {gap:.2f} days after the term before")
            prev = t
    return faults


# ---------------------------------------------------------------------- output

def render_header():
    return f"""#pragma once
// The moments of the 24 solar terms, years {FIRST} to {LAST}.
// history/SolarTermTable.cpp is generated by scripts/gen_solar_terms.py.
#include <QtGlobal>

namespace qv::lunar {{

constexpr int kTermFirstYear = {FIRST};
constexpr int kTermLastYear = {LAST};

// kSolarTerms[y - kTermFirstYear][n]: the moment of term n (0 小寒 .. 23 冬至) of
// year y as whole minutes (truncated) after 00:00 on the first day of the term's
// month, n / 2 + 1, on the calendar's clock: UTC+8 from 1929, Beijing local mean
// time (UTC+7:45:40) before.
extern const quint16 kSolarTerms[kTermLastYear - kTermFirstYear + 1][24];

}} // namespace qv::lunar
"""


def render_source(terms):
    lines = [
        "// Generated by scripts/gen_solar_terms.py from the Swiss Ephemeris (DE431):",
        "// the moments the Sun's apparent longitude reaches 285, 300, ... 270 degrees,",
        "// cross-checked with ERFA, PyEphem, the `lunar` program and published days.",
        "// Do not edit by hand; run the script.",
        '#include "SolarTermTable.h"',
        "",
        "namespace qv::lunar {",
        "",
        "// Per year: 小寒 大寒 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至,",
        "//           小暑 大暑 立秋 处暑 白露 秋分 寒露 霜降 立冬 小雪 大雪 冬至;",
        "// minutes after the 1st of the term's month, 00:00 (a day is 1440).",
        f"const quint16 kSolarTerms[{LAST - FIRST + 1}][24] = {{",
    ]
    for y in range(FIRST, LAST + 1):
        vals = [minutes_in_month(y, n, terms[(y, n)][1]) for n in range(24)]
        assert all(0 <= v < 31 * 1440 for v in vals), y
        first = ", ".join(f"{v:5d}" for v in vals[:12])
        second = ", ".join(f"{v:5d}" for v in vals[12:])
        lines.append(f"    {{{first}, // {y}")
        lines.append(f"     {second}}},")
    lines += ["};", "", "} // namespace qv::lunar", ""]
    return "\n".join(lines)


def fmt(t):
    return t.strftime("%Y-%m-%d %H:%M:%S")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed files")
    ap.add_argument("--no-ephem", action="store_true")
    ap.add_argument("--no-erfa", action="store_true")
    ap.add_argument("--no-lunar", action="store_true")
    ap.add_argument("--hko", metavar="DIR",
                    help="also compare with the Hong Kong Observatory's T<year>e.txt files in DIR")
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "history"))
    args = ap.parse_args()

    try:
        swe = Swe()
    except OSError as e:
        print(e)
        return 2
    terms = compute(swe)
    print(f"swiss ephemeris {swe.version}: {len(terms)} terms {FIRST}..{LAST}")
    ok = True
    notes = {key: [] for key in terms}  # what each cross-check says, for the near-midnight list

    faults = sanity(terms)
    for f in faults:
        print("  FAULT", f)
    ok = ok and not faults
    print(f"sanity: 24 terms a year in order, each in its month: {'OK' if not faults else 'FAULTS'}")

    # ERFA: the ephemeris alone, on the TT scale.
    if not args.no_erfa:
        try:
            erfa = Erfa()
        except ImportError:
            erfa = None
            print("erfa: not installed (apt-get install python3-erfa), left out")
        if erfa:
            worst = 0.0
            for key, (jd, t) in terms.items():
                tt = jd + swe.delta_t(jd) / 86400.0
                diff = (erfa.crossing(longitude(key[1]), tt) - tt) * 86400.0
                worst = max(worst, abs(diff))
                notes[key].append(f"erfa {diff:+.1f} s")
                if abs(diff) > ERFA_SLACK_S:
                    print(f"  FAULT {key[0]} {NAMES[key[1]]}: ERFA differs by {diff:.1f} s (TT)")
                    ok = False
            print(f"erfa {erfa.version}: largest difference {worst:.2f} s on the TT scale")

    # PyEphem: a second ephemeris with its own Delta T.
    eph = None
    if not args.no_ephem:
        try:
            eph = Ephem()
        except ImportError:
            print("ephem: not installed (apt-get install python3-ephem), left out")
    spread = {}
    if eph:
        worst_tt = worst_ut = 0.0
        day_differs = []
        for (y, n), (jd, t) in terms.items():
            jd_e = eph.crossing(longitude(n), jd)
            dt_s, dt_e = swe.delta_t(jd), eph.delta_t(jd)
            diff_ut = (jd_e - jd) * 86400.0
            diff_tt = diff_ut + (dt_e - dt_s)
            worst_tt = max(worst_tt, abs(diff_tt))
            worst_ut = max(worst_ut, abs(diff_ut))
            spread[(y, n)] = abs(dt_e - dt_s)
            te = local_of_jd(jd_e, zone_offset(y))
            other = te.date() != t.date()
            notes[(y, n)].append(f"ephem {fmt(te)}" + (" (other day)" if other else ""))
            if other:
                day_differs.append((y, n, t, te))
            if abs(diff_tt) > EPHEMERIS_SLACK_S:
                print(f"  FAULT {y} {NAMES[n]}: the ephemerides differ by {diff_tt:.1f} s (TT)")
                ok = False
        print(f"ephem {eph.version}: largest difference {worst_tt:.1f} s on the TT scale,"
              f" {worst_ut:.1f} s with each one's Delta T; another day for {len(day_differs)} terms")
        for y, n, t, te in day_differs:
            print(f"  {y} {NAMES[n]}: swiss {fmt(t)}, ephem {fmt(te)}")

    # lunar: the day the month pillar turns, jie terms 1900..2049.
    if not args.no_lunar and shutil.which("lunar"):
        turns = ask_lunar(terms)
        differs = [(k, v) for k, v in sorted(turns.items()) if v != terms[k][1].date()]
        print(f"lunar: {len(turns)} jie terms (month pillar); another day for {len(differs)}")
        for key, v in turns.items():
            notes[key].append("lunar agrees" if v == terms[key][1].date() else f"lunar {v}")
        for (y, n), v in differs:
            t = terms[(y, n)][1]
            why = ""
            if y < LMT_BEFORE_YEAR:
                cst = t + dt.timedelta(seconds=CST - BEIJING_LMT)
                if cst.date() == v:
                    why = f" (the UTC+8 day: {fmt(cst)})"
            print(f"  {y} {NAMES[n]}: table {fmt(t)}, lunar turns the month on {v}{why}")
    elif not args.no_lunar:
        print("lunar: not installed (apt-get install lunar), left out")

    # The Hong Kong Observatory's tables, when given.
    if args.hko:
        hko = read_hko(args.hko)
        differs = [(k, v) for k, v in sorted(hko.items()) if k in terms and v != terms[k][1].date()]
        years = sorted({y for y, _ in hko})
        span = f"{years[0]}..{years[-1]}" if years else "none"
        print(f"hko: {len(hko)} terms read (years {span}); another day for {len(differs)}")
        for key, v in hko.items():
            if key in terms:
                notes[key].append("hko agrees" if v == terms[key][1].date() else f"hko {v}")
        for (y, n), v in differs:
            print(f"  {y} {NAMES[n]}: table {fmt(terms[(y, n)][1])}, HKO {v}")

    # Published days.
    wrong = [(y, n, dt.date(y, m, d)) for y, n, m, d in KNOWN
             if terms[(y, n)][1].date() != dt.date(y, m, d)]
    for y, n, want in wrong:
        print(f"  FAULT {y} {NAMES[n]}: {fmt(terms[(y, n)][1])}, published {want}")
    ok = ok and not wrong
    print(f"known: {len(KNOWN)} published days, {len(KNOWN) - len(wrong)} agree")

    # Near midnight: every source side by side; the Swiss Ephemeris's day stands.
    close = []
    for (y, n), (jd, t) in sorted(terms.items()):
        secs = (t - t.replace(hour=0, minute=0, second=0, microsecond=0)).total_seconds()
        margin = min(secs, 86400 - secs)
        if margin < CLOSE_MINUTES * 60:
            close.append((y, n, t, margin))
    print(f"near midnight: {len(close)} terms within {CLOSE_MINUTES:g} min; each keeps the"
          " Swiss Ephemeris's day")
    for y, n, t, margin in close:
        extra = [f"margin {margin:.0f} s"] + notes[(y, n)]
        if y >= FORECAST_FROM and (y, n) in spread and margin < spread[(y, n)] + EPHEMERIS_SLACK_S:
            extra.append(f"FORECAST: the Delta T models are {spread[(y, n)]:.0f} s apart")
        if y < LMT_BEFORE_YEAR:
            extra.append("Beijing local time")
        extra.append(f"formula {formula_moment(y, n).date()}")
        print(f"  {y} {NAMES[n]} {fmt(t)}: " + "; ".join(extra))

    # The formula the table replaces.
    changed = [(y, n, formula_moment(y, n), terms[(y, n)][1]) for y in range(1901, 2099 + 1)
               for n in range(24) if formula_moment(y, n).date() != terms[(y, n)][1].date()]
    print(f"formula: {len(changed)} of {199 * 24} terms of 1901..2099 on another day;"
          f" {sum(1 for c in changed if c[1] % 2 == 0)} of them jie terms")
    for y, n, f, t in changed:
        print(f"  {y} {NAMES[n]}: table {fmt(t)}, formula {fmt(f)}")

    header, source = render_header(), render_source(terms)
    paths = {os.path.join(args.out, "SolarTermTable.h"): header,
             os.path.join(args.out, "SolarTermTable.cpp"): source}
    if args.check:
        for path, text in paths.items():
            try:
                with open(path, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            print(f"committed {os.path.basename(path)}:", "matches" if same else "DIFFERS")
            ok = ok and same
    elif ok:
        for path, text in paths.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            print("wrote", os.path.normpath(path))
    print("table checked: OK" if ok else "table checked: FAULTS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
