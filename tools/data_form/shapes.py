#!/usr/bin/env python3
"""Writes the formation text sources of this folder (one <full name>.txt per
formation) from the shape table below. The sources are the files the build
compiles (tools/formgen); run this only to redraw the shapes:

    python3 tools/data_form/shapes.py tools/data_form

Shapes are drawn for a pitch of 3360 x 5280 units, a team attacking +z.
Each player is (position code, x as a fraction of the half width, depth as
a fraction of the length from the own goal line)."""
import os
import sys

W, L = 3360.0, 5280.0
HW, HL = W / 2, L / 2

# Lines by position code: 0 keeper, 1-8 back, 9-25 midfield, 26-31 front.
def line(code):
    return 0 if code == 0 else 1 if code <= 8 else 2 if code <= 25 else 3

BACK4 = [(2, -0.75, 0.17), (4, -0.27, 0.14), (6, 0.27, 0.14), (8, 0.75, 0.17)]
BACK3 = [(4, -0.45, 0.15), (5, 0.0, 0.13), (6, 0.45, 0.15)]
BACK5 = [(3, -0.8, 0.2), (4, -0.4, 0.14), (5, 0.0, 0.12), (6, 0.4, 0.14), (7, 0.8, 0.2)]
MID4 = [(14, -0.72, 0.38), (16, -0.24, 0.35), (18, 0.24, 0.35), (20, 0.72, 0.38)]
MID3 = [(16, -0.45, 0.36), (17, 0.0, 0.32), (18, 0.45, 0.36)]
MID5 = [(14, -0.78, 0.4), (16, -0.38, 0.36), (17, 0.0, 0.3), (18, 0.38, 0.36), (20, 0.78, 0.4)]
TWO_UP = [(26, -0.22, 0.6), (28, 0.22, 0.6)]
THREE_UP = [(26, -0.6, 0.58), (27, 0.0, 0.62), (28, 0.6, 0.58)]
ONE_UP = [(27, 0.0, 0.63)]

SHAPES = {
    "4_4_2": BACK4 + MID4 + TWO_UP,
    "4_3_3": BACK4 + MID3 + THREE_UP,
    "3_5_2": BACK3 + MID5 + TWO_UP,
    "5_3_2": BACK5 + MID3 + TWO_UP,
    "4_5_1": BACK4 + MID5 + ONE_UP,
    "4_2_3_1": BACK4 + [(10, -0.3, 0.3), (12, 0.3, 0.3), (21, -0.7, 0.47), (23, 0.0, 0.46), (25, 0.7, 0.47)] + ONE_UP,
    "3_4_3": BACK3 + MID4 + THREE_UP,
    "5_4_1": BACK5 + MID4 + ONE_UP,
    "4_4_1_1": BACK4 + MID4 + [(23, 0.0, 0.5)] + ONE_UP,
    # Reduced teams: one to three fewer outfield players, then six.
    "4_4_1": BACK4 + MID4 + ONE_UP,
    "4_3_1": BACK4 + MID3 + ONE_UP,
    "3_3_1": BACK3 + MID3 + ONE_UP,
    "4_2_0": BACK4 + [(16, -0.3, 0.4), (18, 0.3, 0.4)],
}
# The chasing shapes a team plays when it must win, by the first character
# of its own formation's name.
SHAPES["Win_4"] = SHAPES["4_4_2"]
SHAPES["Win_3"] = SHAPES["3_4_3"]
SHAPES["Win_5"] = SHAPES["5_3_2"]

# Kind letter: defensive teams sit deeper and narrower, attacking ones
# higher and wider.
KINDS = {"D": (-0.05, 0.9), "N": (0.0, 1.0), "A": (0.05, 1.08), "S": (0.0, 1.0)}

def step(v):
    return max(-127, min(127, int(round(v / 32.0))))

def clamp(v, lo, hi):
    return max(lo, min(hi, v))

def node(x, d, code, kind, lattice, i, j):
    shift, width = KINDS[kind]
    rz = -HL + i * L / 4
    rx = -HW + j * W / 4
    attack = lattice == "attack"
    home_z = -HL + (d + shift + (0.06 if attack else -0.04)) * L * 0.85
    follow = 0.45 if attack else 0.38
    z = home_z * 0.55 + rz * follow
    if attack:
        # In possession the block steps up: the front line stands on the
        # opponents' back line when the ball is at the centre, so a pass
        # beyond it can find a runner.
        z = home_z * 0.7 + rz * 0.5 + L * 0.12
    if line(code) == 1:
        z = min(z, HL * (0.15 if attack else -0.05))
    if line(code) == 3 and not attack:
        z = max(z, -HL * 0.35)
    spread = width * (0.85 if attack else 0.7)
    xx = x * HW * spread + rx * (0.3 if attack else 0.35)
    return step(clamp(xx, -HW + 64, HW - 64)), step(clamp(z, -HL + 96, HL - 96))

def kickoff(players, own):
    """Own half; the kicking team's two most central front players on the
    spot, the other team outside the circle."""
    out = []
    central = sorted(range(len(players)), key=lambda k: (-line(players[k][0]), abs(players[k][1])))[:2]
    for k, (code, x, d) in enumerate(players):
        z = -HL + d * L * 0.8
        xx = x * HW * 0.85
        if own and k in central:
            xx, z = (0.0 if k == central[0] else -96.0), -32.0
        z = min(z, -64.0 if own else -560.0)
        out.append((step(xx), step(z)))
    return out

def setplay(x, d, own):
    z = -HL + (d + (0.12 if own else -0.05)) * L * 0.85
    return step(x * HW * 0.8), step(clamp(z, -HL + 96, HL - 96))

def write(folder, full, name, kind, fewer, players):
    own = kickoff(players, True)
    other = kickoff(players, False)
    lines = ["# %s, %s" % (full, {"D": "defensive", "N": "normal", "A": "attacking", "S": "special"}[kind]),
             "name %s" % name, "kind %s" % kind, "variant 0", "fewer %s" % fewer, ""]
    for k, (code, x, d) in enumerate(players):
        lines.append("row %d" % code)
        lines.append("kickoff %d %d" % own[k])
        lines.append("kickoff-other %d %d" % other[k])
        lines.append("setplay %d %d" % setplay(x, d, True))
        lines.append("setplay-other %d %d" % setplay(x, d, False))
        hx, hz = setplay(x, d, False)
        lines.append("extra " + " ".join("%d %d" % (hx, hz) for _ in range(6)))
        for lattice in ("attack", "defence"):
            lines.append(lattice)
            for i in range(5):
                lines.append("  " + " ".join("%4d,%4d" % node(x, d, code, kind, lattice, i, j) for j in range(5)))
        lines.append("")
    with open(os.path.join(folder, full + ".txt"), "w") as f:
        f.write("\n".join(lines))

def main(folder):
    full_fewer = "4_4_1m1"
    for base in ("4_4_2", "4_3_3", "3_5_2", "5_3_2", "4_5_1", "4_2_3_1"):
        for kind in "DNA":
            write(folder, base + kind, base, kind, full_fewer, SHAPES[base])
    write(folder, "3_4_3A", "3_4_3", "A", full_fewer, SHAPES["3_4_3"])
    write(folder, "5_4_1N", "5_4_1", "N", full_fewer, SHAPES["5_4_1"])
    write(folder, "4_4_1_1D", "4_4_1_1", "D", full_fewer, SHAPES["4_4_1_1"])
    for first in "435":
        for kind in "DNA":
            write(folder, "Win_%s%s" % (first, kind), "Win_" + first, kind, full_fewer, SHAPES["Win_" + first])
    write(folder, "4_4_1m1", "4_4_1", "S", "4_3_1m2", SHAPES["4_4_1"])
    write(folder, "4_3_1m2", "4_3_1", "S", "3_3_1m3", SHAPES["4_3_1"])
    write(folder, "3_3_1m3", "3_3_1", "S", "4_2_0N", SHAPES["3_3_1"])
    write(folder, "4_2_0N", "4_2_0", "S", "", SHAPES["4_2_0"])

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
