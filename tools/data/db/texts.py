"""Fixed texts and small tables of the shipped data set: the language
databases' texts that do not come from the world (system messages, dates,
collation, the texts a match keeps in its cache, menu texts), names of the
competitions, the kit colour palette, accomplishments and store items."""
import colorsys
import math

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

# The texts a match draws or names, each (English, French, German).
MATCH_TEXTS = {
    # The watermark in the screen's corner: a match, a replay, the
    # director's highlights, an online match.
    2127: ("LIVE", "EN DIRECT", "LIVE"),
    76: ("REPLAY", "RALENTI", "WIEDERHOLUNG"),
    5756: ("HIGHLIGHTS", "RÉSUMÉ", "HIGHLIGHTS"),
    2128: ("ONLINE", "EN LIGNE", "ONLINE"),
    # Team instructions: three headings, three choices under each (869 is
    # the middle choice of the second and third).
    5099: ("Mentality", "Mentalité", "Einstellung"),
    5097: ("Defensive", "Défensive", "Defensiv"),
    884: ("Balanced", "Équilibrée", "Ausgewogen"),
    5098: ("Attacking", "Offensive", "Offensiv"),
    1878: ("Pressing", "Pressing", "Pressing"),
    879: ("Low", "Bas", "Niedrig"),
    869: ("Normal", "Normal", "Normal"),
    878: ("High", "Haut", "Hoch"),
    5759: ("Tempo", "Rythme", "Tempo"),
    871: ("Slow", "Lent", "Langsam"),
    870: ("Fast", "Rapide", "Schnell"),
    # The set-play panel's plays, by play code: corners 0x0-0x9, direct
    # free kicks 0x10000-0x10003, indirect 0x20000-0x20008 (corner 6 and
    # indirect 8 share 5075). Short: the panel is narrow.
    5081: ("Near-post flick", "Déviation 1er poteau", "Verlängerung kurz"),
    5082: ("Far-post header", "Tête 2e poteau", "Kopfball lang"),
    5078: ("Short corner", "Corner à deux", "Kurz ausgeführt"),
    5090: ("Cut-back", "Retrait", "Rückpass"),
    5091: ("Crowd the keeper", "Gêner le gardien", "Torwart stören"),
    5089: ("Penalty spot", "Point de penalty", "Elfmeterpunkt"),
    5075: ("Late runners", "Appels tardifs", "Späte Läufer"),
    5079: ("Driven near post", "Tendu 1er poteau", "Scharf kurz"),
    5080: ("Far-post run", "Appel 2e poteau", "Lauf lang"),
    5077: ("Two short", "Deux courts", "Zwei kurz"),
    5083: ("Curl round wall", "Enroulé", "Um die Mauer"),
    5084: ("Dipping shot", "Frappe plongeante", "Aufsetzer"),
    5096: ("Low drive", "Frappe rasante", "Flachschuss"),
    5074: ("Over the wall", "Par-dessus le mur", "Über die Mauer"),
    5094: ("Square and strike", "Décalage et frappe", "Quer und Schuss"),
    5095: ("Dummy run", "Feinte", "Finte"),
    5092: ("Chip far post", "Lob 2e poteau", "Lupfer lang"),
    5093: ("Quick restart", "Jouer vite", "Schnell ausführen"),
    5087: ("Low near post", "Rasant 1er poteau", "Flach kurz"),
    5088: ("Lay-off", "Remise", "Ablage"),
    5085: ("Ball to the spot", "Ballon au point", "Ball zum Punkt"),
    5086: ("Switch play", "Renversement", "Seitenwechsel"),
    # The waiting screen while an online match is sought.
    5102: ("Please wait...", "Veuillez patienter...", "Bitte warten..."),
    # The front end's figure wears this name on its shirt.
    5778: ("KIVO", "KIVO", "KIVO"),
}

# Injury names: text 5712 + kind. Minor injuries are kinds 0-7, moderate
# 18-25, severe 38-41; the ids between name nothing.
INJURY_TEXT_BASE = 5712
INJURY_KINDS = list(range(0, 8)) + list(range(18, 26)) + list(range(38, 42))
INJURY_NAMES = [
    ("Bruised ankle", "Cheville contusionnée", "Knöchelprellung"),
    ("Dead leg", "Béquille", "Pferdekuss"),
    ("Calf strain", "Élongation au mollet", "Wadenzerrung"),
    ("Twisted ankle", "Entorse légère", "Umgeknickter Knöchel"),
    ("Bruised ribs", "Côtes contusionnées", "Rippenprellung"),
    ("Groin strain", "Élongation à l'aine", "Leistenzerrung"),
    ("Back spasm", "Lumbago", "Hexenschuss"),
    ("Tight hamstring", "Ischio-jambiers raides", "Verhärtete Oberschenkelmuskulatur"),
    ("Pulled hamstring", "Claquage", "Muskelfaserriss"),
    ("Sprained ankle", "Entorse de la cheville", "Bänderdehnung im Knöchel"),
    ("Torn calf muscle", "Déchirure au mollet", "Wadenriss"),
    ("Sprained knee", "Entorse du genou", "Knieverstauchung"),
    ("Hip flexor strain", "Élongation de la hanche", "Hüftbeugerzerrung"),
    ("Cracked rib", "Côte fêlée", "Rippenanbruch"),
    ("Bruised shin bone", "Tibia contusionné", "Schienbeinprellung"),
    ("Dislocated shoulder", "Épaule luxée", "Ausgekugelte Schulter"),
    ("Broken leg", "Jambe cassée", "Beinbruch"),
    ("Torn knee ligament", "Rupture des ligaments du genou", "Kreuzbandriss"),
    ("Broken ankle", "Cheville cassée", "Knöchelbruch"),
    ("Ruptured Achilles tendon", "Rupture du tendon d'Achille", "Achillessehnenriss"),
]
assert len(INJURY_NAMES) == len(INJURY_KINDS)


def injury_kind(n):
    """The injury kind of the world's nth drawn injury (1-based): the
    database keeps 0 for "not injured", so the first minor kind is left to
    the career's own draws."""
    return INJURY_KINDS[1:][(n - 1) % (len(INJURY_KINDS) - 1)]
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


POSITION_NAMES = {
    "eng": ["Goalkeeper", "Sweeper", "Right Back", "Right Centre Back", "Centre Back", "Centre Back",
            "Centre Back", "Left Centre Back", "Left Back"] + ["Defensive Midfield"] * 5 +
           ["Right Midfield"] + ["Centre Midfield"] * 5 + ["Left Midfield"] + ["Attacking Midfield"] * 5 +
           ["Striker"] * 6,
    "fre": ["Gardien", "Libéro", "Arrière droit", "Défenseur central droit", "Défenseur central",
            "Défenseur central", "Défenseur central", "Défenseur central gauche", "Arrière gauche"] +
           ["Milieu défensif"] * 5 + ["Milieu droit"] + ["Milieu central"] * 5 + ["Milieu gauche"] +
           ["Milieu offensif"] * 5 + ["Attaquant"] * 6,
    "ger": ["Torwart", "Libero", "Rechter Verteidiger", "Rechter Innenverteidiger", "Innenverteidiger",
            "Innenverteidiger", "Innenverteidiger", "Linker Innenverteidiger", "Linker Verteidiger"] +
           ["Defensives Mittelfeld"] * 5 + ["Rechtes Mittelfeld"] + ["Zentrales Mittelfeld"] * 5 +
           ["Linkes Mittelfeld"] + ["Offensives Mittelfeld"] * 5 + ["Stürmer"] * 6,
}
# Placeholder 0 is the country's adjective, 1 its name.
TOP_LEAGUE = {"eng": ("{0} Premier League", "{0} Prem"), "fre": ("Première Ligue {0}", "{0} Prem"),
              "ger": ("{0} Erste Liga", "{0} Liga")}
SECOND_LEAGUE = {"eng": ("{0} First Division", "{0} Div 1"), "fre": ("Division Un {0}", "{0} Div 1"),
                 "ger": ("{0} Zweite Liga", "{0} Liga 2")}
NATIONAL_CUP = {"eng": "{} Cup", "fre": "Coupe de {}", "ger": "{} Pokal"}
NATIONAL_ARENA = {"eng": "{} National Arena", "fre": "Stade national {}", "ger": "{} Nationalstadion"}
# League id: long name, 15-character name, code.
OTHER_LEAGUES = {
    78: {"eng": ("International Friendlies", "Internationals", "INT"),
         "fre": ("Matchs internationaux", "Internationaux", "INT"),
         "ger": ("Länderspiele", "Länderspiele", "LSP")},
    223: {"eng": ("Continental Champions Cup", "Champions Cup", "CCC"),
          "fre": ("Coupe des champions du continent", "Coupe champions", "CCC"),
          "ger": ("Kontinentaler Meisterpokal", "Meisterpokal", "KMP")},
    300: {"eng": ("Nations Trophy", "Nations Trophy", "NAT"),
          "fre": ("Trophée des nations", "Trophée nations", "NAT"),
          "ger": ("Nationentrophäe", "Nationentrophäe", "NAT")},
    2000: {"eng": ("Created Teams", "Created Teams", "CRE"),
           "fre": ("Équipes créées", "Équipes créées", "CRE"),
           "ger": ("Eigene Teams", "Eigene Teams", "EIG")},
}


def fixed_texts(lang):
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
    for p, name in enumerate(POSITION_NAMES[lang]):
        texts[600 + p] = name
    texts[632] = {"eng": "Substitute", "fre": "Remplaçant", "ger": "Ersatzspieler"}[lang]
    li = ("eng", "fre", "ger").index(lang)
    for tid, by_lang in MATCH_TEXTS.items():
        texts[tid] = by_lang[li]
    for kind, by_lang in enumerate(INJURY_NAMES):
        texts[INJURY_TEXT_BASE + INJURY_KINDS[kind]] = by_lang[li]
    # Cached texts that only the presentation's captions and commentary
    # use: they say what they are until those are written.
    for tid in CACHE_IDS:
        texts.setdefault(tid, "%s %d" % (MATCH_WORD[lang], tid))
    # The menus' texts (the front end's own come later): enough of them that
    # the database is several times the 32 KB window a match keeps of it.
    for tid in range(1, 4000):
        texts.setdefault(tid, "%s %d" % (MENU_WORD[lang], tid))
    return texts


# The kit colours: 63 colours (id 1-63) over hue, value and saturation.
PALETTE = [(255, 255, 255), (0, 0, 0)]
for _h in range(12):
    for _s, _v in ((1.0, 1.0), (1.0, 0.6), (0.45, 1.0), (0.8, 0.35), (0.25, 0.8)):
        if len(PALETTE) < 63:
            _r, _g, _b = colorsys.hsv_to_rgb(_h / 12.0, _s, _v)
            PALETTE.append((int(_r * 255 + 0.5), int(_g * 255 + 0.5), int(_b * 255 + 0.5)))
PALETTE.append((128, 128, 128))


def hsv_hundredths(r, g, b):
    """A kit's average colour for the clash test: hue in hundredths of a
    radian, saturation and value in hundredths."""
    h, s, v = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
    return int(h * 628.3185 + 0.5), int(s * 100 + 0.5), int(v * 100 + 0.5)


def rgb_distance(a, b):
    """Distance of two colours in the HSV cone, as the front end's clash
    test measures kits (hue in radians, saturation and value 0..1, from the
    hundredths the kit rows store)."""
    ha, sa, va = (x / 100.0 for x in hsv_hundredths(*a))
    hb, sb, vb = (x / 100.0 for x in hsv_hundredths(*b))
    return math.sqrt((vb - va) ** 2 + (sb * math.cos(hb) - sa * math.cos(ha)) ** 2 +
                     (sb * math.sin(hb) - sa * math.sin(ha)) ** 2)


def kit_distance(a, b):
    """The same for two kit colour ids (1-63)."""
    return rgb_distance(PALETTE[a - 1], PALETTE[b - 1])


# Two kits nearer than this look alike (the front end's clash threshold).
KIT_CLASH = 0.23
# The faces' skin colours (tools/facegen): a shirt near one of them looks
# like a bare body from the broadcast camera, so a goalkeeper keeps further
# from them than from another kit (salmon, beige and dark brown go).
SKIN_CLEARANCE = 0.3
SKIN_TONES = [(0xE6, 0xBA, 0x98), (0x7C, 0x52, 0x36), (0xC0, 0x8A, 0x62), (0xD6, 0xA6, 0x7E), (0xE0, 0xB4, 0x92)]


def looks_like_skin(colour):
    return any(rgb_distance(PALETTE[colour - 1], skin) <= SKIN_CLEARANCE for skin in SKIN_TONES)


def clear_colour(colour, others, avoid_skin=False):
    """The first kit colour from the drawn one on (wrapping round) that
    keeps clear of the others and, for a goalkeeper, of skin. Walking
    instead of drawing again keeps the world's later draws where they were."""
    for step in range(63):
        c = (colour - 1 + step) % 63 + 1
        if all(kit_distance(c, o) > KIT_CLASH for o in others) and not (avoid_skin and looks_like_skin(c)):
            return c
    raise ValueError("no kit colour keeps clear of %s" % others)


def keeper_shorts(shirt):
    """Black shorts under a light shirt, white under a dark one: a keeper is
    never one colour head to toe."""
    return 2 if hsv_hundredths(*PALETTE[shirt - 1])[2] > 50 else 1


_ACCOMP = [("ACCOMP/FIRSTWIN", 10, 0), ("ACCOMP/5GAME", 20, 1), ("ACCOMP/10GAMESTREAK", 40, 2),
           ("ACCOMP/CUPWIN", 50, 2), ("ACCOMP/LEAGUEWIN", 60, 3), ("ACCOMP/PKSHOOTOUT", 15, 1),
           ("ACCOMP/HATTRICK", 25, 1), ("ACCOMP/CLEANSHEET", 10, 0)]
ACCOMPLISHMENTS = [{"accompid": i + 1, "varname": v, "points": p, "movieclip": "accomp", "frame": "a%d" % (i + 1),
                    "message": "$%d" % (3100 + i), "difficulty": d} for i, (v, p, d) in enumerate(_ACCOMP)]
STORE = [{"storeid": i + 1, "stringparam": 3200 + i, "string": "$%d" % (3200 + i), "movieclip": "store",
          "frame": "s%d" % (i + 1), "cost": c, "varname": v}
         for i, (v, c) in enumerate([("UNLOCK/STAD1", 100), ("UNLOCK/STAD2", 150), ("UNLOCK/BALL1", 50),
                                     ("UNLOCK/KIT1", 80), ("UNLOCK/CHEAT1", 300)])]
