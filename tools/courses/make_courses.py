#!/usr/bin/env python3
"""Writes assets/courses/01.json … 30.json, the 30 courses of the level scene.

The JSON files are what the game reads; this script is where they are designed. Run it from
anywhere after changing a course, then look at the previews:

    python3 tools/courses/make_courses.py
    build/dev/tools/course_preview --all assets/courses /tmp/previews

Coordinates: metres, +X right, +Z forward, yaw in degrees clockwise from above (0 faces +Z,
90 faces +X). The ground is centred on the origin.

Rules every course keeps so that all seven vehicles, the 12 m coach included, can win it with
no contact: lanes at least 8 m wide between obstacles (5 m at the very least), 15 m squares of
free space at 90 degree corners, 25 m across for a U-turn, bus bays 5 x 15 m, and reversing only
in a straight line or into a funnel at least 12 m wide at its mouth.
"""

import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "courses")

CAR_BAY = [3.2, 7.0]
PAINT = ["#3F7FD8", "#D8453F", "#F2F2EE", "#2E2E33", "#5BB04C", "#E8B73A", "#8A8F98"]
BUS_BAY = [5.0, 15.0]


def r(v):
    """Rounds to centimetres so the files stay readable."""
    if isinstance(v, (list, tuple)):
        return [r(x) for x in v]
    v = round(float(v), 2)
    return int(v) if v == int(v) else v


def seg_yaw(x0, z0, x1, z1):
    return math.degrees(math.atan2(x1 - x0, z1 - z0))


class Course:
    def __init__(self, n, name, width, length, theme, difficulty):
        self.n = n
        self.d = {
            "name": name,
            "levelNo": n - 1,
            "difficulty": difficulty,
            "ground": {"size": r([width, length]), "theme": theme},
        }
        self.W, self.L = width, length
        self.obstacles, self.props, self.decoration, self.decks = [], [], [], []

    # --- the essentials ---------------------------------------------------------------------
    def start(self, x, z, yaw, y=0):
        self.d["start"] = {"position": r([x, y, z]), "yaw": r(yaw)}

    def goal(self, x, z, yaw, car=CAR_BAY, bus=BUS_BAY, y=0):
        self.d["goal"] = {"position": r([x, y, z]), "yaw": r(yaw), "size": r(car), "busSize": r(bus)}

    def finish(self, x, z, yaw, size, fireworks, y=0):
        self.d["finish"] = {"position": r([x, y, z]), "yaw": r(yaw), "size": r(size),
                            "fireworks": [r([fx, y, fz]) for fx, fz in fireworks]}

    def camera(self, distance, height):
        self.d["camera"] = {"distance": distance, "height": height}

    def note(self, text):
        self.d["note"] = text

    # --- obstacles --------------------------------------------------------------------------
    def ob(self, kind, x, z, yaw=0, size=None, y=0, color=None):
        o = {"type": kind, "position": r([x, y, z])}
        if yaw:
            o["yaw"] = r(yaw)
        if size:
            o["size"] = r(size)
        if kind in ("parked_car", "parked_bus") and not color:
            color = PAINT[(self.n * 5 + len(self.obstacles)) % len(PAINT)]
        if color:
            o["color"] = color
        self.obstacles.append(o)

    def wall(self, x0, z0, x1, z1, t=0.5, h=1.2, kind="wall", y=0):
        length = math.hypot(x1 - x0, z1 - z0)
        self.ob(kind, (x0 + x1) / 2, (z0 + z1) / 2, seg_yaw(x0, z0, x1, z1) % 180,
                [t, h, length], y=y)

    def block(self, x0, z0, x1, z1, kind="building", h=8, y=0):
        """An axis-aligned block from corner to corner."""
        self.ob(kind, (x0 + x1) / 2, (z0 + z1) / 2, 0, [abs(x1 - x0), h, abs(z1 - z0)], y=y)

    def perimeter(self, kind="wall", h=1.2):
        hw, hl = self.W / 2 - 0.25, self.L / 2 - 0.25
        self.wall(-hw, -hl, hw, -hl, kind=kind, h=h)
        self.wall(-hw, hl, hw, hl, kind=kind, h=h)
        self.wall(-hw, -hl, -hw, hl, kind=kind, h=h)
        self.wall(hw, -hl, hw, hl, kind=kind, h=h)

    def cones(self, x0, z0, x1, z1, step=2.5):
        n = max(1, int(round(math.hypot(x1 - x0, z1 - z0) / step)))
        for i in range(n + 1):
            t = i / n
            self.ob("cone", x0 + (x1 - x0) * t, z0 + (z1 - z0) * t)

    def bollards(self, x0, z0, x1, z1, step=2.0):
        n = max(1, int(round(math.hypot(x1 - x0, z1 - z0) / step)))
        for i in range(n + 1):
            t = i / n
            self.ob("bollard", x0 + (x1 - x0) * t, z0 + (z1 - z0) * t)

    def car_row(self, x0, z0, x1, z1, yaw, step=3.4, skip=(), kind="parked_car", y=0):
        """Parked cars side by side from one point to another, noses along `yaw`."""
        palette = ["#3F7FD8", "#D8453F", "#F2F2EE", "#2E2E33", "#5BB04C", "#E8B73A", "#8A8F98"]
        n = max(1, int(round(math.hypot(x1 - x0, z1 - z0) / step)))
        for i in range(n + 1):
            if i in skip:
                continue
            t = i / n
            self.ob(kind, x0 + (x1 - x0) * t, z0 + (z1 - z0) * t, yaw,
                    color=palette[(self.n * 3 + i) % len(palette)], y=y)

    # --- props ------------------------------------------------------------------------------
    def prop(self, **p):
        if "position" in p:
            p["position"] = r(p["position"])
        if "size" in p:
            p["size"] = r(p["size"])
        self.props.append(p)

    def gate(self, name, x, z, yaw, span, style="arm", trigger_ahead=10, open_time=1.5, y=0):
        """A gate across a lane; its trigger lies `trigger_ahead` metres before it (against yaw:
        the vehicle comes from behind the gate's local -Z)."""
        height = {"arm": 1.2, "slide": 2.0, "door": 4.5}[style]
        self.prop(type="gate", name=name, position=[x, y, z], yaw=r(yaw), size=[span, height, 0.3],
                  style=style, openTime=open_time,
                  trigger={"offset": r([0, 0, -trigger_ahead]), "size": r([span, 3, 4])})
        # Posts either side, so the gate reads as a gate and the lane can't be skirted.
        for sx in (-1, 1):
            ox, oz = rot(sx * (span / 2 + 0.4), 0, yaw)
            self.ob("bollard", x + ox, z + oz, size=[0.5, 1.2, 0.5], y=y)

    def light(self, name, x, z, yaw, timer1=15, y=0):
        self.prop(type="traffic_light", name=name, position=[x, y, z], yaw=r(yaw), timer1=timer1)

    def sign(self, name, x, z, yaw, colors, rate=2.0, size=(3, 2, 0.3), y=0):
        self.prop(type="color_cycler", name=name, position=[x, y, z], yaw=r(yaw), size=r(size),
                  colors=colors, lerpTime=rate)

    def walker(self, name, pts, speed=1.2, loop="pingpong", y=0):
        self.prop(type="pedestrian", name=name, path=[r([x, y, z]) for x, z in pts],
                  speed=speed, loop=loop)

    def pusher(self, name, x, z, yaw, travel, thrust, mass, trigger_at, trigger_size,
               size=(1.6, 1.6, 1.6), y=0):
        """A body pushed along its yaw when the vehicle enters its trigger. The trigger is given
        in world terms (centre and axis-aligned size) and stored in the prop's own frame."""
        ox, oz = rot(trigger_at[0] - x, trigger_at[1] - z, -yaw)
        sx, sz = trigger_size
        if round(yaw) % 180 == 90:
            sx, sz = sz, sx
        self.prop(type="pusher", name=name, position=[x, y, z], yaw=r(yaw), size=r(size),
                  thrust=thrust, mass=mass, travel=travel,
                  trigger={"offset": r([ox, 0, oz]), "size": r([sx, 3, sz])})

    def bump(self, name, x, z, yaw, width, y=0):
        """A speed bump: painted, and a BoxColliderOffset trigger so the vehicle's box rides it."""
        self.prop(type="box_offset", name=name, position=[x, y, z], yaw=r(yaw),
                  trigger={"size": r([width, 2, 2])})
        hx, hz = rot(width / 2, 0, yaw)
        self.line(x - hx, z - hz, x + hx, z + hz, color="yellow", width=0.6, y=y)

    def lift(self, name, x, z, yaw, rise, deck_y=0, delay=2.0, duration=6.0, size=(7, 0.4, 17),
             run_in=0):
        """A lift platform; the trigger is its far end, so the vehicle is all aboard when it
        starts, and the hold of `delay` lets it settle. `run_in` metres of cones either side
        of the way onto it make every vehicle drive on square."""
        for side in (-1, 1) if run_in > 0 else ():
            ax, az = rot(side * (size[0] / 2 + 2), -size[2] / 2 - 0.5, yaw)
            bx, bz = rot(side * (size[0] / 2 + 2), -size[2] / 2 - 0.5 - run_in, yaw)
            self.cones(x + ax, z + az, x + bx, z + bz, 2.6)
        far = size[2] / 2 - 2.0
        self.prop(type="lift", name=name, position=[x, deck_y, z], yaw=r(yaw), size=r(size),
                  rise=rise, duration=duration, delay=delay,
                  trigger={"offset": r([0, 0, far]), "size": r([size[0] - 1, 3, 3])})
        # The lip where the lift meets the ground: the box rides over it.
        bx, bz = rot(0, -size[2] / 2, yaw)
        self.prop(type="box_offset", name=name + "_lip", position=r([x + bx, deck_y, z + bz]),
                  yaw=r(yaw), trigger={"size": r([size[0], 2, 2])})
        # And where it meets the deck at the top: the vehicle drives off a step of the
        # platform's thickness, so its box rides over that lip too. The trigger lies a little
        # past the far end, so that it is touched only when the vehicle drives off.
        tx, tz = rot(0, size[2] / 2 + 2.5, yaw)
        self.prop(type="box_offset", name=name + "_top_lip",
                  position=r([x + tx, deck_y + rise, z + tz]), yaw=r(yaw),
                  trigger={"size": r([size[0], 2, 2])})

    def deck(self, x, z, w, d, h):
        self.decks.append({"position": r([x, h, z]), "size": r([w, d])})

    # --- decoration -------------------------------------------------------------------------
    def deco(self, **d):
        self.decoration.append(d)

    def line(self, x0, z0, x1, z1, color="white", width=0.15, y=0):
        d = {"type": "line", "from": r([x0, y, z0]), "to": r([x1, y, z1])}
        if color != "white":
            d["color"] = color
        if width != 0.15:
            d["width"] = r(width)
        self.deco(**d)

    def dashes(self, pts, dash=3.0, gap=3.0, color="white", y=0):
        for (x0, z0), (x1, z1) in zip(pts, pts[1:]):
            length = math.hypot(x1 - x0, z1 - z0)
            s = 0.0
            while s + dash <= length:
                a, b = s / length, (s + dash) / length
                self.line(x0 + (x1 - x0) * a, z0 + (z1 - z0) * a, x0 + (x1 - x0) * b,
                          z0 + (z1 - z0) * b, color=color, y=y)
                s += dash + gap

    def arrows(self, pts, step=12.0, first=4.0, y=0):
        """Painted arrows along the route, pointing the way to go."""
        carry = first
        for (x0, z0), (x1, z1) in zip(pts, pts[1:]):
            length = math.hypot(x1 - x0, z1 - z0)
            yaw = seg_yaw(x0, z0, x1, z1)
            s = carry
            while s < length - 2:
                t = s / length
                self.deco(type="arrow", position=r([x0 + (x1 - x0) * t, y, z0 + (z1 - z0) * t]),
                          yaw=r(yaw))
                s += step
            carry = max(0.0, s - length)

    def route(self, pts, y=0, step=12.0):
        """The painted route: dashed centre line and arrows."""
        self.dashes(pts, y=y, color="yellow")
        self.arrows(pts, y=y, step=step)

    def trees(self, pts):
        for x, z in pts:
            self.deco(type="tree", position=r([x, 0, z]))

    def lamps(self, pts):
        for x, z in pts:
            self.deco(type="lamp", position=r([x, 0, z]))

    def text(self, x, z, yaw, word, height=1.5, color="white", y=0):
        self.deco(type="text", position=r([x, y, z]), yaw=r(yaw), text=word, height=height,
                  color=color)

    def patch(self, x0, z0, x1, z1, color=None):
        d = {"type": "patch", "position": r([(x0 + x1) / 2, 0, (z0 + z1) / 2]),
             "size": r([abs(x1 - x0), abs(z1 - z0)])}
        if color:
            d["color"] = color
        self.deco(**d)

    def zebra(self, x, z, yaw, w, d):
        self.deco(type="zebra", position=r([x, 0, z]), yaw=r(yaw), size=r([w, d]))

    def kerb(self, x0, z0, x1, z1):
        self.deco(type="kerb", **{"from": r([x0, 0, z0]), "to": r([x1, 0, z1])})

    def bay_row(self, x0, z, n, pitch, depth, yaw=0):
        """Painted lines of a row of bays (the goal's own markings are drawn by the level)."""
        for i in range(n + 1):
            x = x0 + i * pitch
            dx, dz = rot(0, depth, yaw)
            self.line(x, z, x + dx, z + dz)

    def dump(self):
        d = dict(self.d)
        if self.decks:
            d["decks"] = self.decks
        d["obstacles"] = self.obstacles
        if self.props:
            d["props"] = self.props
        d["decoration"] = self.decoration
        return d


def rot(x, z, yaw):
    a = math.radians(yaw)
    return x * math.cos(a) + z * math.sin(a), -x * math.sin(a) + z * math.cos(a)


COURSES = {}


def course(fn):
    COURSES[int(fn.__name__[1:])] = fn
    return fn


SIGN_COLORS = [[1, 0.25, 0.2, 1], [1, 0.8, 0.1, 1], [0.2, 0.7, 1, 1]]
NEON = [[0.9, 0.2, 0.9, 1], [0.2, 0.9, 0.9, 1]]


# --- 1-2: straight in ---------------------------------------------------------------------------

@course
def c1():
    c = Course(1, "First Bay", 36, 90, "asphalt", 1)
    c.note("Straight ahead into the bay: learn the pedals.")
    c.perimeter()
    c.start(0, -32, 0)
    c.goal(0, 30, 0)
    c.cones(-6, -20, -6, 16, 3)
    c.cones(6, -20, 6, 16, 3)
    for z in (24, 28, 32, 36):
        c.ob("planter", -5, z)
        c.ob("planter", 5, z)
    c.wall(-6, 40, 6, 40, kind="barrier")
    c.route([(0, -24), (0, 20)])
    c.trees([(x, z) for x in (-14, 14) for z in (-36, -20, -4, 12, 28)])
    c.lamps([(-10, -10), (10, -10), (-10, 20), (10, 20)])
    c.text(0, 18, 0, "PARK")
    return c


@course
def c2():
    c = Course(2, "Between the Lines", 50, 90, "asphalt", 1)
    c.note("A gap in a row of parked cars, straight ahead.")
    c.perimeter()
    c.start(0, -32, 0)
    c.goal(0, 30, 0)
    c.car_row(-21.6, 33, -4.6, 33, 0)
    c.car_row(4.6, 33, 21.6, 33, 0)
    c.bay_row(-23.3, 30.5, 14, 3.4, 5.0)
    c.cones(-7, -18, -7, 20, 3)
    c.cones(7, -18, 7, 20, 3)
    c.route([(0, -24), (0, 20)])
    c.trees([(x, -30) for x in (-18, -12, 12, 18)])
    c.lamps([(-12, 0), (12, 0)])
    return c


# --- 3-5: gentle turns --------------------------------------------------------------------------

@course
def c3():
    c = Course(3, "Easy Left", 70, 100, "asphalt", 2)
    c.note("One wide left turn, then into a bay on the left.")
    c.perimeter()
    c.block(-34.5, -49.5, 10, 14, "building", h=9)
    c.wall(31, -49.5, 31, 20, kind="fence", h=1.5)
    c.start(21, -38, 0)
    c.goal(-22, 32, 270)
    for x in (-30, -26, -22, -18):
        c.ob("planter", x, 37)
        c.ob("planter", x, 27)
    c.cones(-10, 44, 20, 44, 3)
    c.route([(21, -30), (21, 20), (14, 30), (-12, 32)])
    c.patch(-34, 14.5, 9.5, 17, "#6DBE45")
    c.trees([(x, 16) for x in (-30, -20, -10, 0)])
    c.lamps([(14, -30), (14, -10), (14, 10)])
    return c


@course
def c4():
    c = Course(4, "Soft S", 60, 120, "grass", 2)
    c.note("Two easy bends between the hedges.")
    c.perimeter(kind="fence", h=1.5)
    c.block(2, -59.5, 29.5, -10, "planter", h=1.0)
    c.block(-29.5, 10, -2, 59.5, "planter", h=1.0)
    c.start(-15, -48, 0)
    c.goal(15, 46, 0)
    c.cones(-27, -56, -27, -12, 3)
    c.cones(27, 12, 27, 56, 3)
    c.cones(-3, -50, -3, -12, 3)
    c.cones(3, 12, 3, 38, 3)
    c.route([(-15, -40), (-15, -12), (15, 12), (15, 36)])
    c.trees([(15, -35), (20, -25), (-15, 35), (-20, 25)])
    return c


@course
def c5():
    c = Course(5, "Corner Bay", 70, 90, "asphalt", 3)
    c.note("Right along the aisle, then left into a bay between parked cars.")
    c.perimeter()
    c.block(-14, -44.5, 34.5, -5, "building", h=10)
    c.start(-24, -35, 0)
    c.goal(15, 26, 0)
    for x in (-8, -4.6, -1.2, 2.2, 5.6, 9.0, 21.0, 24.4, 27.8, 31.2):
        c.ob("parked_car", x, 22, 0, color="#3F7FD8" if x < 0 else "#D8453F")
    c.bay_row(-9.7, 19.7, 12, 3.4, 5.0)
    c.cones(-34, 40, 34, 40, 4)
    c.route([(-24, -28), (-24, -2), (-16, 6), (6, 7), (15, 13)])
    c.lamps([(-30, -30), (-30, -10)])
    return c


# --- 6-7: reversing -----------------------------------------------------------------------------

@course
def c6():
    c = Course(6, "Back It In", 40, 90, "concrete", 3)
    c.note("No room to turn: reverse straight into the bay behind you.")
    c.perimeter()
    c.wall(-5.5, -40, -5.5, 34)
    c.wall(5.5, -40, 5.5, 34)
    c.wall(-5.25, 32, 5.25, 32, kind="barrier")
    c.wall(-5.25, -38.5, 5.25, -38.5, kind="barrier")
    c.start(0, 12, 0)
    c.goal(0, -27, 0)
    c.cones(-3.6, -35, -3.6, -20, 2.5)
    c.cones(3.6, -35, 3.6, -20, 2.5)
    c.arrows([(0, 4), (0, -17)], step=7)
    c.text(0, -14, 180, "REVERSE")
    c.trees([(x, z) for x in (-13, 13) for z in (-30, -10, 10, 30)])
    return c


@course
def c7():
    c = Course(7, "Side Slot", 70, 100, "concrete", 4)
    c.note("Drive past the slot, then back into it.")
    c.perimeter()
    c.block(-34.5, -49.5, -17.5, 12, "building", h=9)
    c.block(-10.5, -49.5, 10, 12, "building", h=9)
    c.wall(-17.5, -6, -10.5, -6, kind="barrier")
    c.wall(24, -49.5, 24, 8, kind="fence", h=1.5)
    c.start(17, -38, 0)
    c.goal(-14, 4, 0)
    c.cones(-34, 42, 34, 42, 4)
    c.route([(17, -30), (17, 18), (8, 27), (-24, 27)])
    c.arrows([(-14, 16), (-14, 6)], step=5, first=1)
    c.text(-14, -2, 180, "BACK IN", height=1.2)
    c.lamps([(30, -20), (30, 0)])
    return c


# --- 8-10: parallel bays, played with the high view of these levels ----------------------------

@course
def c8():
    c = Course(8, "Kerbside", 50, 100, "asphalt", 4)
    c.note("Parallel park against the kerb; the view is high and close on this level.")
    c.camera(7, 8)
    c.perimeter()
    c.wall(-12.5, -49.5, -12.5, 49.5, kind="fence", h=1.2)
    c.kerb(-12.1, -49, -12.1, 49)
    c.start(3, -38, 0)
    c.goal(-9.6, 10, 0)
    for z in (-40, -34.5, -29, -23.5, -18, -12.5, -7, -1.8):
        c.ob("parked_car", -10.2, z, 0)
    for z in (22, 27.5, 33, 38.5, 44):
        c.ob("parked_car", -10.2, z, 0)
    for z in (-44, -36, -28, -20, -12, -4, 4, 12, 20, 28, 36, 44):
        c.ob("parked_car", 10.2, z, 180)
    c.wall(12.5, -49.5, 12.5, 49.5, kind="fence", h=1.2)
    c.route([(3, -30), (3, 0), (-2, 6)])
    c.trees([(x, z) for x in (-19, 19) for z in (-40, -20, 0, 20, 40)])
    return c


@course
def c9():
    c = Course(9, "Bus Stop", 50, 110, "asphalt", 5)
    c.note("Slot in between two parked buses at the stop.")
    c.camera(7, 8)
    c.perimeter()
    c.wall(-12.75, -54.5, -12.75, 54.5, kind="fence", h=1.2)
    c.kerb(-12.2, -54, -12.2, 54)
    c.start(3, -42, 0)
    c.goal(-9.7, 0, 0, bus=[5.0, 16.0])
    c.ob("parked_bus", -9.9, -17, 0, color="#E8B73A")
    c.ob("parked_bus", -9.9, 17, 0, color="#3F7FD8")
    c.ob("building", -16.5, 0, 0, [4, 3, 8])
    for z in (-40, -34, -28, 28, 34, 40):
        c.ob("parked_car", -10.3, z, 0)
    for z in (-36, -28, -20, -12, -4, 4, 12, 20, 28, 36):
        c.ob("parked_car", 10.3, z, 180)
    c.wall(12.75, -54.5, 12.75, 54.5, kind="fence", h=1.2)
    c.text(-9.7, 9, 0, "BUS", color="yellow")
    c.route([(3, -34), (3, -12), (-3, -6)])
    c.lamps([(-15, -30), (-15, 30)])
    return c


@course
def c10():
    c = Course(10, "Cone Box", 50, 130, "concrete", 5)
    c.note("Weave through the cone chicanes into the cone box.")
    c.camera(7, 8)
    c.perimeter()
    c.cones(-9, -64, -9, 57, 2.5)
    c.cones(9, -64, 9, 57, 2.5)
    # Islands from alternate sides leave a 9 m way through each.
    for z, side in ((-35, -1), (-8, 1), (19, -1)):
        chicane(c, -9, 9, z, side, depth=9, length=3)
    c.cones(-3.3, 38, -3.3, 54, 1.6)
    c.cones(3.3, 38, 3.3, 54, 1.6)
    c.cones(-3.3, 55, 3.3, 55, 1.1)
    c.start(0, -55, 0)
    c.goal(0, 46, 0)
    c.route([(0, -47), (5, -37), (5, -31), (-5, -10), (-5, -4), (5, 17), (5, 23), (0, 34)],
            step=9)
    c.trees([(x, z) for x in (-18, 18) for z in (-50, -25, 0, 25, 50)])
    return c


# --- 11-13: gates and traffic lights ------------------------------------------------------------

@course
def c11():
    c = Course(11, "The Barrier", 50, 110, "asphalt", 5)
    c.note("The barrier lifts as you come; wait for it.")
    c.perimeter()
    c.wall(-24.75, -5, -5, -5)
    c.wall(5, -5, 24.75, -5)
    c.gate("entry_gate", 0, -5, 0, 8.0, trigger_ahead=12)
    c.ob("building", -8, -9, 0, [3, 3, 3])
    c.light("entry_light", 5.5, -7, 0)
    c.sign("parking_sign", -8, -11, 180, SIGN_COLORS)
    c.start(0, -44, 0)
    c.goal(12, 32, 0)
    for x in (-20, -16.6, -13.2, -9.8, -6.4, -3.0, 0.4, 3.8, 7.2, 16.8, 19.4, 22.8):
        c.ob("parked_car", x, 36, 0)
    c.bay_row(-21.7, 33.7, 13, 3.4, 5.0)
    c.cones(-6, -40, -6, -14, 3)
    c.cones(6, -40, 6, -14, 3)
    c.route([(0, -36), (0, 8), (8, 16), (12, 22)])
    c.lamps([(-12, 10), (12, 10)])
    return c


@course
def c12():
    c = Course(12, "Red, Amber, Green", 60, 120, "asphalt", 6)
    c.note("A barrier, a light at the junction and a sliding yard gate.")
    c.perimeter()
    c.block(-5, -59.5, 7, 7, "building", h=12)
    c.wall(-29.75, -20, -19.6, -20)
    c.wall(-10.4, -20, -5, -20)
    c.gate("lane_gate", -15, -20, 0, 8.0, trigger_ahead=12)
    c.wall(7, 7, 13.5, 7)
    c.wall(26.5, 7, 29.75, 7)
    c.gate("yard_gate", 20, 7, 180, 12.0, style="slide", trigger_ahead=10, open_time=2.5)
    c.light("junction_light", -6, 9, 90)
    c.light("yard_light", 27.5, 9, 180, timer1=8)
    c.sign("yard_sign", 28.5, 3, 270, SIGN_COLORS, size=(0.3, 2, 3))
    c.start(-17, -50, 0)
    c.goal(20, -32, 180)
    c.cones(-27, -56, -27, 0, 3)
    for z in (-50, -44.5, -39, -15, -9.5):
        c.ob("parked_car", 27, z, 0)
    c.route([(-17, -42), (-15, -26), (-15, 10), (-6, 18), (12, 18), (20, 12), (20, -20)])
    c.lamps([(-20, 26), (0, 26), (20, 26)])
    return c


@course
def c13():
    c = Course(13, "Depot Door", 70, 110, "depot", 6)
    c.note("Through the roller door and into the depot's bay.")
    c.perimeter()
    # The shed: 40 x 45 m, the door in its south wall.
    c.wall(-20, 0, -6.5, 0, h=6)
    c.wall(6.5, 0, 20, 0, h=6)
    c.wall(-20, 0, -20, 45, h=6)
    c.wall(20, 0, 20, 45, h=6)
    c.wall(-20, 45, 20, 45, h=6)
    c.gate("depot_door", 0, 0, 0, 11.0, style="door", trigger_ahead=10, open_time=2.0)
    c.ob("parked_bus", 16, 14, 0, color="#5BB04C")
    c.ob("parked_bus", 16, 30, 0, color="#5BB04C")
    c.ob("parked_bus", -5, 36, 0, color="#D8453F")
    c.light("door_light", 8, -2, 0, timer1=11)
    c.sign("depot_sign", 0, -0.6, 180, NEON, size=(6, 1.2, 0.3), rate=1.0, y=4.7)
    c.start(22, -42, 0)
    c.goal(-13, 28, 0)
    c.block(-34.5, -54.5, 10, -22, "building", h=8)
    c.cones(30, -50, 30, -20, 3)
    c.route([(22, -34), (22, -20), (14, -12), (0, -10), (0, 4), (-8, 12), (-13, 18)])
    c.ob("container", -28, 10, 0)
    c.ob("container", -28, 30, 0)
    return c


# --- 14-16: lifts to an upper deck --------------------------------------------------------------

def deck_fences(c, x0, z0, x1, z1, h, openings=()):
    """Fences along a deck's edges, leaving `openings` ((side, a, b) with side one of
    "s", "n", "w", "e" and a..b the gap along it) where a lift meets the deck."""
    sides = {"s": ((x0, z0), (x1, z0)), "n": ((x0, z1), (x1, z1)),
             "w": ((x0, z0), (x0, z1)), "e": ((x1, z0), (x1, z1))}
    for name, ((ax, az), (bx, bz)) in sides.items():
        inset = 0.3
        if name == "s":
            az = bz = z0 + inset
        elif name == "n":
            az = bz = z1 - inset
        elif name == "w":
            ax = bx = x0 + inset
        else:
            ax = bx = x1 - inset
        along = [(a, b) for s, a, b in openings if s == name]
        horizontal = name in ("s", "n")
        lo, hi = (ax, bx) if horizontal else (az, bz)
        cuts = sorted(along)
        pos = lo
        for a, b in cuts + [(hi, hi)]:
            if a - pos > 0.5:
                if horizontal:
                    c.wall(pos, az, a, az, kind="fence", h=1.2, y=h)
                else:
                    c.wall(ax, pos, ax, a, kind="fence", h=1.2, y=h)
            pos = max(pos, b)


@course
def c14():
    c = Course(14, "Going Up", 50, 120, "concrete", 7)
    c.note("Drive onto the lift; it takes you to the deck.")
    c.perimeter()
    c.deck(0, 30, 40, 50, 6)
    deck_fences(c, -20, 5, 20, 55, 6, [("s", -4, 4)])
    c.lift("deck_lift", 0, -3.5, 0, 6)
    c.start(0, -46, 0)
    c.goal(10, 40, 0, y=6)
    c.cones(-4.5, -40, -4.5, -14, 2.5)
    c.cones(4.5, -40, 4.5, -14, 2.5)
    for x in (-16, -12.6, -9.2, 19.0 - 2.0):
        c.ob("parked_car", x, 48, 0, y=6)
    c.route([(0, -40), (0, -13)])
    c.route([(0, 8), (0, 20), (10, 30)], y=6)
    c.text(0, -16, 0, "LIFT", color="yellow")
    c.lamps([(-12, -30), (12, -30)])
    return c


@course
def c15():
    c = Course(15, "Roof Park", 80, 120, "rooftop", 7)
    c.note("Round to the lift, up to the roof, and round again to the bay.")
    c.perimeter()
    c.deck(-5, 22, 60, 60, 7)
    deck_fences(c, -35, -8, 25, 52, 7, [("s", 16, 24)])
    c.lift("roof_lift", 20, -16.5, 0, 7)
    c.block(-39.5, -59.5, 2, -14, "building", h=6)
    c.start(30, -50, 270)
    c.goal(-22, 30, 180, y=7)
    c.finish(-22, 30, 180, [3, 3, 6], [(-30, 40), (-14, 40)], y=7)
    c.ob("planter", -5, 22, 0, [14, 0.8, 24], y=7)
    for z in (15, 18.4, 21.8, 25.2):
        c.ob("parked_car", -30.5, z, 90, y=7)
    c.cones(4, -58, 4, -30, 3)
    c.route([(28, -50), (23, -47), (20, -42), (20, -28)])
    c.route([(20, -2), (20, 8), (20, 38), (12, 44), (-12, 44), (-22, 40)], y=7)
    c.sign("roof_sign", 22, 30, 270, NEON, size=(0.3, 2, 4), y=7)
    return c


@course
def c16():
    c = Course(16, "Two Decks", 60, 140, "concrete", 8)
    c.note("Two lifts: one to the low deck, one more to the high deck.")
    c.perimeter()
    c.deck(-5, 2.5, 40, 45, 5)  # x -25..15, z -20..25, against the high deck's face
    c.deck(-5, 45, 40, 40, 10)  # x -25..15, z 25..65
    deck_fences(c, -25, -20, 15, 25, 5, [("s", -10, -2), ("n", 2, 10)])
    deck_fences(c, -25, 25, 15, 65, 10, [("s", 2, 10)])
    c.lift("low_lift", -6, -28.5, 0, 5)
    c.lift("high_lift", 6, 16.5, 0, 5, deck_y=5)
    c.start(20, -58, 270)
    c.goal(-14, 50, 0, y=10)
    c.cones(-26, -66, 26, -66, 3)
    c.route([(16, -58), (2, -58), (-6, -50), (-6, -40)])
    c.route([(-6, -18), (-6, -6), (6, 0), (6, 6)], y=5)
    c.route([(6, 28), (6, 36), (-14, 40)], y=10)
    c.bump("low_bump", -6, -8, 0, 7, y=5)
    c.ob("parked_car", -20, 0, 90, y=5)
    c.ob("parked_car", -20, 3.4, 90, y=5)
    c.ob("parked_car", 8, 58, 0, y=10)
    return c


# --- 17-19: pedestrians and pushers -------------------------------------------------------------

@course
def c17():
    c = Course(17, "Zebra Crossing", 60, 120, "asphalt", 8)
    c.note("People cross at the zebras; let them pass.")
    c.perimeter()
    c.wall(-9, -59.5, -9, 35, kind="fence")
    c.wall(9, -59.5, 9, 20, kind="fence")
    for z in (-22, 8):
        c.zebra(0, z, 0, 17, 4)
        c.walker("walker_%d" % (len(c.props) + 1), [(-8, z - 1), (8, z - 1)], speed=1.3)
        c.walker("walker_%d" % (len(c.props) + 1), [(8, z + 1), (-8, z + 1)], speed=1.0)
        c.light("crossing_light_%d" % (len(c.props) + 1), 8.2, z - 3, 0, timer1=15 if z < 0 else 9)
    c.start(0, -48, 0)
    c.goal(18, 40, 0)
    for x in (-20, -16.6, -13.2, -9.8, -6.4, -3.0, 24.2, 27.6):
        c.ob("parked_car", x, 45, 0)
    c.route([(0, -40), (0, 22), (10, 30), (18, 33)])
    c.trees([(x, z) for x in (-17, 17) for z in (-45, -30, -10, 5)])
    return c


@course
def c18():
    c = Course(18, "Trolley Dash", 60, 120, "asphalt", 8)
    c.note("A trolley rolls across when you pass its marker: hold back until it has gone.")
    c.perimeter()
    # The lane runs north between two rows of alcoves; trolleys roll from the west alcoves
    # across to the east ones.
    c.wall(-10, -59.5, -10, -31)
    c.wall(-10, -25, -10, -3)
    c.wall(-10, 3, -10, 30)
    c.wall(10, -59.5, 10, -31)
    c.wall(10, -25, 10, -3)
    c.wall(10, 3, 10, 30)
    for z in (-28, 0):
        c.wall(-16, z - 3, -10, z - 3)
        c.wall(-16, z + 3, -10, z + 3)
        c.wall(-16, z - 3, -16, z + 3)
        c.wall(10, z - 3, 18, z - 3)
        c.wall(10, z + 3, 18, z + 3)
        c.wall(18, z - 3, 18, z + 3)
    c.pusher("trolley_1", -13, -28, 90, 28, 3000, 20, (0, -38), (18, 3))
    c.pusher("trolley_2", -13, 0, 90, 28, 3500, 20, (0, -16), (18, 3))
    c.start(0, -50, 0)
    c.goal(-18, 42, 270)
    c.route([(0, -42), (0, 30), (-8, 40), (-10, 42)])
    for z in (-44, -16, 12):
        c.ob("planter", -20, z)
        c.ob("planter", 20, z)
    c.text(0, -40, 0, "SLOW", color="yellow")
    return c


@course
def c19():
    c = Course(19, "Market Day", 70, 130, "asphalt", 9)
    c.note("Bumps, shoppers and a runaway crate on the way to the loading bay.")
    c.perimeter()
    c.block(-34.5, -64.5, -8, 20, "building", h=8)
    c.block(8, -64.5, 34.5, -10, "building", h=8)
    c.wall(8, -10, 8, 20, kind="fence")
    # Market stalls as planters along the square.
    for x in (-28, -20, -12):
        c.ob("planter", x, 34, 0, [3, 1, 2])
    c.bump("bump_1", 0, -40, 0, 15)
    c.bump("bump_2", 0, -5, 0, 15)
    c.walker("shopper_1", [(-7, -22), (7, -22)], speed=1.1)
    c.walker("shopper_2", [(-7, 26), (7, 26), (7, 44), (-7, 44)], speed=0.9, loop="loop")
    c.zebra(0, -22, 0, 15, 4)
    c.pusher("crate", 30, 30, 270, 18, 4000, 30, (0, 5), (14, 3), size=(2, 1.5, 2))
    c.start(0, -56, 0)
    c.goal(22, 48, 90)
    c.finish(22, 48, 90, [3, 3, 6], [(16, 56), (28, 56)])
    c.route([(0, -48), (0, 28), (8, 40), (14, 46)])
    c.sign("market_sign", -20, 40, 0, SIGN_COLORS, size=(6, 2, 0.3))
    return c


# --- 20-21: the harbour and the turntable -------------------------------------------------------

@course
def c20():
    c = Course(20, "Harbour Stacks", 90, 130, "harbour", 9)
    c.note("Zig-zag round the container rows, through the quay gate, along the quay.")
    c.perimeter()
    c.block(-44.5, -64.5, 44.5, -58, "building", h=10)
    # Two rows of containers lying east-west, open at opposite ends.
    colors = ["#C8553D", "#2E86AB", "#F6AE2D", "#5BB04C"]
    for i, x in enumerate(range(-7, 44, 6)):
        c.ob("container", min(x, 41.4), -20, 90, color=colors[i % 4])
    for i, x in enumerate(range(-41, 18, 6)):
        c.ob("container", x, 10, 90, color=colors[(i + 1) % 4])
    # Stacks off the route.
    for dx in (0, 2.6, 5.2):
        c.ob("container", -36 + dx, -43, 0, color="#C8553D")
        c.ob("container", -28 + dx, 24, 0, color="#2E86AB")
    c.wall(-44.75, 40, 31.85, 40, kind="barrier")
    c.gate("quay_gate", 37.5, 40, 0, 10.0, trigger_ahead=12)
    c.wall(43, 40, 44.75, 40, kind="barrier")
    c.light("quay_light", 31.5, 37, 0)
    c.start(30, -46, 0)
    c.goal(-20, 52, 270)
    c.route([(30, -38), (24, -32), (-20, -32), (-26, -24), (-26, -6), (-20, 0), (26, 0),
             (34, 10), (37.5, 30), (37.5, 44), (28, 52), (-8, 52)], step=14)
    c.lamps([(-30, 38), (0, 38), (20, 38)])
    return c


@course
def c21():
    c = Course(21, "The Turntable", 60, 120, "depot", 10)
    c.note("The lane ends at a turntable: it turns you round, and the camera rises to watch.")
    c.perimeter()
    # Main lane x -5..5; a side lane x -16..-5.6 joins it through a gap at z -24..-4 and holds
    # the bay, facing back down. The two together are too narrow for a bus to turn in, so the
    # turntable turns you.
    c.wall(5.3, -59.5, 5.3, 30, t=0.6)
    c.wall(-5.3, -59.5, -5.3, -24, t=0.6)
    c.wall(-5.3, -4, -5.3, 30, t=0.6)
    c.wall(-16, -4, -5.3, -4, t=0.6)
    c.block(-29.5, -59.5, -16, 30, "building", h=8)
    c.block(5.6, -59.5, 29.5, 30, "building", h=8)
    c.wall(-14, 30, -5.3, 30)
    c.wall(5.3, 30, 14, 30)
    c.wall(-14, 30, -14, 58)
    c.wall(14, 30, 14, 58)
    c.wall(-14, 58, 14, 58)
    c.prop(type="set_piece", name="turntable", position=[0, 0, 44], yaw=0, size=[18, 0.3, 18],
           trigger={"offset": [0, 0, 6], "size": [8, 3, 2]},
           keyframes=[{"t": 0}, {"t": 1.5}, {"t": 6.5, "yaw": 180}, {"t": 7, "yaw": 180}],
           events=[{"t": 6.6, "call": "UnChild"}], carriesPlayer=True)
    c.start(0, -50, 0)
    c.goal(-10.8, -48, 180)
    c.route([(0, -42), (0, 36)])
    c.route([(-2, 28), (-2, -2), (-10.8, -22), (-10.8, -36)], step=14)
    c.text(0, 40, 0, "STOP", color="yellow")
    c.sign("turntable_sign", 10, 56, 180, NEON, size=(3, 1.5, 0.3))
    return c


# --- 22-30: long, tight routes ------------------------------------------------------------------

def carve(c, rects, kind="building", h=8, cell=0.5):
    """Fills the ground inside the perimeter with blocks everywhere except the given open
    rectangles (x0, z0, x1, z1), merged into as few blocks as a greedy sweep finds."""
    hw, hl = c.W / 2 - 0.5, c.L / 2 - 0.5
    nx, nz = int(round(2 * hw / cell)), int(round(2 * hl / cell))

    def is_open(ix, iz):
        x, z = -hw + (ix + 0.5) * cell, -hl + (iz + 0.5) * cell
        return any(min(a, b) <= x <= max(a, b) and min(p, q) <= z <= max(p, q)
                   for a, p, b, q in rects)

    grid = [[not is_open(ix, iz) for ix in range(nx)] for iz in range(nz)]
    active = {}  # (x0, x1) run -> first row
    blocks = []
    for iz in range(nz + 1):
        runs = set()
        if iz < nz:
            ix = 0
            while ix < nx:
                if grid[iz][ix]:
                    j = ix
                    while j < nx and grid[iz][j]:
                        j += 1
                    runs.add((ix, j))
                    ix = j
                else:
                    ix += 1
        for run in list(active):
            if run not in runs:
                blocks.append((run, active.pop(run), iz))
        for run in runs:
            active.setdefault(run, iz)
    for (a, b), z0, z1 in blocks:
        c.block(-hw + a * cell, -hl + z0 * cell, -hw + b * cell, -hl + z1 * cell, kind, h=h)


def serpentine(c, n, lane, x0, z0, z1, gap, kind="wall", first_open="n"):
    """Divider walls making n lanes of width `lane` side by side from x0, between z0 and z1;
    the first divider is open at `first_open`, the next at the other end, and so on."""
    x = x0
    for i in range(n - 1):
        x += lane
        open_north = (i % 2 == 0) == (first_open == "n")
        if open_north:
            c.wall(x + 0.3, z0, x + 0.3, z1 - gap, kind=kind, t=0.6, h=1.5)
        else:
            c.wall(x + 0.3, z0 + gap, x + 0.3, z1, kind=kind, t=0.6, h=1.5)
        x += 0.6
    return x


def chicane(c, x_left, x_right, z, side, depth=4.5, length=6):
    """A cone island jutting `depth` metres into the lane from one side."""
    if side < 0:
        c.cones(x_left, z, x_left + depth, z, 1.5)
        c.cones(x_left + depth, z, x_left + depth, z + length, 1.5)
        c.cones(x_left, z + length, x_left + depth, z + length, 1.5)
    else:
        c.cones(x_right, z, x_right - depth, z, 1.5)
        c.cones(x_right - depth, z, x_right - depth, z + length, 1.5)
        c.cones(x_right, z + length, x_right - depth, z + length, 1.5)


@course
def c22():
    c = Course(22, "Ring Road", 90, 130, "asphalt", 10)
    c.note("Once round the block: chicanes, a barrier and the bay at the end.")
    c.perimeter()
    carve(c, [(28, -64.5, 44.5, 64.5), (-44.5, 44, 44.5, 64.5), (-44.5, -64.5, -28, 64.5)])
    chicane(c, 28.5, 44, -25, -1)
    chicane(c, 28.5, 44, 10, 1)
    c.gate("ring_gate", 0, 54, 270, 12.0, trigger_ahead=12)
    # The road is wider than the barrier: walls from its posts to the road's edges.
    c.wall(0, 44, 0, 47.35)
    c.wall(0, 60.65, 0, 64.5)
    c.light("ring_light", 22, 45.5, 270)
    c.start(36, -55, 0)
    c.goal(-36, -44, 180)
    c.cones(-40, -56, -40, -33, 2.5)
    c.cones(-32, -56, -32, -33, 2.5)
    c.route([(36, -47), (36, -30), (40, -22), (32, 13), (36, 30), (36, 46), (28, 54), (-28, 54),
             (-36, 46), (-36, -28)])
    c.sign("ring_sign", -20, 43.7, 0, SIGN_COLORS, size=(5, 2, 0.3))
    return c


@course
def c23():
    c = Course(23, "Serpentine", 44, 90, "grass", 10)
    c.note("Three lanes and two hairpins; people cross half way.")
    c.perimeter(kind="fence", h=1.5)
    serpentine(c, 3, 13.5, -21.5, -44.5, 44.5, 17)
    for i, xl in enumerate((-21.5, -7.4, 6.7)):
        chicane(c, xl + 0.5, xl + 13.0, -18 + 18 * (i % 2), 1 if i % 2 else -1)
    c.walker("walker_1", [(-20, 14), (-9, 14)], speed=1.1)
    c.walker("walker_2", [(8, 4), (19, 4)], speed=1.3)
    c.zebra(-14.75, 14, 0, 12, 4)
    c.zebra(14.1, 4, 0, 12, 4)
    c.start(-14.75, -36, 0)
    c.goal(14.1, 32, 0)
    c.route([(-14.75, -28), (-14.75, 30), (-7.7, 37), (-0.65, 30), (-0.65, -30), (6.7, -37),
             (14.1, -30), (14.1, 22)], step=16)
    return c


@course
def c24():
    c = Course(24, "Container Maze", 56, 96, "harbour", 11)
    c.note("Three lanes between container rows, a crane gate and a crate that slides.")
    c.perimeter()
    # Rows of containers, each from the wall at its closed end to its opening (no gap at the
    # wall for a small car to slip through), open at alternate ends.
    lane, half = 16.6, 47.5
    x = -27.5
    for i in range(2):
        x += lane
        if i % 2 == 0:  # open at the north end
            z, step, inside = -half + 3.1, 6.3, lambda z: z + 3.0 <= half - 20
        else:
            z, step, inside = half - 3.1, -6.3, lambda z: z - 3.0 >= -half + 20
        while inside(z):
            c.ob("container", x + 1.3, z, 0, color=["#C8553D", "#2E86AB"][i])
            z += step
        x += 2.6
    # Lane centres: -19.2, 0, 19.2.
    c.gate("crane_gate", 0, 8, 180, 12.0, trigger_ahead=12)
    c.light("crane_light", -7.5, 14, 180)
    c.pusher("crate", 12.2, -2, 90, 11, 3000, 25, (19.2, -20), (15, 3), size=(2, 1.5, 2))
    c.start(-19.2, -38, 0)
    c.goal(19.2, 32, 0)
    c.route([(-19.2, -30), (-19.2, 32), (-9.6, 40), (0, 32), (0, -32), (9.6, -40), (19.2, -32),
             (19.2, 22)], step=18)
    return c


@course
def c25():
    c = Course(25, "Skyline", 80, 92, "concrete", 11)
    c.note("Up and back down the street, onto the lift, and across the roof to the bay.")
    c.perimeter()
    c.wall(24.7, -45.5, 24.7, 27, t=0.6, h=1.5)
    c.block(-1, -22, 10, 45.5, "building", h=14)
    c.deck(-20, 18, 38, 55, 8)  # x -39..-1, z -9.5..45.5
    deck_fences(c, -39, -9.5, -1, 45.5, 8, [("s", -24, -16)])
    c.lift("sky_lift", -20, -18, 0, 8, run_in=7)
    c.ob("planter", -10, 6, 0, [14, 1, 8], y=8)
    # Far enough in front of the bay for a coach to come in straight.
    c.ob("planter", -30, 15, 0, [14, 1, 4], y=8)
    c.sign("sky_sign", -20, 44.5, 180, NEON, size=(8, 2, 0.3), y=8)
    c.start(32, -37, 0)
    c.goal(-30, 36, 0, y=8)
    c.finish(-30, 36, 0, [3, 3, 6], [(-36, 44), (-24, 44)], y=8)
    chicane(c, 25.3, 39.5, -8, 1)
    chicane(c, 10.3, 24.4, 6, -1)
    c.route([(32, -29), (32, 30), (24.7, 38), (17, 30), (17, -34), (10, -40), (-14, -40),
             (-20, -34)], step=16)
    c.route([(-20, -8), (-20, 19), (-30, 24), (-30, 28)], y=8)
    return c


@course
def c26():
    c = Course(26, "School Run", 90, 140, "asphalt", 11)
    c.note("Round the school: crossings, bumps and lights, then drop off at the kerb.")
    c.perimeter()
    carve(c, [(26, -69.5, 44.5, 69.5), (-44.5, 50, 44.5, 69.5), (-44.5, -69.5, -26, 69.5)],
          kind="building", h=7)
    for z, speed in ((-20, 1.0), (25, 1.3)):
        c.zebra(35.25, z, 0, 18, 4)
        c.walker("pupil_%d" % len(c.props), [(27, z), (43.5, z)], speed=speed)
    c.zebra(0, 59.75, 90, 19, 4)
    c.walker("pupil_%d" % len(c.props), [(0, 51), (0, 68.5)], speed=1.1)
    c.light("school_light_1", 43.5, -24, 0)
    c.light("school_light_2", 4, 51, 270, timer1=7)
    c.bump("school_bump_1", 35.25, -45, 0, 18)
    c.bump("school_bump_2", -20, 59.75, 90, 19)
    c.bump("school_bump_3", -35.25, 30, 180, 18)
    c.start(35.25, -60, 0)
    c.goal(-40, -20, 180)
    for z in (-62, -56, -50, -44, -38, -32, -8, -2, 4, 10):
        c.ob("parked_car", -41.9, z, 180)
    c.kerb(-44, -69, -44, 49)
    c.text(-40, -28, 180, "DROP OFF", height=1.0)
    c.route([(35.25, -52), (35.25, 52), (26, 59.75), (-26, 59.75), (-35.25, 52),
             (-35.25, -4), (-38, -10)], step=15)
    c.sign("school_sign", 25.4, 0, 270, SIGN_COLORS, size=(0.3, 2, 5))
    return c


@course
def c27():
    c = Course(27, "Bus Station", 100, 140, "concrete", 12)
    c.note("Bring it into the free stand between the platforms.")
    c.perimeter()
    c.block(-49.5, -69.5, 30, 10, "building", h=10)
    for x in (-30, -15, 0, 15):
        c.ob("planter", x, 44, 0, [2, 0.3, 36])
        c.deco(type="kerb", **{"from": r([x - 1, 0, 26]), "to": r([x - 1, 0, 62])})
        c.deco(type="kerb", **{"from": r([x + 1, 0, 26]), "to": r([x + 1, 0, 62])})
    c.ob("building", -8, 66, 0, [42, 5, 6])
    c.ob("parked_bus", -22.5, 44, 0, color="#E8B73A")
    c.ob("parked_bus", 7.5, 44, 0, color="#3F7FD8")
    c.ob("parked_bus", -40, 44, 0, color="#D8453F")
    c.ob("parked_bus", 22.5, 38, 0, color="#5BB04C")
    c.start(40, -60, 0)
    c.goal(-7.5, 42, 0, bus=[5.0, 16.0])
    c.light("station_light", 29.6, 12, 270)
    c.sign("station_sign", -8, 62.8, 180, SIGN_COLORS, size=(10, 2, 0.3))
    c.walker("traveller", [(-13, 24), (-13, 12), (-2, 12), (-2, 24)], speed=0.8, loop="loop")
    c.cones(30.5, -66, 30.5, 4, 3.5)
    c.route([(40, -52), (40, 6), (32, 17), (-2, 17), (-7.5, 25)], step=14)
    return c


@course
def c28():
    c = Course(28, "Rush Hour", 44, 84, "asphalt", 12)
    c.note("Three lanes, two barriers, two lights, trolleys and people: patience wins.")
    c.perimeter()
    serpentine(c, 3, 13.5, -21.5, -41.5, 41.5, 17)
    # Lane centres -14.75, -0.65, 14.1; lane edges -21.5/-8, -7.4/6.1, 6.7/21.5.
    c.gate("rush_gate_1", -14.75, 16, 0, 12.0, trigger_ahead=12)
    c.gate("rush_gate_2", 14.1, -8, 0, 12.0, trigger_ahead=12)
    c.wall(20.5, -8, 21.5, -8)
    c.light("rush_light_1", -8.6, 18, 0)
    c.light("rush_light_2", 7.2, -6, 0, timer1=6)
    c.pusher("trolley_1", -19.8, -8, 90, 9, 2500, 20, (-14.75, -24), (13, 3))
    c.pusher("trolley_2", -6.2, -2, 90, 9, 2500, 20, (-0.65, 14), (13, 3))
    c.walker("commuter_1", [(-6.9, -20), (5.6, -20)], speed=1.2)
    c.walker("commuter_2", [(7.2, 14), (21, 14)], speed=1.0)
    c.start(-14.75, -32.5, 0)
    c.goal(14.1, 30, 0)
    c.route([(-14.75, -26), (-14.75, 26), (-7.7, 33), (-0.65, 26), (-0.65, -26), (6.7, -33),
             (14.1, -26), (14.1, 20)], step=16)
    return c


@course
def c29():
    c = Course(29, "Tight Squeeze", 100, 140, "depot", 13)
    c.note("Nine-metre lanes, five corners: all the way through without a touch.")
    c.perimeter()
    # Nine-metre lanes; each corner a 17 m square grown outward, away from the inside corner.
    carve(c, [(-44, -69.5, -35, -30), (-46, -30, -29, -13), (-29, -24, 5, -15),
              (5, -26, 22, -9), (11, -9, 20, 25), (5, 25, 22, 42), (-20, 31, 5, 40),
              (-37, 23, -20, 40), (-35, 40, -26, 52.5), (-37, 52.5, -20, 69.5),
              (-20, 60.5, 35, 69.5)], kind="building", h=9)
    c.bump("squeeze_bump_1", -39.5, -50, 0, 9)
    c.bump("squeeze_bump_2", 15.5, 8, 0, 9)
    c.walker("worker", [(11.5, 12), (19.5, 12)], speed=0.9)
    c.light("squeeze_light", -20.5, 30.5, 270)
    c.start(-39.5, -60, 0)
    c.goal(22, 65, 90)
    c.route([(-39.5, -52), (-39.5, -26), (-33, -19.5), (5, -19.5), (12, -16), (15.5, -4),
             (15.5, 28), (10, 35.5), (-20, 35.5), (-27, 38), (-30.5, 46), (-30.5, 58),
             (-24, 65), (10, 65)], step=12)
    c.sign("squeeze_sign", 34.4, 65, 270, SIGN_COLORS, size=(0.3, 2, 6))
    return c


@course
def c30():
    c = Course(30, "Grand Tour", 80, 110, "asphalt", 14)
    c.note("Everything at once: the street, the barrier, the people, the lift and the roof.")
    c.perimeter()
    c.block(-5, -24, 19, 54.5, "building", h=16)
    c.deck(-22.25, 20.5, 34.5, 68, 9)  # x -39.5..-5, z -13.5..54.5
    deck_fences(c, -39.5, -13.5, -5, 54.5, 9, [("s", -26, -18)])
    c.lift("tour_lift", -22, -22, 0, 9, run_in=8)
    # The street (x 19..39.5) south through the barrier and past the people.
    c.gate("tour_gate", 29.25, 22, 180, 12.0, trigger_ahead=12)
    c.wall(19, 22, 22.6, 22)
    c.wall(35.9, 22, 39.5, 22)
    c.light("tour_light", 37.5, 24, 180)
    c.walker("tourist_1", [(20, 8), (38.5, 8)], speed=1.2)
    c.walker("tourist_2", [(38.5, -8), (20, -8)], speed=0.9)
    c.zebra(29.25, 8, 0, 19.5, 4)
    c.pusher("tour_crate", 20.5, -26, 90, 14, 3000, 25, (29.25, -6), (19, 3), size=(2, 1.5, 2))
    c.bump("tour_bump", 29.25, -42, 0, 19.5)
    c.ob("planter", -22, 8, 0, [14, 1, 8], y=9)
    c.ob("planter", -22, 32, 0, [14, 1, 6], y=9)
    c.walker("roof_walker", [(-38, 20), (-29, 20)], speed=1.0, y=9)
    c.sign("tour_sign_1", 19.2, 0, 90, SIGN_COLORS, size=(0.3, 3, 8))
    c.sign("tour_sign_2", -22, 53.5, 180, NEON, size=(10, 2, 0.3), y=9)
    c.start(29.25, 44, 180)
    c.goal(-34, 42, 0, y=9)
    c.finish(-34, 42, 0, [3, 3, 6], [(-38.5, 51), (-29.5, 51)], y=9)
    c.route([(29.25, 36), (29.25, -42), (19, -48), (-16, -48), (-22, -42)], step=16)
    c.route([(-22, -12), (-22, -2), (-33, 4), (-33, 18), (-11, 20), (-11, 28), (-33, 36)], y=9)
    return c


def pretty(d):
    """One key a line at the top, one element a line in the lists: easy to read and to diff."""
    def one(v):
        return json.dumps(v, separators=(", ", ": "))
    lines = ["{"]
    items = list(d.items())
    for i, (k, v) in enumerate(items):
        end = "," if i + 1 < len(items) else ""
        if isinstance(v, list) and v and isinstance(v[0], dict):
            lines.append('  "%s": [' % k)
            lines += ["    " + one(x) + ("," if j + 1 < len(v) else "") for j, x in enumerate(v)]
            lines.append("  ]" + end)
        else:
            lines.append('  "%s": %s%s' % (k, one(v), end))
    lines.append("}")
    return "\n".join(lines)


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in range(1, 31):
        c = COURSES[n]()
        text = pretty(c.dump())
        with open(os.path.join(OUT, "%02d.json" % n), "w") as f:
            f.write(text + "\n")
    print("wrote %d courses to %s" % (len(COURSES), OUT))


if __name__ == "__main__":
    sys.exit(main())
