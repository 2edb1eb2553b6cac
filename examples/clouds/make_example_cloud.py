#!/usr/bin/env python3
"""Writes examples/clouds/torus-knot.ply: 4096 points along a (3, 7) torus knot, each coloured by
its place along the knot, as binary little-endian PLY with float x y z and uchar red green blue.
The file is committed; this script makes it again, byte for byte:
    python3 examples/clouds/make_example_cloud.py [output]
"""
import math
import os
import struct
import sys

POINTS = 4096
P, Q = 3, 7


def point(i):
    t = 2 * math.pi * i / POINTS
    r = 2 + math.cos(Q * t)
    x, y, z = r * math.cos(P * t), r * math.sin(P * t), math.sin(Q * t)
    # A hue that runs once round the colour wheel along the knot.
    h = 6.0 * i / POINTS
    k = int(h) % 6
    f = h - int(h)
    rgb = [(1, f, 0), (1 - f, 1, 0), (0, 1, f), (0, 1 - f, 1), (f, 0, 1), (1, 0, 1 - f)][k]
    return (x, y, z), tuple(int(round(255 * c)) for c in rgb)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "torus-knot.ply")
    header = (
        "ply\nformat binary_little_endian 1.0\n"
        "comment a (3, 7) torus knot, made by make_example_cloud.py\n"
        f"element vertex {POINTS}\n"
        "property float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\n"
        "end_header\n"
    )
    with open(out, "wb") as f:
        f.write(header.encode("ascii"))
        for i in range(POINTS):
            (x, y, z), (r, g, b) = point(i)
            f.write(struct.pack("<fffBBB", x, y, z, r, g, b))


if __name__ == "__main__":
    main()
