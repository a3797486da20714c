#!/usr/bin/env python3
"""Writes SQL that fills the cleaning-line tables with realistic demo data.

Usage: demodata.py [--lots N] [--seasons 2025,2026] [--seed S] [--only-pp] > data.sql

N lots per season are delivered on PP documents (several documents per lot over
the spring and summer months), have field-inspection applications, and are taken
over into the cleaning register; older lots are finished, recent ones in progress.
Crates and storage places are filled for the register's lots.
The output is UTF-8 and starts with SET NAMES, so any client can load it.
"""
import argparse
import datetime
import random

SPECIES = [
    ("PSO", "pšenice ozimá", ["Bohemia", "Julie", "Sultan", "Rivero", "Annie", "Frisky"]),
    ("JEJ", "ječmen jarní", ["Bojos", "Laudis 550", "Sebastian", "Francin", "Overture"]),
    ("JEO", "ječmen ozimý", ["Wootan", "Valerie", "Sylvie", "KWS Meridian"]),
    ("ROZ", "řepka ozimá", ["Ladoga", "Arsenal", "Sherpa", "DK Exception"]),
    ("OVS", "oves setý", ["Zorro", "Atego", "Raven"]),
    ("HRA", "hrách setý", ["Astronaute", "Salamanca", "Gambit"]),
    ("ZIT", "žito ozimé", ["KWS Serafino", "Dankowskie Amber"]),
    ("TRI", "tritikale ozimé", ["Kasyno", "Trisol"]),
]
GENERATIONS = ["C1", "C2", "E", "SE", "ZS"]
TOWNS = ["Kroměříž", "Hulín", "Přerov", "Holešov", "Bystřice pod Hostýnem", "Zlín",
         "Otrokovice", "Uherské Hradiště", "Prostějov", "Vyškov", "Chropyně", "Kojetín"]
COMPANY_FORMS = ["ZD {town}", "Zemědělská společnost {town} a.s.", "AGRO {town} s.r.o.",
                 "Statek {town}, spol. s r.o.", "Rolnické družstvo {town}",
                 "{name} - soukromý zemědělec"]
SURNAMES = ["Novák", "Dvořák", "Černý", "Procházka", "Kučera", "Veselý", "Horák", "Němec",
            "Pokorný", "Marek", "Růžička", "Šťastný", "O'Brien"]
LINES = ["L1", "L2", "L3", "Petkus", "Cimbria", ""]
NOTES = ["", "", "", "vlhkost 14,5 %", "příměs plevelů", "nutno přečistit\r\nznovu na L2",
         "moření Vibrance", "vzorek odeslán do ÚKZÚZ"]


def q(text):
    return "'" + str(text).replace("\\", "\\\\").replace("'", "''") + "'"


def growers(rnd, count):
    result = []
    for i in range(count):
        town = rnd.choice(TOWNS)
        form = rnd.choice(COMPANY_FORMS)
        name = form.format(town=town, name=rnd.choice(SURNAMES) + " " + rnd.choice("JKMPV") + ".")
        ico = "%08d" % rnd.randrange(10000000, 99999999)
        result.append({"podnik": str(100 + i), "ico": ico, "name": name, "town": town})
    return result


def insert(table, columns, rows, out, chunk=500):
    for start in range(0, len(rows), chunk):
        part = rows[start:start + chunk]
        out.append("INSERT INTO %s (%s) VALUES\n%s;" % (
            table, ",".join(columns), ",\n".join("(" + ",".join(r) + ")" for r in part)))


def season(year, lot_count, grower_list, rnd, out, with_register):
    two = str(year)[2:]
    pp_rows, prih_rows, vu_rows, crate_rows = [], [], [], []
    used = set()
    today = datetime.date.today()
    for index in range(lot_count):
        grower = rnd.choice(grower_list)
        code, species, varieties = rnd.choice(SPECIES)
        variety = rnd.choice(varieties)
        generation = rnd.choice(GENERATIONS)
        while True:
            application = "%05d" % rnd.randrange(10000, 99999)
            if (grower["podnik"], application) not in used:
                used.add((grower["podnik"], application))
                break
        partie = two + application
        kodpar = "CZ %s-%s-%s" % (two, grower["podnik"], application)
        cela = "%s-%s-%s" % (two, grower["podnik"], application)
        seed_name = "%s %s %s" % (species, variety, generation)
        start = datetime.date(year, 3, 1) + datetime.timedelta(days=rnd.randrange(0, 150))
        docs = rnd.randint(2, 5)
        total = 0.0
        extra_apps = []
        if rnd.random() < 0.15:
            extra_apps = ["%05d" % rnd.randrange(10000, 99999) for _ in range(rnd.randint(1, 2))]
        slou = ",".join([application] + extra_apps) if extra_apps else ""
        for d in range(docs):
            weight = round(rnd.uniform(3000, 28000), rnd.choice([0, 0, 1, 2]))
            total += weight
            den = start + datetime.timedelta(days=rnd.randrange(0, 40))
            pp_rows.append([q("PP%s%06d" % (two, len(pp_rows) + 1)), q(den.isoformat()),
                            q(grower["podnik"]), q(partie), q(grower["ico"]), q(grower["name"]),
                            q(grower["town"]), q(kodpar), q(code), q(variety[:3].upper()),
                            q(generation), q(species), q(variety), q(seed_name),
                            "%.2f" % weight, q(slou)])
        for app in [application] + extra_apps:
            area = round(rnd.uniform(4, 80), 2)
            prih_rows.append([q(app), q(str(year)), q(grower["podnik"]), "%.2f" % area,
                              "%.2f" % round(area * rnd.uniform(4.5, 9.0), 2)])
        if not with_register:
            continue
        poradi = len(vu_rows) + 1
        taken = start + datetime.timedelta(days=rnd.randrange(20, 60))
        finished = taken <= today and rnd.random() < 0.6
        mnozvu = round(total * rnd.uniform(0.9, 1.0))
        odhadpr = round(rnd.uniform(70, 95), 1)
        mnozci = round(mnozvu * rnd.uniform(0.65, 0.95)) if finished else 0
        area = sum(float(r[3]) for r in prih_rows[-1 - len(extra_apps):])
        estimate = sum(float(r[4]) for r in prih_rows[-1 - len(extra_apps):])
        ukonceno = taken + datetime.timedelta(days=rnd.randrange(1, 20)) if finished else None
        pr = round(100 * mnozci / total, 2) if finished else 0
        vynos = round(mnozci / area, 2) if finished and area > 0 else 0
        in_progress = taken <= today
        vu_rows.append([str(year), str(poradi), q(grower["podnik"]), q(partie), q(code),
                        q(variety[:3].upper()), q(species), q(variety), q(generation),
                        q(seed_name), q(grower["ico"]), q(grower["name"]), q(kodpar),
                        q(application), q(cela), "%.2f" % total, "%.2f" % area,
                        "%.2f" % estimate,
                        q(taken.isoformat()) if in_progress else "NULL",
                        str(mnozvu if in_progress else 0),
                        q(rnd.choice(LINES)), q(rnd.choice(LINES)), q(""),
                        "%.4f" % odhadpr, "%.2f" % round(mnozvu * odhadpr / 100, 2),
                        str(mnozci), q(ukonceno.isoformat()) if ukonceno else "NULL",
                        "%.2f" % pr, "%.2f" % vynos, q(rnd.choice(NOTES))])
        if finished:
            for part in range(1, rnd.randint(2, 4)):
                crate_rows.append((cela, part, seed_name, species, variety, generation, ukonceno))
    insert("pp", ["CISLOPP", "den", "PODNIK", "PARTIE", "ICO", "NAZEVPODNI", "SIDLO", "KODPAR",
                  "DRUH", "ODRUDA", "STUPEN", "NAZ_DRU", "NAZ_ODRU", "NAZEVOSIVA", "HMOTNOSTPP",
                  "sloupartie"], pp_rows, out)
    insert("prihpre", ["CISLO_PRIH", "rok", "PODNIK", "UZN_PLOCH", "ODHAD_VYN"], prih_rows, out)
    insert("pp_vu", ["ROKS", "PORADI", "PODNIK", "PARTIE", "DRUH", "ODRUDA", "NAZ_DRU", "NAZ_ODRU",
                     "STUPEN", "NAZEVOSIVA", "ICO", "NAZEVPODNI", "KODPAR", "CISLO_PRIH",
                     "PARTIECELA", "SUMAPP", "UZN_PLOCH", "ODHAD_VYN", "DAT_VU", "MNOZVU",
                     "LINKA1", "LINKA2", "LINKA3", "ODHADPR", "ODHADVU", "MNOZCI", "UKONCENO",
                     "PR", "VYNOS", "POZNAMKA"], vu_rows, out)
    return crate_rows


def crates_and_places(crate_rows, rnd, out):
    places, crates = [], []
    number = 1
    halls = ["A", "B", "C"]
    single = ["%s%02d" % (h, i) for h in halls for i in range(1, 41)]
    free_single = list(single)
    rnd.shuffle(free_single)
    for (cela, part, seed_name, species, variety, generation, day) in crate_rows:
        balance = rnd.choice([0, 0, round(rnd.uniform(200, 1000))])
        place = free_single.pop() if free_single and rnd.random() < 0.5 else rnd.choice(["SKLAD1", "SKLAD2", "RAMPA"])
        crates.append([str(number), q("%s-%02d" % (cela, part)), q(place), str(balance),
                       str(max(balance, 800)), str(balance), q("kg"), q(""), q("VU"),
                       q(species), q(variety), q(generation), q(seed_name),
                       q(day.isoformat()), q(day.isoformat()), q("DU")])
        if place in single:
            places.append([q(place), q("K" + place), "1", str(number)])
        number += 1
        if number == 4301:
            number = 5001  # the register's panel shows crates up to 4300 only
    for place in free_single:
        places.append([q(place), q("K" + place), "1", "0"])
    for name, code, count in [("SKLAD1", "S1", 400), ("SKLAD2", "S2", 250), ("RAMPA", "R", 30)]:
        places.append([q(name), q(code), str(count), "0"])
    # crates above 4300 belong to other lines and never show in the register's panel
    first_other = max(number, 4301)
    for extra in range(20):
        crates.append([str(first_other + extra), q("99-999-99999-%02d" % (extra + 1)), q("SKLAD2"),
                       str(rnd.choice([0, 500])), "500", "0", q("kg"), q(""), q("MO"), q("pšenice ozimá"),
                       q("Julie"), q("C1"), q("pšenice ozimá Julie C1"), q("2025-09-01"),
                       q("2025-09-01"), q("MO")])
    insert("sklmista", ["misto", "kod", "pocetmist", "cislo"], places, out)
    insert("sklpalety", ["cislo", "PARTIECELA", "MISTO", "ZUSTATEK", "PUVZUSTA", "ZBYTEK", "MJ",
                         "LOMENI", "STREDISKO", "NAZ_DRU", "NAZ_ODRU", "STUPEN", "NAZEVOSIVA",
                         "DATUMBAL", "PPOHYB", "CPC"], crates, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lots", type=int, default=300, help="lots per season")
    parser.add_argument("--seasons", default="2025,2026")
    parser.add_argument("--seed", type=int, default=2025)
    parser.add_argument("--only-pp", action="store_true", help="PP documents without register rows")
    args = parser.parse_args()
    rnd = random.Random(args.seed)
    out = ["SET NAMES utf8mb4;", "SET autocommit=0;"]
    grower_list = growers(rnd, max(20, args.lots // 8))
    crate_rows = []
    for year in [int(y) for y in args.seasons.split(",") if y]:
        crate_rows += season(year, args.lots, grower_list, rnd, out, not args.only_pp)
    if not args.only_pp:
        crates_and_places(crate_rows, rnd, out)
    out.append("COMMIT;")
    print("\n".join(out))


if __name__ == "__main__":
    main()
