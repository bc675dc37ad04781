#!/usr/bin/env python3
"""Writes the text sources of the shipped databases (kivo, meta and the
language databases) into this folder. The sources are committed; run this
only to change the data set, then commit what it writes.

Everything here is invented: the countries, leagues, clubs, grounds and
players are made up from syllables by a fixed generator, so the output is
the same on every run.
"""
import csv
import io
import os

HERE = os.path.dirname(os.path.abspath(__file__))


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


def day_number(y, m, d):
    """Day 1 is 15 October 1582 (the Julian Day Number minus 2299160)."""
    a = int((m - 14) / 12)  # truncated toward zero, as the game's integer arithmetic
    jdn = (1461 * (y + 4800 + a)) // 4 + (367 * (m - 2 - 12 * a)) // 12 - (3 * ((y + 4900 + a) // 100)) // 4 + d - 32075
    return jdn - 2299160


def write_table(folder, order, name, columns, rows):
    """columns: list of (name, kind) with kind 'int', 'float', 'string' or
    'packed LO HI'."""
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
        w.writerow([r[c] for c, _ in columns])
    with open(os.path.join(folder, base + ".csv"), "w", encoding="utf-8") as f:
        f.write(out.getvalue())


ID = "packed 0 300000"
SMALL = "packed 0 255"
RATING = "packed 0 99"

# ------------------------------------------------------------------ world
LEAGUES = [
    # id, level, country, names by language (long, 15, further text)
    (1, 1, 1, {"eng": ("Norvanian Premier League", "Norvania Prem", "NPL"),
               "fre": ("Première Ligue de Norvanie", "Norvanie Prem", "PLN"),
               "ger": ("Norvanische Erste Liga", "Norvanien Liga", "NEL")}),
    (2, 2, 1, {"eng": ("Norvanian First Division", "Norvania Div 1", "ND1"),
               "fre": ("Division Un de Norvanie", "Norvanie Div 1", "DN1"),
               "ger": ("Norvanische Zweite Liga", "Norvanien Liga2", "NZL")}),
    (78, 5, 0, {"eng": ("International Friendlies", "Internationals", "INT"),
                "fre": ("Matchs internationaux", "Internationaux", "INT"),
                "ger": ("Länderspiele", "Länderspiele", "LSP")}),
    (2000, 0, 0, {"eng": ("Created Teams", "Created Teams", "CRE"),
                  "fre": ("Équipes créées", "Équipes créées", "CRE"),
                  "ger": ("Eigene Teams", "Eigene Teams", "EIG")}),
]

CLUBS = [
    # id, league, short, long (same in every language), stadium, rival
    (1, 1, "BRK", "Brackwater Utd", 1, 2),
    (2, 1, "FEN", "Fenmoor Ath.", 2, 1),
    (3, 1, "COR", "Corrivale FC", 3, 4),
    (4, 1, "DUN", "Dunmere Rangers", 4, 3),
    (5, 2, "OST", "Osthaven City", 5, 6),
    (6, 2, "KEL", "Kelby Wanderers", 6, 5),
    (7, 2, "SAL", "Saltcombe Alb.", 7, 8),
    (8, 2, "VAR", "Varnley Town", 8, 7),
]
NATIONS = [
    (101, 78, {"eng": ("NOR", "Norvania"), "fre": ("NOR", "Norvanie"), "ger": ("NOR", "Norvanien")}, 9, 102),
    (102, 78, {"eng": ("EST", "Estrelia"), "fre": ("EST", "Estrélie"), "ger": ("EST", "Estrelien")}, 10, 101),
]
STADIUMS = [
    # id, home team, capacity, names by language
    (1, 1, 41200, "Brackwater Park"),
    (2, 2, 30500, "Fenmoor Lane"),
    (3, 3, 27800, "The Corrivale Bowl"),
    (4, 4, 22100, "Dunmere Road"),
    (5, 5, 18900, "Osthaven Quay"),
    (6, 6, 12400, "Kelby Meadow"),
    (7, 7, 9800, "Saltcombe Cliffs"),
    (8, 8, 7600, "Varnley Green"),
    (9, 101, 68000, "Norvania National Arena"),
    (10, 102, 52000, "Estrelia Stadium"),
]

SYL1 = ["Bar", "Cor", "Dal", "Fen", "Gar", "Hol", "Jor", "Kel", "Lan", "Mor", "Nar", "Pel", "Quen", "Ros",
        "Sel", "Tor", "Val", "Wen", "Yar", "Zel"]
SYL2 = ["ano", "by", "dell", "esk", "holt", "ic", "ini", "kov", "mann", "ost", "ric", "sen", "ton", "ura",
        "vik", "wyn", "ard", "elli"]
FIRST = ["Aldo", "Bram", "Cato", "Dario", "Emil", "Fino", "Gils", "Hugo", "Ivo", "Joss", "Kai", "Lenn", "Milo",
         "Nils", "Oren", "Pim", "Rafe", "Sten", "Tavi", "Ugo", "Vid", "Wim", "Élio", "Øvin", "Jürg"]

# Line-up positions by squad index (0-10 starters, 11-15 bench, others reserves).
LINEUP = [0, 2, 4, 6, 8, 14, 16, 18, 20, 27, 29]
BENCH_PREF = [0, 5, 17, 22, 30]
ATTRS = ["consistency", "injuryprone", "acceleration", "aggression", "pace", "stamina", "strength", "balance",
         "marking", "tackling", "ballcontrol", "dribbling", "crossing", "heading", "passing", "longballs",
         "shotaccuracy", "shotpower", "anticipation", "awareness", "determination", "reflexes", "rushing",
         "handling", "gkpositioning", "creativity", "playercomposure"]
LOOKS = [("facetypeid", 0, 40), ("haircolorid", 0, 12), ("hairtypeid", 0, 60), ("facialhairstyleid", 0, 9),
         ("legtypeid", 0, 3), ("sleevelength", 0, 1), ("shoecolor", 0, 7)]


def make_players():
    rnd = Lcg(2005)
    players, writes, stats, links, dna = [], [], [], [], []
    used = set()
    for team, league, _, _, _, _ in CLUBS:
        for k in range(18):
            pid = team * 1000 + k + 1
            if k < 11:
                pos = LINEUP[k]
            elif k < 16:
                pos = 32
            else:
                pos = 33
            pref = LINEUP[k] if k < 11 else BENCH_PREF[(k - 11) % len(BENCH_PREF)]
            p = {"playerid": pid, "assetid": pid, "height": rnd.between(168, 198), "weight": rnd.between(62, 92),
                 "preferredposition1": pref, "preferredfoot": rnd.between(0, 1), "specificfaceid": 0,
                 "disablestarhead": 0, "current": rnd.between(0, 99)}
            for name, lo, hi in LOOKS:
                p[name] = rnd.between(lo, hi)
            for i in range(1, 6):
                p["accessoryid%d" % i] = rnd.between(0, 6) if rnd.between(0, 3) == 0 else 0
                p["accessorycolor%d" % i] = rnd.between(0, 15)
            keeper = pref == 0
            for a in ATTRS:
                lo, hi = (30, 80)
                if a in ("reflexes", "handling", "gkpositioning", "rushing"):
                    lo, hi = (62, 92) if keeper else (5, 30)
                p[a] = rnd.between(lo, hi)
            if k == 0 and team == 1:
                p["specificfaceid"] = 17
            players.append(p)
            while True:
                surname = rnd.pick(SYL1) + rnd.pick(SYL2)
                first = rnd.pick(FIRST)
                if (first, surname) not in used:
                    used.add((first, surname))
                    break
            if k == 17:
                first = ""  # known by his surname alone
            if k == 16 and team == 2:
                first = "0"
            birth = day_number(rnd.between(1970, 1987), rnd.between(1, 12), rnd.between(1, 28))
            if pid == 1001:
                birth = day_number(1984, 9, 2)
            writes.append({"playerid": pid, "firstname": first, "surname": surname, "birthdate": birth})
            if k != 17:  # the youngest reserves have no statistics yet
                injured = rnd.between(0, 15) == 0
                s = {"playerid": pid, "form": rnd.between(40, 90), "fatigue": rnd.between(0, 35),
                     "morale": rnd.between(40, 95), "injurytype": rnd.between(1, 17) if injured else 0,
                     "injurydaysout": rnd.between(3, 40) if injured else 0, "appearances": rnd.between(0, 30),
                     "appearancescup": rnd.between(0, 5), "goals": rnd.between(0, 12), "goalscup": rnd.between(0, 3),
                     "cleansheets": rnd.between(0, 10) if pref == 0 else 0, "manofmatch": rnd.between(0, 3),
                     "yellowcards": rnd.between(0, 4), "redcards": 1 if rnd.between(0, 30) == 0 else 0,
                     "yellowcardsinternational": 0, "redcardsinternational": 0,
                     "totalyellowcards": rnd.between(0, 12), "totalredcards": rnd.between(0, 2)}
                stats.append(s)
            links.append({"teamid": team, "playerid": pid, "jerseynumber": k + 1, "position": pos})
            if k < 3:
                dna.append({"playerid": pid, "dna": "".join("%02X" % rnd.between(0, 255) for _ in range(12))})
    # National squads: the best-rated sixteen of each country's clubs.
    for n, (team, _, _, _, _) in enumerate(NATIONS):
        clubs = [c[0] for c in CLUBS][n * 4:(n + 1) * 4]
        for k in range(16):
            club = clubs[k % 4]
            pid = club * 1000 + (k // 4) + 1 + (0 if k < 11 else 4)
            pos = LINEUP[k] if k < 11 else 32
            links.append({"teamid": team, "playerid": pid, "jerseynumber": k + 1, "position": pos})
    return players, writes, stats, links, dna


def main_db():
    out = os.path.join(HERE, "kivo")
    players, writes, stats, links, dna = make_players()
    teams = []
    special = []
    rnd = Lcg(77)
    for team, league, short, long_, stadium, rival in CLUBS:
        teams.append({"teamid": team, "assetid": team, "stadiumid": stadium, "opponent": rival,
                      "balltype": rnd.between(0, 5), "adboardid": rnd.between(0, 20), "speechcountryid": 1,
                      "genericbanner": 0 if team <= 4 else 1, "wetkit": rnd.between(0, 1),
                      "generickitid": rnd.between(0, 30), "formationid": rnd.between(0, 11),
                      "withoutball": rnd.between(0, 100), "attack": rnd.between(0, 100),
                      "offsidetrap": rnd.between(0, 1)})
        base = team * 1000
        special.append({"teamid": team, "captain": base + 5, "leftcornerkicktakerid": base + 8,
                        "rightcornerkicktakerid": base + 6, "kicktakerid": base + 7, "penaltytakerid": base + 10})
    for team, league, _, stadium, rival in NATIONS:
        teams.append({"teamid": team, "assetid": team, "stadiumid": stadium, "opponent": rival, "balltype": 1,
                      "adboardid": 0, "speechcountryid": 1 if team == 101 else 2, "genericbanner": 0, "wetkit": 0,
                      "generickitid": 0, "formationid": 3, "withoutball": 50, "attack": 50, "offsidetrap": 0})
        special.append({"teamid": team, "captain": 0, "leftcornerkicktakerid": 0, "rightcornerkicktakerid": 0,
                        "kicktakerid": 0, "penaltytakerid": 0})
    ltl = [{"leagueid": c[1], "teamid": c[0], "prevposition": i % 4 + 1} for i, c in enumerate(CLUBS)]
    ltl += [{"leagueid": n[1], "teamid": n[0], "prevposition": 0} for n in NATIONS]
    kits = []
    for t in teams:
        for kind in (0, 1):
            kits.append({"teamid": t["teamid"], "kittype": kind, "kitcolor1": rnd.between(0, 0xFFFFFF),
                         "kitcolor2": rnd.between(0, 0xFFFFFF), "shortscolor": rnd.between(0, 0xFFFFFF)})
    # Competition: the two league groups of the 2004/05 season.
    rtsg = [{"rtsg": 0x01100100, "num_games_per_team": 2, "asset_id": 1},
            {"rtsg": 0x01100200, "num_games_per_team": 2, "asset_id": 2}]
    lookup = []
    fixtures = []
    start = day_number(2004, 9, 4)
    for g, group in enumerate((0x01100100, 0x01100200)):
        members = [c[0] for c in CLUBS if c[1] == g + 1]
        for t in members:
            lookup.append({"rtsgt": group, "team_id": t, "num_wins": 0, "num_draws": 0, "num_losses": 0,
                           "num_goals_for": 0, "num_goals_against": 0})
        rounds = [(0, 1, 2, 3), (0, 2, 1, 3), (0, 3, 1, 2)]
        n = 0
        for leg in range(2):
            for r, (a, b, c, d) in enumerate(rounds):
                day = start + 7 * (leg * 3 + r)
                for home, away in ((a, b), (c, d)):
                    h, w = (members[home], members[away]) if leg == 0 else (members[away], members[home])
                    fixtures.append({"rtsg": group, "game_number": (day << 10) | n, "home_id": h, "away_id": w,
                                     "home_score": 0, "away_score": 0, "played": 0})
                    n += 1
    stadiums = [{"stadiumid": s[0], "hometeamid": s[1], "capacity": s[2]} for s in STADIUMS]
    leagues = [{"leagueid": l[0], "level": l[1], "countryid": l[2]} for l in LEAGUES]
    accomp = [{"accompid": i + 1, "varname": v} for i, v in enumerate(
        ["ACCOMP/FIRSTWIN", "ACCOMP/5GAME", "ACCOMP/10GAMESTREAK", "ACCOMP/CUPWIN", "ACCOMP/LEAGUEWIN"])]

    attr_cols = [(a, RATING) for a in ATTRS]
    look_cols = [(n, "packed %d %d" % (lo, hi)) for n, lo, hi in LOOKS]
    acc_cols = []
    for i in range(1, 6):
        acc_cols += [("accessoryid%d" % i, SMALL), ("accessorycolor%d" % i, SMALL)]
    tables = [
        ("teams", [("teamid", "int"), ("assetid", ID), ("stadiumid", "packed 0 4095"), ("opponent", ID),
                   ("balltype", SMALL), ("adboardid", SMALL), ("speechcountryid", SMALL),
                   ("genericbanner", "packed 0 1"), ("wetkit", "packed 0 1"), ("generickitid", SMALL),
                   ("formationid", SMALL), ("withoutball", "packed 0 100"), ("attack", "packed 0 100"),
                   ("offsidetrap", "packed 0 1")], teams),
        ("teamplayerlinks", [("teamid", "int"), ("playerid", "int"), ("jerseynumber", SMALL),
                             ("position", "packed 0 63")], links),
        ("specialteamplayers", [("teamid", "int"), ("captain", ID), ("leftcornerkicktakerid", ID),
                                ("rightcornerkicktakerid", ID), ("kicktakerid", ID), ("penaltytakerid", ID)],
         special),
        ("players", [("playerid", "int"), ("assetid", ID), ("height", SMALL), ("weight", SMALL),
                     ("preferredposition1", "packed 0 31"), ("preferredfoot", "packed 0 1"),
                     ("specificfaceid", "packed 0 1023"), ("disablestarhead", "packed 0 1"),
                     ("current", RATING)] + look_cols + acc_cols + attr_cols, players),
        ("playerwrite", [("playerid", "int"), ("firstname", "string"), ("surname", "string"),
                         ("birthdate", "packed 0 262143")], writes),
        ("playerstats", [("playerid", "int"), ("form", "packed 0 127"), ("fatigue", "packed 0 255"),
                         ("morale", "packed 0 255"), ("injurytype", SMALL), ("injurydaysout", "packed 0 1023"),
                         ("appearances", SMALL), ("appearancescup", SMALL), ("goals", SMALL), ("goalscup", SMALL),
                         ("cleansheets", SMALL), ("manofmatch", SMALL), ("yellowcards", "packed 0 15"),
                         ("redcards", "packed 0 15"), ("yellowcardsinternational", "packed 0 15"),
                         ("redcardsinternational", "packed 0 15"), ("totalyellowcards", SMALL),
                         ("totalredcards", SMALL)], stats),
        ("leagueteamlinks", [("leagueid", "int"), ("teamid", "int"), ("prevposition", "packed 0 63")], ltl),
        ("teamkits", [("teamid", "int"), ("kittype", "int"), ("kitcolor1", "packed 0 16777215"),
                      ("kitcolor2", "packed 0 16777215"), ("shortscolor", "packed 0 16777215")], kits),
        ("dna", [("playerid", "int"), ("dna", "string")], dna),
        ("transactionhistory", [("transactionid", "int"), ("playerid", ID), ("fromteamid", ID),
                                ("toteamid", ID), ("date", "packed 0 262143")], []),
        ("cup_history", [("year", "int"), ("leagueid", "int"), ("teamid", ID)], []),
        ("team_manager", [("team_id", "int"), ("upgrade_str", "packed 0 4095"), ("upgrade_mid", "packed 0 4095"),
                          ("upgrade_def", "packed 0 4095"), ("upgrade_gk", "packed 0 4095"),
                          ("managername", "string")], []),
        ("team_lookup", [("rtsgt", "int"), ("team_id", "int"), ("num_wins", SMALL), ("num_draws", SMALL),
                         ("num_losses", SMALL), ("num_goals_for", "packed 0 1023"),
                         ("num_goals_against", "packed 0 1023")], lookup),
        ("fixtures", [("rtsg", "int"), ("game_number", "int"), ("home_id", ID), ("away_id", ID),
                      ("home_score", SMALL), ("away_score", SMALL), ("played", "packed 0 1")], fixtures),
        ("rtsg", [("rtsg", "int"), ("num_games_per_team", "packed 0 15"), ("asset_id", ID)], rtsg),
        ("team_manager_history", [("team_id", "int"), ("season", "int"), ("leagueposition", "packed 0 63")], []),
        ("leagues", [("leagueid", "int"), ("level", "packed 0 7"), ("countryid", SMALL)], leagues),
        ("stadiums", [("stadiumid", "int"), ("hometeamid", ID), ("capacity", "packed 0 262143")], stadiums),
        ("accomp", [("accompid", "int"), ("varname", "string")], accomp),
    ]
    for i, (name, cols, rows) in enumerate(tables):
        write_table(out, i + 1, name, cols, rows)


def meta_db():
    out = os.path.join(HERE, "meta")
    rows = [{"id": s[0], "modelid": (s[0] - 1) % 6, "overcastday": 1 if s[0] % 3 else 0} for s in STADIUMS]
    write_table(out, 1, "stadiummodelmap", [("id", "int"), ("modelid", SMALL), ("overcastday", "packed 0 1")],
                rows)
    boards = [{"adboardid": i, "fileno": 100 + i} for i in range(21)]
    write_table(out, 2, "adboards", [("adboardid", "int"), ("fileno", "packed 0 1023")], boards)


# ------------------------------------------------------------ languages
CACHE_IDS = []
for part in ("31, 53, 76, 96, 104, 106-110, 500-505, 632, 702, 719, 739, 746, 756-764, 766, 776, 784-789, "
             "794-801, 804, 832, 835, 839, 842, 844, 869-871, 878-879, 884, 925, 1009, 1114, 1124, 1352, 1397, "
             "1399, 1405, 1534, 1538-1539, 1550-1551, 1559-1567, 1569-1579, 1581-1587, 1592, 1647-1648, 1685, "
             "1690, 1694-1697, 1742, 1861, 1873, 1878-1879, 2127, 2130-2132, 2134-2144, 2146-2148, 2150-2157, "
             "2190-2203, 3217, 5019, 5065-5075, 5077-5102, 5105-5107, 5200-5219, 5230, 5342-5361, 5367, "
             "5563-5566, 5571-5572, 5759, 6356, 6397, 9072, 10108, 10111, 10593-10595, 10750, 10752, "
             "10755-10756").split(","):
    part = part.strip()
    if "-" in part:
        a, b = part.split("-")
        CACHE_IDS += range(int(a), int(b) + 1)
    else:
        CACHE_IDS.append(int(part))
assert len(CACHE_IDS) == 255

MONTHS = {
    "eng": ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
            "November", "December"],
    "fre": ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre",
            "novembre", "décembre"],
    "ger": ["Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
            "November", "Dezember"],
}
SHORT_MONTHS = {
    "eng": ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"],
    "fre": ["janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."],
    "ger": ["Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sep.", "Okt.", "Nov.", "Dez."],
}
# Placeholder 0 is the month name, 1 the day, 2 the year.
DATE_PATTERN = {"eng": "{0} {1}, {2}", "fre": "{1} {0} {2}", "ger": "{1}. {0} {2}"}
MATCH_WORD = {"eng": "Match text", "fre": "Texte de match", "ger": "Spieltext"}
MENU_WORD = {"eng": "Menu text", "fre": "Texte de menu", "ger": "Menütext"}
INJURY_WORD = {"eng": "Injury", "fre": "Blessure", "ger": "Verletzung"}
SYSTEM_MESSAGES = {
    "eng": ["KIVO %d is not installed correctly. Please reinstall.",
            "KIVO %d could not start. Please close other programs and try again.",
            "KIVO %d needs a desktop colour depth of 32 bits.",
            "KIVO %d needs {0} MB of free disk space for its swap file.",
            "Your graphics card is not supported by KIVO %d.",
            "KIVO %d could not find its disc.",
            "KIVO %d needs a newer graphics driver."],
    "fre": ["KIVO %d est mal installé. Merci de renouveler l'opération.",
            "KIVO %d n'a pas pu démarrer. Fermez les autres programmes et réessayez.",
            "KIVO %d a besoin d'un affichage en 32 bits.",
            "KIVO %d a besoin de {0} Mo d'espace libre pour son fichier d'échange.",
            "Votre carte graphique n'est pas prise en charge par KIVO %d.",
            "KIVO %d ne trouve pas son disque.",
            "KIVO %d a besoin d'un pilote graphique plus récent."],
    "ger": ["KIVO %d ist nicht korrekt installiert. Bitte neu installieren.",
            "KIVO %d konnte nicht starten. Bitte andere Programme schließen.",
            "KIVO %d braucht eine Farbtiefe von 32 Bit.",
            "KIVO %d braucht {0} MB freien Platz für die Auslagerungsdatei.",
            "Ihre Grafikkarte wird von KIVO %d nicht unterstützt.",
            "KIVO %d findet seine CD nicht.",
            "KIVO %d braucht einen neueren Grafiktreiber."],
}
SYSTEM_MESSAGE_IDS = [4055, 4056, 4057, 4058, 8295, 8934, 7999]
# Letters in sort order: each base letter, then its accented forms, all of
# one weight (the base letter in capitals).
ACCENTS = {"a": "àâäáå", "c": "ç", "e": "éèêë", "i": "îïí", "n": "ñ", "o": "ôöóø", "u": "ùûüú", "y": "ÿ",
           "s": "ß"}
COLLATION_LETTERS = {"eng": "", "fre": "aceiouy", "ger": "aous"}


def collation(lang):
    chars, weights = [], []
    for c in "abcdefghijklmnopqrstuvwxyz":
        group = c + c.upper()
        if c in COLLATION_LETTERS[lang] or lang == "eng":
            for a in ACCENTS.get(c, ""):
                group += a + (a.upper() if a != "ß" else "")
        chars.append(group)
        weights.append(c.upper() * len(group))
    return "".join(chars), "".join(weights)


OTHER_TEXTS = {
    2402: {"eng": "Friendly Cup", "fre": "Coupe amicale", "ger": "Freundschaftspokal"},
    1542: {"eng": "Your {0} needs attention.", "fre": "Votre {0} demande de l'attention.",
           "ger": "Ihr {0} braucht Aufmerksamkeit."},
    1543: {"eng": "goalkeeping", "fre": "gardien", "ger": "Torwart"},
    1544: {"eng": "defence", "fre": "défense", "ger": "Abwehr"},
    1545: {"eng": "midfield", "fre": "milieu", "ger": "Mittelfeld"},
    1546: {"eng": "attack", "fre": "attaque", "ger": "Angriff"},
    # Career news of an injured player: name, injury, return date.
    2299: {"eng": "{0} is out with {1} until {2}.", "fre": "{0} est absent ({1}) jusqu'au {2}.",
           "ger": "{0} fällt mit {1} bis {2} aus."},
}


def language_db(lang):
    texts = {}
    for i, t in enumerate(SYSTEM_MESSAGES[lang]):
        texts[SYSTEM_MESSAGE_IDS[i]] = t
    texts[147] = DATE_PATTERN[lang]
    for m in range(12):
        texts[148 + m + 1] = MONTHS[lang][m]
        texts[167 + m + 1] = SHORT_MONTHS[lang][m]
    chars, weights = collation(lang)
    texts[5559] = chars
    texts[5560] = weights
    for tid, by_lang in OTHER_TEXTS.items():
        texts[tid] = by_lang[lang]
    for t in range(60):
        texts.setdefault(5712 + t, "%s %d" % (INJURY_WORD[lang], t))
    for lid, _, _, names in LEAGUES:
        long_, n15, further = names[lang]
        texts[10000000 + 10 * lid] = long_
        texts[10000002 + 10 * lid] = n15
        texts[10000005 + 10 * lid] = further
    for team, _, short, long_, _, _ in CLUBS:
        texts[30000001 + 10 * team] = short
        texts[30000002 + 10 * team] = long_
    for team, _, names, _, _ in NATIONS:
        texts[30000001 + 10 * team] = names[lang][0]
        texts[30000002 + 10 * team] = names[lang][1]
    for sid, _, _, name in STADIUMS:
        texts[20000000 + 10 * sid] = name
    for tid in CACHE_IDS:
        texts.setdefault(tid, "%s %d" % (MATCH_WORD[lang], tid))
    # The menus' texts (the front end's own come later): enough of them that
    # the database is several times the 32 KB window a match keeps of it.
    for tid in range(1, 4000):
        texts.setdefault(tid, "%s %d" % (MENU_WORD[lang], tid))
    rows = [{"textid": k, "string": v} for k, v in sorted(texts.items())]
    write_table(os.path.join(HERE, "fe", lang), 1, "language", [("textid", "int"), ("string", "string")], rows)


if __name__ == "__main__":
    main_db()
    meta_db()
    for lang in ("eng", "fre", "ger"):
        language_db(lang)
