"""Signed distance fields shared by the drawing programs: negative inside a
shape, positive outside, zero on its edge (in the drawing's units)."""
import math


def sd_poly(pts):
    """A polygon given by its corners, in order."""
    def f(x, y):
        inside = False
        best = 1e9
        n = len(pts)
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
        return -best if inside else best
    return f


def smooth_union(fs, k):
    """The shapes merged, their joins rounded over about k."""
    def f(x, y):
        d = fs[0](x, y)
        for g in fs[1:]:
            e = g(x, y)
            h = max(k - abs(d - e), 0.0) / k
            d = min(d, e) - h * h * k * 0.25
        return d
    return f
