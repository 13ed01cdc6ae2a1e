#!/usr/bin/env python3
"""Draws the program icon and the OK button's glyph.

Writes, next to this script:
  icons/brackenscribe.xpm  the program icon, 32 by 32 pixels, at most 16 colours
  icons/brackenscribe-N.xpm  the same icon drawn N by N pixels, for the window icon's other
                           sizes and the desktop's icon theme (N = 16, 22, 24, 48, 64, 128, 256)
  icons/brackenscribe.svg  the same icon as a vector image, for desktop integration
  images/okglyph.xpm       the green check mark of the OK button, 18 by 18 pixels

The icon is a grey cog wheel with eight teeth, outlined in black, with concentric rings at its
hub and transparent around it. The XPM and the SVG come from one description of its geometry.
Run it again after changing the geometry and commit the files it writes.
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The classic 16-colour palette; the images use only some of these.
BLACK = "#000000"
DARK_GREY = "#808080"
SILVER = "#C0C0C0"
WHITE = "#FFFFFF"
GREEN = "#008000"
LIME = "#00FF00"
DARK_GREEN = "#004000"  # the one colour outside the palette: the glyph's rim
NONE = None

# Cog wheel geometry, in pixel units on a 32 by 32 grid; the centre of pixel (x, y) lies at
# (x + 0.5, y + 0.5). The other sizes scale it, and draw the outline, the hub rings and the
# shading as many pixels wide as the size has pixels for each of the grid's.
ICON_SIZE = 32
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
CENTRE = (16.0, 16.0)
TEETH = 8
TIP_RADIUS = 15.3
ROOT_RADIUS = 11.6
TIP_HALF_ANGLE = 9.0  # degrees either side of a tooth's middle at its tip
BASE_HALF_ANGLE = 14.0  # and at its root
# Hub rings, from the outside in: each ring is a black band of width 1 at this radius, filled
# inside with the colour given.
HUB_RINGS = [(6.5, DARK_GREY), (3.5, WHITE)]
SIDES = ((1, 0), (-1, 0), (0, 1), (0, -1))


class Cog:
    """The cog's shape on the 32 by 32 grid."""

    def __init__(self, tip_radius, root_radius, tip_half_angle, base_half_angle, hub_rings):
        self.tip_radius = tip_radius
        self.root_radius = root_radius
        self.tip_half_angle = tip_half_angle
        self.base_half_angle = base_half_angle
        self.hub_rings = hub_rings


COG = Cog(TIP_RADIUS, ROOT_RADIUS, TIP_HALF_ANGLE, BASE_HALF_ANGLE, HUB_RINGS)
# At 16 pixels the teeth of the full shape come out as single black pixels and its two hub rings
# run together: the small icon has broader teeth kept clear of the edge and one hub ring.
SMALL_COG = Cog(14.8, 11.0, 12.0, 17.0, [(5.2, WHITE)])
SMALL_COG_SIZE = 16


def polar(radius, degrees, scale=1.0):
    angle = math.radians(degrees)
    return (scale * (CENTRE[0] + radius * math.cos(angle)),
            scale * (CENTRE[1] - radius * math.sin(angle)))


def cog_outline(scale=1.0, cog=COG):
    """The cog's outline as a closed polygon, counter-clockwise from the first tooth."""
    points = []
    pitch = 360.0 / TEETH
    for tooth in range(TEETH):
        middle = tooth * pitch
        points.append(polar(cog.root_radius, middle - cog.base_half_angle, scale))
        points.append(polar(cog.tip_radius, middle - cog.tip_half_angle, scale))
        points.append(polar(cog.tip_radius, middle + cog.tip_half_angle, scale))
        points.append(polar(cog.root_radius, middle + cog.base_half_angle, scale))
        points.append(polar(cog.root_radius, middle + pitch / 2, scale))
    return points


def inside_polygon(point, polygon):
    x, y = point
    inside = False
    for i, (x1, y1) in enumerate(polygon):
        x2, y2 = polygon[i - 1]
        if (y1 > y) != (y2 > y):
            crossing = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < crossing:
                inside = not inside
    return inside


def draw_icon(size=ICON_SIZE):
    scale = size / ICON_SIZE
    # The width of a line of the drawing in pixels: 1 at 32 and below.
    width = max(1, round(scale))
    # Offsets within that width, nearest first; at width 1 the four sides.
    near = sorted(((dx, dy) for dx in range(-width, width + 1) for dy in range(-width, width + 1)
                   if 0 < dx * dx + dy * dy <= width * width),
                  key=lambda d: d[0] * d[0] + d[1] * d[1])
    cog = SMALL_COG if size <= SMALL_COG_SIZE else COG
    outline = cog_outline(scale, cog)
    body = [[inside_polygon((x + 0.5, y + 0.5), outline) for x in range(size)]
            for y in range(size)]

    def in_body(x, y):
        return 0 <= x < size and 0 <= y < size and body[y][x]

    pixels = [[NONE] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if not body[y][x]:
                continue
            edge = any(not in_body(x + dx, y + dy) for dx, dy in near)
            pixels[y][x] = BLACK if edge else SILVER

    # Light falls from the upper left: the pixels just inside the outline are white where the
    # outline lies above or left of them and dark grey where it lies below or right.
    shaded = [row[:] for row in pixels]
    for y in range(size):
        for x in range(size):
            if pixels[y][x] != SILVER:
                continue
            toward = 0
            for dx, dy in SIDES:
                for step in range(1, width + 1):
                    tx, ty = x + dx * step, y + dy * step
                    if 0 <= tx < size and 0 <= ty < size and pixels[ty][tx] == BLACK:
                        toward += dx + dy
                        break
            if toward < 0:
                shaded[y][x] = WHITE
            elif toward > 0:
                shaded[y][x] = DARK_GREY
    pixels = shaded

    centre = (CENTRE[0] * scale, CENTRE[1] * scale)
    for y in range(size):
        for x in range(size):
            distance = math.hypot(x + 0.5 - centre[0], y + 0.5 - centre[1])
            for radius, fill in cog.hub_rings:
                if abs(distance - radius * scale) < 0.5 * width:
                    pixels[y][x] = BLACK
                elif distance < radius * scale - 0.5 * width:
                    pixels[y][x] = fill
    return pixels


def icon_svg():
    path = " ".join(
        ("M" if i == 0 else "L") + f"{x:.3f},{y:.3f}" for i, (x, y) in enumerate(cog_outline()))
    rings = "\n".join(
        f'  <circle cx="{CENTRE[0]:g}" cy="{CENTRE[1]:g}" r="{radius:g}" fill="{fill}" '
        f'stroke="{BLACK}" stroke-width="1"/>' for radius, fill in HUB_RINGS)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{ICON_SIZE}" height="{ICON_SIZE}" '
        f'viewBox="0 0 {ICON_SIZE} {ICON_SIZE}">\n'
        '  <title>Brackenscribe</title>\n'
        f'  <path d="{path} Z" fill="{SILVER}" stroke="{BLACK}" stroke-width="1" '
        'stroke-linejoin="miter"/>\n'
        f'{rings}\n'
        '</svg>\n')


def distance_to_segment(point, start, end):
    px, py = point
    ax, ay = start
    bx, by = end
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def draw_ok_glyph():
    size = 18
    stroke = [(3.0, 9.5), (7.0, 13.5), (15.0, 4.5)]
    pixels = [[NONE] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            centre = (x + 0.5, y + 0.5)
            distance = min(distance_to_segment(centre, stroke[i], stroke[i + 1])
                           for i in range(len(stroke) - 1))
            if distance <= 1.0:
                pixels[y][x] = LIME
            elif distance <= 1.7:
                pixels[y][x] = GREEN
            elif distance <= 2.4:
                pixels[y][x] = DARK_GREEN
    return pixels


def xpm(name, pixels):
    colours = []
    for row in pixels:
        for colour in row:
            if colour not in colours:
                colours.append(colour)
    colours.sort(key=lambda c: "" if c is None else c)
    if len(colours) > 16:
        raise SystemExit(f"{name}: {len(colours)} colours, at most 16 allowed")
    keys = " .+@#$%&*=-;>,')!"
    key = {colour: keys[i] for i, colour in enumerate(colours)}
    height, width = len(pixels), len(pixels[0])
    lines = [f"{width} {height} {len(colours)} 1"]
    lines += [f"{key[c]} c {'None' if c is None else c}" for c in colours]
    lines += ["".join(key[c] for c in row) for row in pixels]
    body = ",\n".join(f'"{line}"' for line in lines)
    return f"/* XPM */\nstatic const char *const {name}[] = {{\n{body}\n}};\n"


def write(relative, text):
    with open(os.path.join(HERE, relative), "w", encoding="ascii", newline="\n") as out:
        out.write(text)


def main():
    write("icons/brackenscribe.xpm", xpm("brackenscribe", draw_icon()))
    # The other sizes of the window and desktop icon.
    for size in ICON_SIZES:
        if size != ICON_SIZE:
            write(f"icons/brackenscribe-{size}.xpm", xpm(f"brackenscribe_{size}", draw_icon(size)))
    write("icons/brackenscribe.svg", icon_svg())
    write("images/okglyph.xpm", xpm("okglyph", draw_ok_glyph()))


if __name__ == "__main__":
    main()
