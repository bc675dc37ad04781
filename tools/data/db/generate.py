#!/usr/bin/env python3
"""Writes the text sources of the shipped databases (kivo, meta and the
language databases eng, fre, ger) into OUTPUT (default: ./datasrc), one
schema file and one CSV file per table, for dbbuild. The build runs it; the
output is the same on every run (a fixed generator, no clock, no hashing of
addresses), and it takes well under a second.

    generate.py [OUTPUT]

The world itself (countries, syllables, competitions, squad rules) is in
world.py; the fixed texts of the language databases in texts.py.
"""
import csv
import io
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import texts  # noqa: E402
import world as W  # noqa: E402


class Lcg:
    """The project's 15-bit generator (x = x * 214013 + 2531011)."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def next(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return (self.x >> 16) & 0x7FFF

    def between(self, lo, hi):
        return lo + self.next() % (hi - lo + 1)

    def pick(self, items):
        return items[self.next() % len(items)]

    def chance(self, percent):
        return self.next() % 100 < percent

    def goals(self, mean):
        """A small count around mean (sum of six draws)."""
        n = 0
        for _ in range(6):
            if self.next() % 1000 < int(mean * 1000 / 6):
                n += 1
        return n



def formation_ids():
    """The ids of the formation names list that tools/formgen writes as
    "teamformationnames": teams pick their formation among them."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data_form", "names.txt")
    ids = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#")[0].split()
            if words:
                ids.append(int(words[0]))
    return sorted(ids)


FORMATION_IDS = formation_ids()

def day_number(y, m, d):
    """Day 1 is 15 October 1582 (the Julian Day Number minus 2299160)."""
    a = int((m - 14) / 12)  # truncated toward zero, as the game's integer arithmetic
    jdn = (1461 * (y + 4800 + a)) // 4 + (367 * (m - 2 - 12 * a)) // 12 - (3 * ((y + 4900 + a) // 100)) // 4 + d - 32075
    return jdn - 2299160


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def write_table(folder, order, name, columns, rows):
    """columns: list of (name, kind) with kind 'int' (a key), 'float',
    'string' or 'packed LO HI'."""
    os.makedirs(folder, exist_ok=True)
    base = "%02d_%s" % (order, name)
    with open(os.path.join(folder, base + ".schema"), "w", encoding="utf-8") as f:
        f.write("table %s\n" % name)
        for col, kind in columns:
            f.write("column %s %s\n" % (col, kind))
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow([c for c, _ in columns])
    for r in rows:
        w.writerow([r.get(c, 0) for c, _ in columns])
    with open(os.path.join(folder, base + ".csv"), "w", encoding="utf-8") as f:
        f.write(out.getvalue())


ID = "packed 0 300000"
ID_OR_NONE = "packed -1 300000"
KEY = "packed -1 268435455"  # competition keys (28 bits) or -1
SMALL = "packed 0 255"
RATING = "packed 0 99"
COLOUR = "packed 0 63"
DAY = "packed 0 262143"


# ------------------------------------------------------------------ clubs
class Club:
    def __init__(self, team_id, country, league, strength, town, name):
        self.id = team_id
        self.country = country
        self.league = league
        self.strength = strength  # 0-100: where the club stands
        self.town = town
        self.name = name
        self.players = []  # dicts, in squad order
        self.stadium = 0


def short_name(name, town):
    """The 15-character name: the full one, or the town alone."""
    if len(name) <= 15:
        return name
    return town[:15]


def make_clubs(rnd):
    clubs, used_towns = [], set()
    for c in W.COUNTRIES:
        a, b = c["towns"]
        towns = []
        while len(towns) < c["top"] + c["second"]:
            t = rnd.pick(a) + rnd.pick(b)
            if t not in used_towns:
                used_towns.add(t)
                towns.append(t)
        for division, count in ((1, c["top"]), (2, c["second"])):
            league = W.top_league(c) if division == 1 else W.second_league(c)
            for i in range(count):
                town = towns.pop(0)
                # Top clubs are strong, the foot of the second division weak.
                if division == 1:
                    strength = 82 - (i * 30) // (count - 1) + (c["id"] % 3) * 2
                else:
                    strength = 54 - (i * 20) // (count - 1)
                team_id = c["id"] * 100 + (division - 1) * 40 + i + 1
                name = c["clubs"][(i * 5 + division) % len(c["clubs"])].format(town)
                clubs.append(Club(team_id, c, league, strength, town, name))
    return clubs


def nation_team_id(country):
    return 1000 + country["id"]


# ---------------------------------------------------------------- players
def role_counts(size):
    gk = W.SQUAD_SHARE["GK"]
    outfield = size - gk
    d = round(outfield * W.SQUAD_SHARE["DEF"])
    m = round(outfield * W.SQUAD_SHARE["MID"])
    return {"GK": gk, "DEF": d, "MID": m, "FWD": outfield - d - m}


def make_player(rnd, club, role, pid, names_used):
    c = club.country
    age = rnd.between(17, 38)
    month, day = rnd.between(1, 12), rnd.between(1, 28)
    # Aged age on the world's current date.
    born = (W.TODAY[0] - age - (0 if (month, day) <= W.TODAY[1:] else 1), month, day)
    # Peak years: 25-31; the young and the old a little weaker.
    age_term = -10 + age if age < 25 else (0 if age <= 31 else 31 - age)
    level = clamp(club.strength + rnd.between(-12, 6) + age_term // 2, 28, 90)
    attrs = {}
    for a in W.ATTRS:
        v = level + rnd.between(-7, 7) + W.PROFILE[role].get(a, 0)
        if a in W.GK_ATTRS and role != "GK":
            v = rnd.between(5, 25)
        attrs[a] = clamp(v, 1, 99)
    attrs["injuryprone"] = rnd.between(5, 60)
    attrs["consistency"] = clamp(level + rnd.between(-15, 10), 1, 99)
    if age >= 33:
        attrs["pace"] = clamp(attrs["pace"] - (age - 32) * 3, 1, 99)
        attrs["acceleration"] = clamp(attrs["acceleration"] - (age - 32) * 3, 1, 99)
    while True:
        first = rnd.pick(c["first"])
        surname = rnd.pick(c["surname"][0]) + rnd.pick(c["surname"][1])
        if (first, surname) not in names_used:
            names_used.add((first, surname))
            break
    nationality = c["id"]
    if rnd.chance(12):  # a few foreigners in every league
        nationality = rnd.pick(W.COUNTRIES)["id"]
    height = clamp(178 + rnd.between(-9, 9) + (8 if role == "GK" else 0) + (3 if role == "DEF" else 0), 163, 204)
    weight = clamp(height - 105 + rnd.between(-6, 8), 58, 98)
    p = {"playerid": pid, "assetid": pid, "role": role, "height": height, "weight": weight,
         "preferredfoot": 0 if rnd.chance(24) else 1, "specificfaceid": 0, "disablestarhead": 0,
         "nationality": nationality, "current": rnd.between(0, 40), "level": level,
         "firstname": first, "surname": surname, "birthdate": day_number(*born), "age": age}
    p["potential"] = clamp(level + (max(0, 26 - age) * rnd.between(1, 3)), level, 99)
    for name, lo, hi in W.LOOKS:
        p[name] = rnd.between(lo, hi)
    for i in range(1, 6):
        p["accessoryid%d" % i] = rnd.between(1, 6) if rnd.chance(15) else 0
        p["accessorycolor%d" % i] = rnd.between(0, 15)
    p.update(attrs)
    # Contract: a year from 2005 to 2009; value in thousands, from level and age.
    p["contractvaliduntil"] = 2005 + rnd.between(0, 4)
    value = max(25, (level - 40) ** 2 * 4 + rnd.between(0, 200))
    if age > 30:
        value //= 2
    p["value"] = min(value, 60000)
    return p


def make_squads(rnd, clubs):
    names_used = set()
    for club in clubs:
        size = rnd.between(22, 30)
        counts = role_counts(size)
        k = 0
        for role in W.ROLES:
            for _ in range(counts[role]):
                pid = club.id * 100 + k + 1
                club.players.append(make_player(rnd, club, role, pid, names_used))
                k += 1
        assign_positions(rnd, club)


def assign_positions(rnd, club):
    """Best of each role into the 4-4-2, then the bench, the rest reserves;
    starters prefer the position they play."""
    by_role = {r: sorted([p for p in club.players if p["role"] == r], key=lambda p: -p["level"]) for r in W.ROLES}
    taken = set()
    order = []
    for pos, role in W.LINEUP:
        p = next(q for q in by_role[role] if q["playerid"] not in taken)
        taken.add(p["playerid"])
        p["position"] = pos
        p["preferredposition1"] = pos
        order.append(p)
    for role in W.BENCH:
        p = next(q for q in by_role[role] if q["playerid"] not in taken)
        taken.add(p["playerid"])
        p["position"] = 32
        order.append(p)
    for p in club.players:
        if p["playerid"] not in taken:
            p["position"] = 33
            order.append(p)
    for p in club.players:
        if "preferredposition1" not in p:
            p["preferredposition1"] = rnd.pick(W.PREFERRED[p["role"]][:6])
    # Shirt numbers: 1 the keeper, 2-11 the line-up, then the rest.
    for n, p in enumerate(order):
        p["jerseynumber"] = n + 1 if n < 11 else n + 2 + (3 if n >= 20 else 0)
    club.players = order


def overall(p):
    """A rough overall for choosing national squads (the game computes its
    own from the rating table)."""
    return p["level"]


# --------------------------------------------------------- competitions
def round_robin(teams):
    """Circle method: rounds of (home, away) index pairs; a bye for an odd
    count."""
    t = list(range(len(teams)))
    if len(t) % 2:
        t.append(None)
    n = len(t)
    rounds = []
    for r in range(n - 1):
        pairs = []
        for i in range(n // 2):
            a, b = t[i], t[n - 1 - i]
            if a is not None and b is not None:
                pairs.append((a, b) if (r + i) % 2 == 0 else (b, a))
        rounds.append(pairs)
        t = [t[0]] + [t[-1]] + t[1:-1]
    return rounds


class Season:
    def __init__(self, rnd):
        self.rnd = rnd
        self.rtsg, self.lookup, self.fixtures = [], [], []
        self.per_day = {}
        self.today = day_number(*W.TODAY)
        self.history = []

    def game_number(self, day):
        n = self.per_day.get(day, 0)
        self.per_day[day] = n + 1
        return (day << 10) | n

    def group(self, key, asset, kind, stage_index, games_per_team, months, career=1):
        self.rtsg.append({"rtsg": key, "asset_id": asset, "tournament_type": kind,
                          "stage_tournament_index": stage_index, "num_games_per_team": games_per_team,
                          "start_month": months[0], "end_month": months[1], "start_week": 0, "end_week": 3,
                          "start_next_year": 0, "end_next_year": 1 if months[1] < months[0] else 0,
                          "monday": 0, "tuesday": 3 if kind == 0 else 1, "wednesday": 5 if kind == 0 else 1,
                          "thursday": 0, "friday": 0, "saturday": 7 if kind == 1 else 2,
                          "sunday": 4 if kind == 1 else 1, "appears_in_career": career, "qualify_from_this_year": 0,
                          "first_played_in_year": 2004, "is_play_off_tournament": 0})

    def slots(self, key, teams, qualify=True, move_from=None):
        rows = []
        for s, team in enumerate(teams):
            rows.append({"rtsgt": key | s, "team_id": team.id if team else -1, "move_to_rtsgt": key | s,
                         "move_from_rtsgt": move_from[s] if move_from else -1,
                         "qualify_from_rtsgt": (key | s) if qualify else -1})
        self.lookup += rows
        return rows

    def play(self, home, away):
        gh = self.rnd.goals(1.45 + (home.strength - away.strength) / 40.0)
        ga = self.rnd.goals(1.05 + (away.strength - home.strength) / 40.0)
        return gh, ga

    def fixture(self, key, day, slot_rows, hs, as_, home, away, left):
        played = day < self.today
        row = {"game_number": self.game_number(day), "rtsg": key, "home": hs, "away": as_,
               "num_games_left_in_group": left, "home_id": home.id, "away_id": away.id,
               "home_score": -1, "away_score": -1, "home_penalty": -1, "away_penalty": -1,
               "time": 15 * 60 if day % 7 == 3 else 20 * 60}  # Saturdays 15:00, else 20:00
        if played:
            gh, ga = self.play(home, away)
            row["home_score"], row["away_score"] = gh, ga
            for slot, f, a in ((slot_rows[hs], gh, ga), (slot_rows[as_], ga, gh)):
                slot["num_goals_for"] = slot.get("num_goals_for", 0) + f
                slot["num_goals_against"] = slot.get("num_goals_against", 0) + a
                kind = "num_wins" if f > a else ("num_draws" if f == a else "num_losses")
                slot[kind] = slot.get(kind, 0) + 1
                if a == 0:
                    slot["num_clean_sheets"] = slot.get("num_clean_sheets", 0) + 1
                slot["num_yellow_cards"] = slot.get("num_yellow_cards", 0) + self.rnd.between(0, 4)
                slot["num_red_cards"] = slot.get("num_red_cards", 0) + (1 if self.rnd.chance(6) else 0)
        self.fixtures.append(row)
        return row

    def league(self, key, asset, teams, first_day):
        rows = self.slots(key, teams)
        self.group(key, asset, 1, 0, 2, (8, 5))
        rounds = round_robin(teams)
        rounds += [[(b, a) for a, b in r] for r in rounds]
        total = sum(len(r) for r in rounds)
        left = total
        for r, pairs in enumerate(rounds):
            day = first_day + 7 * r
            for a, b in pairs:
                self.fixture(key, day, rows, a, b, teams[a], teams[b], left)
                left -= 1

    def knockout(self, base, asset, teams, first_day, stage_days, games_per_team=1):
        """Stages of two-team groups from len(teams) down to the final; the
        first stage's ties are drawn in order, later stages wait for the
        winners (move_from_rtsgt: the earlier group's first place)."""
        stage = 0
        previous = None
        size = len(teams)
        while size >= 2:
            ties = size // 2
            index = {2: 0, 4: 2, 8: 3, 16: 4}.get(size, 5 if size == 32 else 6)
            winners = []
            for g in range(ties):
                key = base | (stage << 16) | ((g + 1) << 8)
                self.group(key, asset, 0, index, games_per_team, (8, 5))
                if previous is None:
                    pair = [teams[2 * g], teams[2 * g + 1]]
                    rows = self.slots(key, pair, qualify=False)
                else:
                    pair = [previous[2 * g], previous[2 * g + 1]]
                    sources = [base | ((stage - 1) << 16) | ((2 * g + 1) << 8), base | ((stage - 1) << 16) |
                               ((2 * g + 2) << 8)]
                    rows = self.slots(key, [t for t in pair], qualify=False, move_from=sources)
                day = first_day + stage_days * stage
                if all(pair):
                    fx = self.fixture(key, day, rows, 0, 1, pair[0], pair[1], 1)
                    if fx["home_score"] >= 0:
                        hs, as_ = fx["home_score"], fx["away_score"]
                        if hs == as_:  # decided on penalties
                            fx["home_penalty"] = 4 + self.rnd.between(0, 1)
                            fx["away_penalty"] = 9 - fx["home_penalty"]
                            hs, as_ = fx["home_penalty"], fx["away_penalty"]
                        winners.append(pair[0] if hs > as_ else pair[1])
                        continue
                winners.append(None)
            # Later stages hold their winners only once a tie is played.
            previous = winners
            stage += 1
            size //= 2

    def groups_then_knockout(self, base, asset, teams, group_size, first_day, games_per_team, ko_days):
        groups = [teams[i:i + group_size] for i in range(0, len(teams), group_size)]
        for g, members in enumerate(groups):
            key = base | ((g + 1) << 8)
            rows = self.slots(key, members, qualify=False)
            self.group(key, asset, 1, 5, games_per_team, (9, 12))
            rounds = round_robin(members)
            if games_per_team == 2:
                rounds += [[(b, a) for a, b in r] for r in rounds]
            left = sum(len(r) for r in rounds)
            for r, pairs in enumerate(rounds):
                for a, b in pairs:
                    self.fixture(key, first_day + 14 * r, rows, a, b, members[a], members[b], left)
                    left -= 1
        # Knock-out: the first two of each group, drawn crosswise.
        size = 2 * len(groups)
        stage = 1
        while size >= 2:
            ties = size // 2
            index = {2: 0, 4: 2, 8: 3, 16: 4}[size]
            for t in range(ties):
                key = base | (stage << 16) | ((t + 1) << 8)
                self.group(key, asset, 0, index, 1, (2, 5))
                if stage == 1:
                    g1, g2 = (2 * t) % len(groups), (2 * t + 1) % len(groups)
                    sources = [base | ((g1 + 1) << 8) | 0, base | ((g2 + 1) << 8) | 1]
                else:
                    sources = [base | ((stage - 1) << 16) | ((2 * t + 1) << 8),
                               base | ((stage - 1) << 16) | ((2 * t + 2) << 8)]
                self.slots(key, [None, None], qualify=False, move_from=sources)
            stage += 1
            size //= 2


def make_season(rnd, clubs, nations):
    s = Season(rnd)
    start = day_number(*W.SEASON_START)
    for c in W.COUNTRIES:
        top = [k for k in clubs if k.league == W.top_league(c)]
        second = [k for k in clubs if k.league == W.second_league(c)]
        r = c["region"] << 24
        s.league(r | (1 << 20) | 0x100, W.top_league(c), top, start)
        s.league(r | (2 << 20) | 0x100, W.second_league(c), second, start)
        # The national cup: 32 clubs, the first round played in August.
        entrants = (top + second)[:32]
        order = list(range(32))
        for i in range(31, 0, -1):  # the project's shuffle
            j = rnd.next() % (i + 1)
            order[i], order[j] = order[j], order[i]
        s.knockout(r | (3 << 20), W.national_cup(c), [entrants[i] for i in order], start + 25, 28)
        s.history += [(W.national_cup(c), year, rnd.pick(top[:6]).id, rnd.pick(top).id) for year in range(1996, 2004)]
        s.history += [(W.top_league(c), year, rnd.pick(top[:5]).id, rnd.pick(top[:10]).id) for year in range(1996, 2004)]
    # The continental cup: the best five clubs of each country and the next
    # two of the two strongest leagues, eight groups of four.
    best = []
    for c in W.COUNTRIES:
        best += [k for k in clubs if k.league == W.top_league(c)][:5]
    best += [k for k in clubs if k.league == W.top_league(W.COUNTRIES[0])][5:6]
    best += [k for k in clubs if k.league == W.top_league(W.COUNTRIES[4])][5:6]
    seeded = [best[(i % 8) * 4 + i // 8] for i in range(32)]
    s.groups_then_knockout((W.CONTINENT_REGION << 24) | (1 << 20), W.CONTINENTAL_CUP, seeded, 4,
                           start + 17, 2, 14)
    s.history += [(W.CONTINENTAL_CUP, year, rnd.pick(best[:8]).id, rnd.pick(best).id) for year in range(1996, 2004)]
    # The national-team tournament: two groups of three, then semi-finals
    # and the final.
    s.groups_then_knockout((W.NATIONS_REGION << 24) | (1 << 20), W.NATIONS_CUP, nations, 3, start + 11, 1, 21)
    return s


# ------------------------------------------------------------------ main
def main_db(out, rnd):
    clubs = make_clubs(rnd)
    make_squads(rnd, clubs)
    club_of = {p["playerid"]: k for k in clubs for p in k.players}
    all_players = [p for k in clubs for p in k.players]

    # National teams: each country's best 23 of its own nationality.
    nations = []
    nation_links = []
    for c in W.COUNTRIES:
        team = Club(nation_team_id(c), c, W.INTERNATIONAL_LEAGUE, 80, c["names"][0], c["names"][0])
        own = [p for p in all_players if p["nationality"] == c["id"]]
        for role, count in (("GK", 3), ("DEF", 8), ("MID", 7), ("FWD", 5)):
            picks = sorted([p for p in own if p["role"] == role], key=lambda p: -overall(p))[:count]
            team.players += picks
        nations.append(team)
        used = set()
        for slot, (pos, role) in enumerate(W.LINEUP):
            p = next(q for q in team.players if q["role"] == role and q["playerid"] not in used)
            used.add(p["playerid"])
            nation_links.append({"teamid": team.id, "playerid": p["playerid"], "jerseynumber": slot + 1,
                                 "position": pos})
        n = 12
        for p in team.players:
            if p["playerid"] not in used:
                nation_links.append({"teamid": team.id, "playerid": p["playerid"], "jerseynumber": n,
                                     "position": 32 if n <= 16 else 33})
                n += 1
        team.strength = sum(overall(p) for p in team.players) // len(team.players)

    season = make_season(rnd, clubs, nations)

    # Stadiums: one per club (small grounds in the second divisions), one
    # national arena per country.
    stadiums = []
    for k in clubs:
        if k.league % 10 == 1:
            cap = 14000 + k.strength * 520 + rnd.between(0, 6000)
        else:
            cap = 3500 + k.strength * 160 + rnd.between(0, 3000)
        k.stadium = len(stadiums) + 1
        stadiums.append({"stadiumid": k.stadium, "hometeamid": k.id, "capacity": cap,
                         "stadiumtype": 0 if cap >= 20000 else 1, "countryid": k.country["id"],
                         "name": "%s %s" % (k.town, rnd.pick(W.GROUND_WORDS))})
    for n in nations:
        n.stadium = len(stadiums) + 1
        stadiums.append({"stadiumid": n.stadium, "hometeamid": n.id, "capacity": 60000 + rnd.between(0, 25000),
                         "stadiumtype": 0, "countryid": n.country["id"], "name": "%s National Arena" % n.name})

    # Teams, their specials, kits and managers.
    teams, special, kits, managers, ltl = [], [], [], [], []
    palette = texts.PALETTE
    for k in clubs + nations:
        country_clubs = [c for c in clubs if c.country is k.country and c is not k]
        rival = rnd.pick(country_clubs).id if k in clubs else nation_team_id(rnd.pick(W.COUNTRIES))
        teams.append({"teamid": k.id, "assetid": k.id, "stadiumid": k.stadium, "trainingstadiumid": k.stadium,
                      "opponent": rival, "balltype": rnd.between(0, 5), "adboardid": rnd.between(0, 20),
                      "speechcountryid": k.country["id"], "genericbanner": 0 if k.strength > 60 else 1,
                      "wetkit": rnd.between(0, 1), "generickitid": rnd.between(0, 30),
                      "formationid": rnd.pick(FORMATION_IDS), "withoutball": rnd.between(0, 2),
                      "attack": rnd.between(0, 2), "offsidetrap": rnd.between(0, 1), "countryid": k.country["id"]})
        squad = [p for p in k.players]
        linked = squad if k in clubs else [p for p in squad]
        starters = [p for p in linked if p.get("position", 33) < 32] if k in clubs else linked[:11]
        captain = max(starters, key=lambda p: (p["age"], p["playerid"]))
        finisher = max(starters, key=lambda p: (p["shotaccuracy"], p["playerid"]))
        crosser = sorted(starters, key=lambda p: (-p["crossing"], p["playerid"]))
        taker = max(starters, key=lambda p: (p["longballs"] + p["shotpower"], p["playerid"]))
        special.append({"teamid": k.id, "captain": captain["playerid"], "leftcornerkicktakerid": crosser[0]["playerid"],
                        "rightcornerkicktakerid": crosser[1]["playerid"], "kicktakerid": taker["playerid"],
                        "penaltytakerid": finisher["playerid"]})
        c1, c2 = rnd.between(1, 63), rnd.between(1, 63)
        while c2 == c1:
            c2 = rnd.between(1, 63)
        # The second kit keeps clear of the first, the keeper's of both and
        # of skin; the colours move along the palette rather than being
        # drawn again, so the rest of the world stays as it was.
        c2 = texts.clear_colour(c2, [c1])
        keeper = texts.clear_colour(rnd.between(1, 63), [c1, c2], avoid_skin=True)
        for kind, (jersey, other) in enumerate(((c1, c2), (c2, c1), (keeper, 1))):
            r, g, b = palette[jersey - 1]
            h, sat, val = texts.hsv_hundredths(r, g, b)
            kits.append({"teamid": k.id, "kittype": kind, "jerseycolor1": jersey, "jerseycolor2": other,
                         "jerseycolor3": jersey, "numbercolor": other, "namecolor": other,
                         "shortcolor1": other if kind != 2 else texts.keeper_shorts(jersey), "shortcolor2": jersey, "shortcolor3": other,
                         "shortnumbercolor": jersey, "sockcolor1": jersey, "sockcolor2": other,
                         "collargeometry": rnd.between(1, 5), "kitfont": rnd.between(1, 2),
                         "numberplacementfront": rnd.between(0, 2), "numberplacementback": 1,
                         "nameplacement": rnd.between(0, 1), "shortnumberplacement": rnd.between(0, 2),
                         "jerseynumbercolorid": other, "shortsnumbercolorid": jersey, "shortsnumberhotspotid": 1 + k.id % 3,
                         "wetkit": 1 if kind < 2 and k.id % 4 == 0 else 0, "kitclashavrhsv_h": h, "kitclashavrhsv_s": sat, "kitclashavrhsv_v": val})
        c = k.country
        managers.append({"teamid": k.id, "firstname": rnd.pick(c["first"]),
                         "surname": rnd.pick(c["surname"][0]) + rnd.pick(c["surname"][1]),
                         "birthdate": day_number(rnd.between(1944, 1968), rnd.between(1, 12), rnd.between(1, 28)),
                         "nationality": c["id"]})
        ltl.append({"leagueid": k.league, "teamid": k.id, "prevposition": 0})

    # Previous positions: the league's order by strength, a little shaken.
    for league in sorted({k.league for k in clubs}):
        rows = [r for r in ltl if r["leagueid"] == league]
        for i, r in enumerate(rows):
            r["prevposition"] = clamp(i + 1 + rnd.between(-2, 2), 1, len(rows))

    links, players, writes, stats = [], [], [], []
    start, today = day_number(*W.SEASON_START), day_number(*W.TODAY)
    played_rounds = len([r for r in range(40) if start + 7 * r < today])
    for k in clubs:
        for p in k.players:
            links.append({"teamid": k.id, "playerid": p["playerid"], "jerseynumber": p["jerseynumber"],
                          "position": p["position"]})
            players.append(p)
            writes.append(p)
            starter = p["position"] < 32
            injured = rnd.chance(4)
            goals = 0
            if p["role"] == "FWD":
                goals = rnd.between(0, 4 if starter else 1)
            elif p["role"] == "MID":
                goals = rnd.between(0, 2 if starter else 0)
            stats.append({"playerid": p["playerid"], "form": rnd.between(40, 90), "fatigue": rnd.between(0, 35),
                          "morale": rnd.between(45, 95), "injurytype": texts.injury_kind(rnd.between(1, 17)) if injured else 0,
                          "injurydaysout": rnd.between(3, 40) if injured else 0,
                          "appearances": played_rounds - rnd.between(0, 1) if starter else rnd.between(0, 2),
                          "appearancescup": 1 if starter else 0, "goals": goals, "goalscup": rnd.between(0, 1) * (goals > 1),
                          "cleansheets": rnd.between(0, 3) if p["position"] == 0 else 0, "manofmatch": rnd.between(0, 1),
                          "yellowcards": rnd.between(0, 2) if p["role"] != "GK" else 0,
                          "redcards": 1 if rnd.chance(2) else 0, "yellowcardsinternational": 0,
                          "redcardsinternational": 0, "totalyellowcards": rnd.between(0, 12),
                          "totalredcards": rnd.between(0, 2), "transferdone": 0})
    # The world's first two clubs are the pairing a match without a team
    # choice plays (matchrun, the game started straight into a match): each
    # serves a ban from a red card of the last round, so that match's team
    # sheets leave a suspended starter out as they leave the injured out.
    # No draw is taken, so the rest of the world stays as it was.
    stats_of = {s["playerid"]: s for s in stats}
    for k in sorted(clubs, key=lambda c: c.id)[:2]:
        squad = [stats_of[p["playerid"]] for p in k.players]
        if any(s["redcards"] for s in squad):
            continue
        starters = [stats_of[p["playerid"]] for p in k.players
                    if 0 < p["position"] < 32 and not stats_of[p["playerid"]]["injurydaysout"]]
        starters[-1]["redcards"] = 1
    links += nation_links

    # Transfers of the summer: players who came from another club.
    transfers = []
    summer = day_number(2004, 6, 1)
    for n, p in enumerate(sorted(all_players, key=lambda p: p["playerid"])[::37]):
        k = club_of[p["playerid"]]
        sellers = [c for c in clubs if c.country is k.country and c is not k]
        transfers.append({"transactionid": n + 1, "playerid": p["playerid"], "teamid": rnd.pick(sellers).id,
                          "movedto": k.id, "date": summer + rnd.between(0, 75), "fee": p["value"]})

    colours = [{"colorid": i + 1, "red": r, "green": g, "blue": b} for i, (r, g, b) in enumerate(palette)]
    leagues = []
    for c in W.COUNTRIES:
        leagues.append({"leagueid": W.top_league(c), "level": 1, "countryid": c["id"]})
        leagues.append({"leagueid": W.second_league(c), "level": 2, "countryid": c["id"]})
    leagues.append({"leagueid": W.INTERNATIONAL_LEAGUE, "level": 5, "countryid": 0})
    leagues.append({"leagueid": W.CREATED_LEAGUE, "level": 0, "countryid": 0})
    history = [{"asset_id": a, "year": y, "teamid": w, "runnerupid": ru if ru != w else 0}
               for a, y, w, ru in season.history]

    attr_cols = [(a, RATING) for a in W.ATTRS]
    look_cols = [(n, "packed %d %d" % (lo, hi)) for n, lo, hi in W.LOOKS]
    acc_cols = []
    for i in range(1, 6):
        acc_cols += [("accessoryid%d" % i, SMALL), ("accessorycolor%d" % i, SMALL)]
    kit_colour_cols = [(c, COLOUR) for c in ("jerseycolor1", "jerseycolor2", "jerseycolor3", "numbercolor",
                                             "namecolor", "shortcolor1", "shortcolor2", "shortcolor3",
                                             "shortnumbercolor", "sockcolor1", "sockcolor2")]
    counter = "packed 0 255"
    tables = [
        ("teams", [("teamid", "int"), ("assetid", ID), ("stadiumid", "packed 0 4095"),
                   ("trainingstadiumid", "packed 0 4095"), ("opponent", ID), ("balltype", SMALL),
                   ("adboardid", SMALL), ("speechcountryid", SMALL), ("genericbanner", "packed 0 1"),
                   ("wetkit", "packed 0 1"), ("generickitid", SMALL), ("formationid", SMALL),
                   ("withoutball", "packed 0 2"), ("attack", "packed 0 2"), ("offsidetrap", "packed 0 1"),
                   ("countryid", SMALL)], teams),
        ("teamplayerlinks", [("teamid", "int"), ("playerid", "int"), ("jerseynumber", SMALL),
                             ("position", "packed 0 63")], links),
        ("specialteamplayers", [("teamid", "int"), ("captain", ID), ("leftcornerkicktakerid", ID),
                                ("rightcornerkicktakerid", ID), ("kicktakerid", ID), ("penaltytakerid", ID)],
         special),
        ("players", [("playerid", "int"), ("assetid", ID), ("height", SMALL), ("weight", SMALL),
                     ("preferredposition1", "packed 0 31"), ("preferredfoot", "packed 0 1"),
                     ("specificfaceid", "packed 0 1023"), ("disablestarhead", "packed 0 1"),
                     ("current", RATING), ("nationality", SMALL)] + look_cols + acc_cols + attr_cols, players),
        ("playerwrite", [("playerid", "int"), ("firstname", "string"), ("surname", "string"), ("birthdate", DAY),
                         ("potential", RATING), ("contractvaliduntil", "packed 2000 2015"),
                         ("value", "packed 0 65535")], writes),
        ("playerstats", [("playerid", "int"), ("form", "packed 0 127"), ("fatigue", "packed 0 255"),
                         ("morale", "packed 0 255"), ("injurytype", SMALL), ("injurydaysout", "packed 0 1023"),
                         ("appearances", SMALL), ("appearancescup", SMALL), ("goals", SMALL), ("goalscup", SMALL),
                         ("cleansheets", SMALL), ("manofmatch", SMALL), ("yellowcards", "packed 0 15"),
                         ("redcards", "packed 0 15"), ("yellowcardsinternational", "packed 0 15"),
                         ("redcardsinternational", "packed 0 15"), ("totalyellowcards", SMALL),
                         ("totalredcards", SMALL), ("transferdone", "packed 0 1")], stats),
        ("leagueteamlinks", [("leagueid", "int"), ("teamid", "int"), ("prevposition", "packed 0 63")], ltl),
        ("teamkits", [("teamid", "int"), ("kittype", "int")] + kit_colour_cols +
         [("collargeometry", "packed 0 15"), ("kitfont", "packed 0 15"), ("numberplacementfront", "packed 0 15"),
          ("numberplacementback", "packed 0 15"), ("nameplacement", "packed 0 15"),
          ("shortnumberplacement", "packed 0 15"), ("jerseynumbercolorid", COLOUR),
          ("shortsnumbercolorid", COLOUR), ("shortsnumberhotspotid", "packed 0 15"), ("wetkit", "packed 0 1"),
          ("kitclashavrhsv_h", "packed -100 700"), ("kitclashavrhsv_s", "packed 0 100"),
          ("kitclashavrhsv_v", "packed 0 100")], kits),
        # Looks codes of created players; the created-player screens add rows.
        ("dna", [("playerid", "int"), ("dna", "string")], [{"playerid": 0, "dna": ""}]),
        ("transactionhistory", [("transactionid", "int"), ("playerid", ID), ("teamid", ID), ("movedto", ID),
                                ("date", DAY), ("fee", "packed 0 65535")], transfers),
        # The career's record of cups won (empty until a career wins one).
        ("cup_history", [("cup_id", "int"), ("year", "int")], []),
        ("team_manager", [("manager_id", "int"), ("name", "string"), ("picture_id", SMALL), ("region_id", SMALL),
                          ("team_id", ID_OR_NONE), ("prev_team_id", ID_OR_NONE), ("rt", KEY),
                          ("prestige", "packed 0 10"), ("points", "float"), ("money_points", "float"),
                          ("upgrade_points", "float"), ("fired_at", "float"), ("job_security", "float"),
                          ("delta_job_security", "float"), ("season_objective", "packed 0 4"),
                          ("displayed_from_rel_newspaper", "packed 0 1"),
                          ("displayed_upgrades_help_msg", "packed 0 1"), ("upgrade_str", "packed 0 1000"),
                          ("upgrade_mid", "packed 0 1000"), ("upgrade_def", "packed 0 1000"),
                          ("upgrade_gk", "packed 0 1000"), ("upgrade_fit", "packed 0 1000"),
                          ("upgrade_med", "packed 0 1000"), ("upgrade_fin", "packed 0 1000"),
                          ("upgrade_sct", "packed 0 1000"), ("season_count", SMALL),
                          ("last_game_number", "packed 0 268435455")], []),
        ("team_lookup", [("rtsgt", "int"), ("team_id", ID_OR_NONE), ("move_to_rtsgt", KEY),
                         ("move_from_rtsgt", KEY), ("qualify_from_rtsgt", KEY), ("num_wins", counter),
                         ("num_draws", counter), ("num_losses", counter), ("num_goals_for", "packed 0 1023"),
                         ("num_goals_against", "packed 0 1023"), ("num_yellow_cards", "packed 0 1023"),
                         ("num_red_cards", counter), ("num_clean_sheets", counter)], season.lookup),
        ("fixtures", [("game_number", "int"), ("rtsg", "packed 0 268435455"), ("home", SMALL), ("away", SMALL),
                      ("num_games_left_in_group", "packed 0 1023"), ("home_score", "packed -1 99"),
                      ("away_score", "packed -1 99"), ("home_id", ID_OR_NONE), ("away_id", ID_OR_NONE),
                      ("home_penalty", "packed -1 31"), ("away_penalty", "packed -1 31"),
                      ("time", "packed 0 1439")], season.fixtures),
        ("rtsg", [("rtsg", "int"), ("asset_id", "packed 0 4095"), ("tournament_type", "packed 0 1"),
                  ("stage_tournament_index", "packed 0 15"), ("num_games_per_team", "packed 0 15"),
                  ("start_month", "packed 1 12"), ("end_month", "packed 1 12"), ("start_week", "packed 0 5"),
                  ("end_week", "packed 0 5"), ("start_next_year", "packed 0 1"), ("end_next_year", "packed 0 1")] +
         [(d, "packed 0 7") for d in ("monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
                                      "sunday")] +
         [("appears_in_career", "packed 0 1"), ("qualify_from_this_year", "packed 0 1"),
          ("first_played_in_year", "packed 1990 2010"), ("is_play_off_tournament", "packed 0 1")], season.rtsg),
        ("team_manager_history", [("team_id", "int"), ("first_year", "int"), ("last_year", "packed 1900 2100"),
                                  ("num_wins", "packed 0 4095"), ("num_draws", "packed 0 4095"),
                                  ("num_losses", "packed 0 4095")], []),
        ("leagues", [("leagueid", "int"), ("level", "packed 0 7"), ("countryid", SMALL)], leagues),
        ("stadiums", [("stadiumid", "int"), ("hometeamid", ID), ("capacity", "packed 0 262143"),
                      ("stadiumtype", "packed 0 3"), ("countryid", SMALL)], stadiums),
        ("accomp", [("accompid", "int"), ("varname", "string"), ("points", SMALL), ("movieclip", "string"),
                    ("frame", "string"), ("message", "string"), ("difficulty", "packed 0 3")], texts.ACCOMPLISHMENTS),
        ("store", [("storeid", "int"), ("stringparam", "packed 0 65535"), ("string", "string"),
                   ("movieclip", "string"), ("frame", "string"), ("cost", "packed 0 1000"), ("varname", "string")],
         texts.STORE),
        ("coloridtorgb", [("colorid", "int"), ("red", SMALL), ("green", SMALL), ("blue", SMALL)], colours),
        ("managers", [("teamid", "int"), ("firstname", "string"), ("surname", "string"), ("birthdate", DAY),
                      ("nationality", SMALL)], managers),
        ("competition_history", [("asset_id", "int"), ("year", "int"), ("teamid", ID), ("runnerupid", ID)],
         history),
    ]
    for i, (name, cols, rows) in enumerate(tables):
        write_table(os.path.join(out, "kivo"), i + 1, name, cols, rows)
    return clubs, nations, stadiums


def meta_db(out, rnd, stadiums):
    folder = os.path.join(out, "meta")
    rows, data, posts = [], [], []
    for s in stadiums:
        model = s["stadiumid"] % 24 + 1
        rows.append({"id": s["stadiumid"], "clearday": model, "overcastday": model if s["stadiumid"] % 3 else -1,
                     "clearnight": model if s["capacity"] >= 15000 else -1})
    for model in range(1, 25):
        data.append({"id": model, "lighting": model % 6, "shadowleft": rnd.between(0, 3),
                     "shadowright": rnd.between(0, 3), "mowpatterns": rnd.between(0, 7),
                     "seatcolours": rnd.between(0, 12)})
        # The stands' art (tools/rmart stadium) is built in the seat colour
        # 5 m mod 13 of model m; the draw above stays so the later draws
        # are unchanged.
        data[-1]["seatcolours"] = (5 * model) % 13
        posts.append({"id": model, "netcolor": rnd.between(0, 3)})
    write_table(folder, 1, "stadiummodelmap", [("id", "int"), ("clearday", "packed -1 63"),
                                               ("overcastday", "packed -1 63"), ("clearnight", "packed -1 63")], rows)
    boards = [{"adboardid": i, "fileno": 100 + i} for i in range(21)]
    write_table(folder, 2, "adboards", [("adboardid", "int"), ("fileno", "packed 0 1023")], boards)
    write_table(folder, 3, "stadiumdata", [("id", "int"), ("lighting", "packed 0 7"), ("shadowleft", "packed 0 7"),
                                           ("shadowright", "packed 0 7"), ("mowpatterns", "packed 0 15"),
                                           ("seatcolours", "packed 0 15")], data)
    write_table(folder, 4, "goalpostdata", [("id", "int"), ("netcolor", "packed 0 7")], posts)
    colours = [{"id": i + 1, "crowdmapping": (i * 7) % 16, "aigenericbannercolours": (i * 5) % 24}
               for i in range(63)]
    write_table(folder, 5, "stadiumcolours", [("id", "int"), ("crowdmapping", "packed 0 15"),
                                              ("aigenericbannercolours", "packed 0 31")], colours)
    # Banner colour pairs the crowd may wave (primary, secondary; 0 none).
    pairs = [{"primary": a, "secondary": b} for a in range(24) for b in range(24) if a != b and (a + 2 * b) % 5 == 0]
    write_table(folder, 7, "aigenericbannerids", [("primary", "int"), ("secondary", "int")], pairs)
    # Training kits: a team with a row makes the other team change into the
    # row's kit (554 and 555 are the two default training kits).
    clash_teams = sorted({st["hometeamid"] for st in stadiums if st["hometeamid"] % 7 == 0})
    clash = [{"homekitid": team, "awaykitid": 555 if n % 2 == 0 else 554} for n, team in enumerate(clash_teams)]
    write_table(folder, 6, "trainingkitclashtable", [("homekitid", "int"), ("awaykitid", "packed 0 4095")], clash)


def language_db(out, lang, clubs, nations, stadiums):
    t = texts.fixed_texts(lang)
    for c in W.COUNTRIES:
        adj = c["adjective"][("eng", "fre", "ger").index(lang)]
        name = c["names"][("eng", "fre", "ger").index(lang)]
        for league, names in ((W.top_league(c), texts.TOP_LEAGUE), (W.second_league(c), texts.SECOND_LEAGUE)):
            long_, n15 = names[lang][0].format(adj, name), names[lang][1].format(name)
            t[10000000 + 10 * league] = long_
            t[10000002 + 10 * league] = n15[:15]
            t[10000005 + 10 * league] = c["code"] + ("1" if league % 10 == 1 else "2")
        cup = W.national_cup(c)
        t[10000000 + 10 * cup] = texts.NATIONAL_CUP[lang].format(name)
        t[10000002 + 10 * cup] = texts.NATIONAL_CUP[lang].format(name)[:15]
    for league, names in texts.OTHER_LEAGUES.items():
        t[10000000 + 10 * league] = names[lang][0]
        t[10000002 + 10 * league] = names[lang][1]
        t[10000005 + 10 * league] = names[lang][2]
    for k in clubs:
        t[30000001 + 10 * k.id] = (k.town[:3]).upper()
        t[30000002 + 10 * k.id] = short_name(k.name, k.town)
    for n in nations:
        t[30000001 + 10 * n.id] = n.country["code"]
        t[30000002 + 10 * n.id] = n.country["names"][("eng", "fre", "ger").index(lang)]
    for s in stadiums:
        name = s["name"]
        if name.endswith("National Arena"):
            name = texts.NATIONAL_ARENA[lang].format(name[:-len(" National Arena")])
        t[20000000 + 10 * s["stadiumid"]] = name
    rows = [{"textid": k, "string": v} for k, v in sorted(t.items())]
    write_table(os.path.join(out, "fe", lang), 1, "language", [("textid", "int"), ("string", "string")], rows)


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    out = argv[1] if len(argv) > 1 else os.path.join(os.getcwd(), "datasrc")
    rnd = Lcg(2005)
    clubs, nations, stadiums = main_db(out, rnd)
    meta_db(out, Lcg(77), stadiums)
    for lang in ("eng", "fre", "ger"):
        language_db(out, lang, clubs, nations, stadiums)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
