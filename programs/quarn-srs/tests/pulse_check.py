"""Shock spectra of pulses inside longer quiet records, from the equation of
motion integrated by scipy (not the recursion quarn-srs runs): the records,
and beside them the primary, residual and maximax a spectrum should hold.

usage: pulse_check.py DIR
Writes DIR/NAME.txt (one column, RATE samples a second) for each pulse, and
DIR/expected.csv: name,pulse,fn,primary,residual,maximax, where pulse is
"found" (the span of the samples reaching a tenth of the peak) or the span
given to --pulse as T1:T2.
"""
import math
import sys

import numpy as np
from scipy.integrate import solve_ivp

RATE = 100000.0
LENGTH = 10000  # samples: 0.1 s
Q = 10.0
FREQS = [20.0, 100.0, 400.0, 1000.0, 3000.0]
START = 1000  # the pulse's first sample (10 ms)


def half_sine(a, tau):
    def f(t):
        return a * math.sin(math.pi * t / tau) if 0 <= t <= tau else 0.0
    return f, [tau]


def sawtooth(a, tau):
    # Terminal peak, falling to zero over one sample step (as its record
    # does between its samples).
    dt = 1 / RATE
    def f(t):
        if 0 <= t <= tau:
            return a * t / tau
        if tau < t <= tau + dt:
            return a * (1 - (t - tau) / dt)
        return 0.0
    return f, [tau, tau + dt]


def decaying_sine(a, freq, decay):
    def f(t):
        return a * math.exp(-t / decay) * math.sin(2 * math.pi * freq * t) if t >= 0 else 0.0
    return f, []


PULSES = {
    # name: (pulse, its nominal end in s after its start)
    "half_sine": (half_sine(100.0, 0.0105), 0.0105),
    "sawtooth": (sawtooth(-40.0, 0.006), 0.006 + 1 / RATE),
    "decaying_sine": (decaying_sine(30.0, 300.0, 0.004), 0.03),
}


def response(f, corners, fn, n):
    """Absolute acceleration of the mass at samples 0..n-1 (the pulse from
    sample START), the system at rest before the pulse."""
    w = 2 * math.pi * fn
    zeta = 1 / (2 * Q)
    t0 = START / RATE
    # u = w^2 z, v = w z' for the relative displacement z: all of the
    # input's scale, so that one absolute tolerance suits them.
    def rhs(t, s):
        a = f(t - t0)
        return [w * s[1], w * (-a - 2 * zeta * s[1] - s[0])]
    times = np.arange(n) / RATE
    edges = [t0] + [t0 + c for c in corners] + [times[-1]]
    y = np.zeros(n)
    state = [0.0, 0.0]
    for lo, hi in zip(edges[:-1], edges[1:]):
        sel = (times >= lo) & (times <= hi)
        m = int(sel.sum())
        at = times[sel]
        if m == 0 or at[-1] < hi:
            at = np.append(at, hi)  # and the state at the segment's end
        sol = solve_ivp(rhs, [lo, hi], state, method="DOP853", rtol=1e-12, atol=1e-11,
                        t_eval=at, max_step=0.25 / max(fn, 1000.0))
        y[sel] = -(2 * zeta * sol.y[1, :m] + sol.y[0, :m])
        state = sol.y[:, -1]
    return y


def main():
    out = sys.argv[1]
    rows = ["name,pulse,fn,primary,residual,maximax"]
    for name, ((f, corners), end) in PULSES.items():
        x = np.array([f((i - START) / RATE) for i in range(LENGTH)])
        with open(f"{out}/{name}.txt", "w") as fh:
            fh.write("".join(f"{v!r}\n" for v in x.tolist()))
        level = 0.1 * np.max(np.abs(x))
        above = np.nonzero(np.abs(x) >= level)[0]
        first_given = START
        last_given = int(math.floor((START / RATE + end) * RATE + 1e-9))
        spans = {"found": (above[0], above[-1]),
                 f"{START / RATE!r}:{START / RATE + end!r}": (first_given, last_given)}
        for fn in FREQS:
            # The record, then one damped period and two samples of zeros.
            tail = math.ceil(RATE / (fn * math.sqrt(1 - 1 / (4 * Q * Q)))) + 2
            y = np.abs(response(f, corners, fn, LENGTH + tail))
            for label, (first, last) in spans.items():
                primary = y[first:last + 1].max()
                residual = y[last + 1:].max()
                rows.append(f"{name},{label},{fn!r},{primary!r},{residual!r},{y.max()!r}")
    with open(f"{out}/expected.csv", "w") as fh:
        fh.write("\n".join(rows) + "\n")


main()
