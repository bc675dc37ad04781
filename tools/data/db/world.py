"""The invented football world of the shipped data set: countries with their
syllable sets, the competitions of the 2004/05 season and the rules that
shape squads and attributes. generate.py turns it into database sources.

Nothing here is real: every name is made from the syllables below.
"""

# Country id, region (the competition key's top byte; region 5 is the
# national-team tournament), names (eng, fre, ger), adjective for league
# names (eng, fre, ger), three-letter code, clubs in the top league, clubs in
# the second division, syllables for towns (two lists), club suffixes (the
# "{}" stands for the town), first names, surname syllables (two lists).
COUNTRIES = [
    dict(id=1, region=1, code="NOR", names=("Norvania", "Norvanie", "Norvanien"),
         adjective=("Norvanian", "de Norvanie", "Norvanische"), top=20, second=18,
         towns=(["Brack", "Fen", "Cor", "Dun", "Ost", "Kel", "Salt", "Var", "Hal", "Whit", "Ash", "Mar", "Eld",
                 "Thorn", "Brid", "Craw", "Lin", "Pem"],
                ["water", "moor", "vale", "mere", "haven", "by", "combe", "ley", "ford", "ton", "wick", "stead",
                 "bridge", "field"]),
         clubs=["{} United", "{} Athletic", "{} Rovers", "{} Town", "{} City", "{} Albion", "FC {}", "{} Wanderers"],
         first=["Aldric", "Bram", "Colm", "Dewin", "Edric", "Finlo", "Garth", "Hale", "Ivor", "Jory", "Kenrick",
                "Lorne", "Merrin", "Niall", "Osric", "Piran", "Rowan", "Soren", "Tam", "Wendel"],
         surname=(["Ash", "Brin", "Cald", "Dorr", "Ell", "Farr", "Gill", "Harr", "Kerr", "Lidd", "Morr", "Penn",
                   "Ruth", "Stan", "Tull", "Wex"],
                  ["ington", "ley", "wood", "well", "by", "croft", "ham", "shaw", "ridge", "cott", "ford", "man"])),
    dict(id=2, region=2, code="EST", names=("Estrelia", "Estrélie", "Estrelien"),
         adjective=("Estrelian", "d'Estrélie", "Estrelische"), top=18, second=16,
         towns=(["Vel", "Cas", "Mir", "Sol", "Ar", "Bel", "Lu", "Ter", "Ros", "Pal", "Qua", "Ori", "San"],
                ["ada", "ena", "ira", "osa", "ano", "eja", "ela", "ona", "illa", "ares", "uria"]),
         clubs=["Estrela {}", "Club {}", "Deportes {}", "CD {}", "{} CF", "Unidos {}", "Nova {}"],
         first=["Tavi", "Rui", "Nelo", "Davo", "Ilan", "Março", "Ceso", "Aurel", "Bento", "Dario", "Élio",
                "Fausto", "Gilo", "Joán", "Lauro", "Nuno", "Orlo", "Tiago"],
         surname=(["Far", "Mend", "Qua", "Sarr", "Bel", "Cord", "Esp", "Gall", "Lob", "Marr", "Pir", "Vald"],
                  ["eira", "ovas", "ez", "ano", "ido", "ueta", "ales", "ona", "era", "ilho"])),
    dict(id=3, region=3, code="KAS", names=("Kastmark", "Kastmarque", "Kastmark"),
         adjective=("Kastmarkian", "de Kastmarque", "Kastmärkische"), top=16, second=16,
         towns=(["Hol", "Wald", "Ber", "Ried", "Stein", "Kamm", "Lind", "Eisen", "Ulm", "Gar", "Tann", "Rhed"],
                ["burg", "heim", "dorf", "stadt", "feld", "au", "hausen", "bach", "tal", "brück"]),
         clubs=["SV {}", "FC {}", "{} 07", "Viktor {}", "SpV {}", "TuK {}", "Union {}"],
         first=["Jürg", "Anselm", "Bertl", "Detlef", "Egon", "Falk", "Gerwin", "Hanno", "Ingo", "Jost",
                "Konrad", "Lutz", "Malte", "Nils", "Olaf", "Rüdi", "Sven", "Till", "Volkmar", "Wolf"],
         surname=(["Bau", "Ker", "Mül", "Ober", "Rau", "Schn", "Tie", "Wen", "Zim", "Hof", "Lang", "Brech"],
                  ["mann", "ner", "hauer", "ler", "berger", "inger", "stetter", "mayr", "ecke", "wald"])),
    dict(id=4, region=4, code="VAL", names=("Valdoria", "Valdorie", "Valdorien"),
         adjective=("Valdorian", "de Valdorie", "Valdorische"), top=18, second=16,
         towns=(["Drav", "Kol", "Mir", "Zor", "Vel", "Brat", "Nov", "Pol", "Sve", "Ostr", "Kras", "Lub"],
                ["ograd", "ovo", "ica", "ava", "ets", "insk", "omir", "ana", "ik", "ovac"]),
         clubs=["Dravo {}", "{} Sloga", "Vrelo {}", "FK {}", "Rudar {}", "Polet {}", "Jedin {}"],
         first=["Bojan", "Dragan", "Goran", "Ivo", "Jovan", "Kresto", "Luka", "Milan", "Nenad", "Ognjen",
                "Petar", "Radko", "Slavo", "Tomo", "Vuk", "Zoran", "Ždan", "Čedo"],
         surname=(["Vuk", "Kov", "Pet", "Mil", "Jov", "Nik", "Stan", "Rad", "Bog", "Dur", "Laz", "Mar"],
                  ["ović", "ić", "enko", "evski", "ač", "inov", "ojević", "ak"])),
    dict(id=5, region=6, code="LUS", names=("Lusara", "Lusara", "Lusara"),
         adjective=("Lusaran", "de Lusara", "Lusarische"), top=20, second=18,
         towns=(["Cal", "Mont", "Ser", "Vil", "Bor", "Fon", "Rav", "Tor", "Spo", "Arc", "Lev", "Pesc"],
                ["ano", "ella", "ino", "ato", "ezza", "ona", "aro", "iglia", "enza", "ova"]),
         clubs=["AC {}", "{} Calcio", "US {}", "Vigor {}", "Libertà {}", "AS {}", "Pro {}"],
         first=["Aurelio", "Bruno", "Carlo", "Dino", "Enzo", "Fabio", "Gino", "Ivano", "Lino", "Mauro",
                "Nello", "Ottavio", "Piero", "Renzo", "Sandro", "Tullio", "Ugo", "Vito"],
         surname=(["Bel", "Cart", "Don", "Fer", "Gual", "Lom", "Mar", "Pel", "Ross", "Sal", "Tor", "Vent"],
                  ["ini", "otti", "etti", "ucci", "ardi", "oni", "elli", "azzo", "ieri", "ano"])),
    dict(id=6, region=7, code="TIR", names=("Tirvonia", "Tirvonie", "Tirvonien"),
         adjective=("Tirvonian", "de Tirvonie", "Tirvonische"), top=16, second=16,
         towns=(["Fjal", "Sko", "Hed", "Rok", "Lund", "Vik", "Tor", "Ask", "Bjor", "Hal", "Sand", "Ul"],
                ["vik", "strand", "holm", "by", "nes", "dal", "berg", "stad", "sund", "fors"]),
         clubs=["{} IF", "{} BK", "IK {}", "{} FF", "{} SK", "Kamrat {}"],
         first=["Åke", "Bjarn", "Eirik", "Frode", "Gunnar", "Haldor", "Ivar", "Jarl", "Kjell", "Leif",
                "Magne", "Njal", "Ørn", "Ragnar", "Sigve", "Torgil", "Ulv", "Vidar"],
         surname=(["Berg", "Dahl", "Eng", "Fjell", "Holm", "Lind", "Nord", "Sand", "Strand", "Vik", "Ås", "Lunn"],
                  ["qvist", "gren", "by", "sen", "strom", "lund", "heim", "vold", "stad", "rud"])),
]

# Competition ids ("asset_id" of the groups; league ids of the leagues).
def top_league(country):
    return country["id"] * 10 + 1


def second_league(country):
    return country["id"] * 10 + 2


def national_cup(country):
    return 100 + country["id"]


CONTINENTAL_CUP = 223          # the club cup of the whole continent
NATIONS_CUP = 300              # the national-team tournament
INTERNATIONAL_LEAGUE = 78      # level 5: the national teams' league
CREATED_LEAGUE = 2000          # the created teams' league
CONTINENT_REGION = 8
NATIONS_REGION = 5

# Positions, by role. Index 0 is the goalkeeper, 1-8 defenders, 9-25
# midfielders, 26-31 forwards.
ROLES = ("GK", "DEF", "MID", "FWD")
PREFERRED = {"GK": [0], "DEF": [2, 4, 6, 8, 3, 5, 7, 1], "MID": [14, 16, 18, 20, 10, 12, 22, 24, 11, 15],
             "FWD": [27, 29, 26, 28, 30, 31]}
# The 4-4-2 line-up: positions of slots 0-10 and the role that fills each.
LINEUP = [(0, "GK"), (2, "DEF"), (4, "DEF"), (6, "DEF"), (8, "DEF"), (14, "MID"), (16, "MID"), (18, "MID"),
          (20, "MID"), (27, "FWD"), (29, "FWD")]
BENCH = ["GK", "DEF", "MID", "MID", "FWD"]
# A squad's roles: three keepers, then the outfield split of a usual club.
SQUAD_SHARE = {"GK": 3, "DEF": 0.36, "MID": 0.38, "FWD": 0.26}

ATTRS = ["consistency", "injuryprone", "acceleration", "aggression", "pace", "stamina", "strength", "balance",
         "marking", "tackling", "ballcontrol", "dribbling", "crossing", "heading", "passing", "longballs",
         "shotaccuracy", "shotpower", "anticipation", "awareness", "determination", "reflexes", "rushing",
         "handling", "gkpositioning", "creativity", "playercomposure"]
GK_ATTRS = ("reflexes", "rushing", "handling", "gkpositioning")
# Offsets from a player's level by role: defenders tackle, mark and head,
# forwards finish, midfielders pass and run.
PROFILE = {
    "GK": {"reflexes": 8, "handling": 6, "gkpositioning": 6, "rushing": 2, "tackling": -35, "marking": -35,
           "shotaccuracy": -40, "shotpower": -25, "dribbling": -35, "crossing": -35, "heading": -25,
           "pace": -20, "acceleration": -15, "ballcontrol": -25, "passing": -25, "longballs": -10},
    "DEF": {"tackling": 10, "marking": 10, "heading": 8, "strength": 8, "aggression": 6, "shotaccuracy": -18,
            "shotpower": -8, "dribbling": -10, "crossing": -6, "creativity": -10},
    "MID": {"passing": 9, "ballcontrol": 7, "longballs": 7, "stamina": 7, "creativity": 7, "crossing": 4,
            "tackling": -4, "marking": -4, "heading": -6, "shotaccuracy": -2},
    "FWD": {"shotaccuracy": 11, "shotpower": 9, "pace": 7, "acceleration": 7, "dribbling": 6, "heading": 3,
            "tackling": -22, "marking": -24, "longballs": -6, "stamina": -3},
}
LOOKS = [("facetypeid", 0, 40), ("haircolorid", 0, 12), ("hairtypeid", 0, 60), ("facialhairstyleid", 0, 9),
         ("legtypeid", 1, 6), ("sleevelength", 0, 1), ("shoecolor", 0, 7)]

GROUND_WORDS = ["Park", "Road", "Arena", "Ground", "Stadium", "Lane", "Field", "Meadow"]

# The season: league rounds on Saturdays from the first below; games before
# the world's current date (1 September 2004) are played.
SEASON_START = (2004, 7, 31)
TODAY = (2004, 9, 1)
