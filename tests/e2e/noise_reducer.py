#!/usr/bin/env python3
"""Signals and analyses for the noise reducer's end-to-end tests.

  noise_reducer.py bursts <out.f32>        2 s loop: 1 s noise (peak 0.001), then 1 s of the
                                           same noise plus a 1 kHz sine of peak 0.25
  noise_reducer.py impulses <out.f32>      0.5 s loop: one sample of 0.5, then silence
  noise_reducer.py adv <in.f32> <rec.f32>  checks a recording of the default "Adv" gate
  noise_reducer.py easy <sensitivity 0..100> <soft|hard> <in.f32> <rec.f32>
                                           checks a recording of "Easy" against the mode's
                                           arithmetic run here on the same input
  noise_reducer.py latency <rec.wav>       channel 0 is the signal played in, channel 1 the
                                           program's output: the impulses must line up
                                           (exit 3: nothing was played, the capture failed)

Recordings are interleaved stereo 32-bit floats at 48 kHz. Exit 1 on a mismatch.
"""
import array
import math
import random
import sys
import wave

RATE = 48000
LOOP = 2 * RATE          # bursts loop: noise [0, 48000), noise + sine [48000, 96000)
BURST_START = RATE


def write_f32(path, samples):
    array.array("f", samples).tofile(open(path, "wb"))


def read_f32(path):
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    return data


def bursts():
    rng = random.Random(12345)
    out = []
    for n in range(LOOP):
        x = rng.uniform(-0.001, 0.001)
        if n >= BURST_START:
            x += 0.25 * math.sin(2.0 * math.pi * 1000.0 * n / RATE)
        out.append(x)
    return out


# ---- analysis ----------------------------------------------------------------
def left_channel(rec):
    return rec[0::2], rec[1::2]


def offset_at(inp, out, n0):
    """Loop position minus recording index at n0, a sample inside a burst that the output
    passes unchanged; None when no unique match."""
    matches = [m for m in range(BURST_START, LOOP)
               if abs(inp[m] - out[n0]) < 1e-4
               and all(abs(inp[(m + j) % LOOP] - out[n0 + j]) < 1e-4 for j in range(1, 64))]
    return (matches[0] - n0) % LOOP if len(matches) == 1 else None


def continuous_segments(inp, out):
    """Stretches of the recording with one known offset to the looped input. A loaded JACK
    server may skip a recorder cycle; a stretch from the end of one burst through the next
    burst is used only when the offsets at both ends of both bursts agree."""
    runs, n = [], 0
    while n < len(out):
        if abs(out[n]) > 0.1:
            first = n
            last = n
            while n < len(out) and n - last < 2000:
                if abs(out[n]) > 0.1:
                    last = n
                n += 1
            runs.append((first, last))
        n += 1
    checked = []
    for first, last in runs:
        if last - first < 8000 or last + 64 >= len(out):
            checked.append(None)
            continue
        a, b = offset_at(inp, out, first + 2000), offset_at(inp, out, last - 2000)
        checked.append(a if a is not None and a == b else None)
    segments = []
    for i in range(len(runs) - 1):
        if checked[i] is not None and checked[i] == checked[i + 1]:
            segments.append((runs[i][0], runs[i + 1][0], checked[i]))
    if not segments:
        fail("no continuous stretch of two bursts in the recording")
    print("continuous stretches (recording index from, to, offset): %s" % segments)
    return segments


def window_db(inp, out, segments, lo, hi):
    """Output/input energy ratio in dB over loop positions [lo, hi) in the given stretches."""
    num = den = 0.0
    for first, last, offset in segments:
        for n in range(first, last):
            m = (n + offset) % LOOP
            if lo <= m < hi:
                num += out[n] * out[n]
                den += inp[m] * inp[m]
    return 10.0 * math.log10(num / den)


def expect(what, value, target, tolerance):
    ok = abs(value - target) <= tolerance
    print("%s: %.4f dB (expected %.4f +- %g) %s" % (what, value, target, tolerance, "ok" if ok else "MISMATCH"))
    return ok


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def analyse_adv(inp, rec):
    left, right = left_channel(rec)
    segments = continuous_segments(inp, left)
    ok = True
    for name, ch in (("left", left), ("right", right)):
        # Noise alone from 300 ms after a burst (5 ms hold + 250 ms decay) to the next burst.
        ok &= expect(name + " noise", window_db(inp, ch, segments, int(0.3 * RATE), BURST_START), -55.0, 0.1)
        # Bursts after their 1 ms attack.
        ok &= expect(name + " bursts", window_db(inp, ch, segments, BURST_START + 100, LOOP), 0.0, 0.01)
    return ok


def easy_reference(inp, sensitivity, hard, loops=4):
    """The "Easy" mode's arithmetic on identical left and right inputs; returns the output
    of the last of several passes over the loop (a steady state)."""
    s = sensitivity / 100.0
    c = (1.0 - s) ** 2
    if hard:
        c = c * c
    k = 0.9749757 * c + 0.0249939
    floor_offset = 0.9999696 * c
    fast = slow = g = 0.0
    out = [0.0] * LOOP
    for _ in range(loops):
        for m in range(LOOP):
            x = inp[m]
            if abs(x) < 2.0 ** -31:
                x = 0.0
            a = min(abs(x + x), 1.0)
            fast = max(0.99932873 * fast, a)
            t = min(max(4096.0 * fast * k, 0.0), 1.0)
            if hard:
                t = t ** 4
            slow = max(0.999756 * slow, a)
            u = min(16.0 * slow, 1.0)
            if not hard:
                g = u * t + (1.0 - u) * g
            elif 16.0 * slow > 1.0:
                g = t
            else:
                u = u ** 4
                if u < 0.00011337868:
                    g = 0.00011337868 * t + 0.99988663 * g
                else:
                    g = u * t + (1.0 - u) * g
            g = (g + 0.00999999978) - 0.00999999978
            w = g + floor_offset
            out[m] = 0.0 if w < 0.0 else (x if w > 1.0 else x * w)
    return out


def analyse_easy(inp, rec, sensitivity, hard):
    left, right = left_channel(rec)
    segments = continuous_segments(inp, left)
    ref = easy_reference(inp, sensitivity, hard)
    ok = True
    windows = (("noise from 300 ms after a burst", int(0.3 * RATE), BURST_START),
               ("noise from 500 ms after a burst", int(0.5 * RATE), BURST_START))
    for name, ch in (("left", left), ("right", right)):
        for what, lo, hi in windows:
            expected = 10.0 * math.log10(sum(ref[m] ** 2 for m in range(lo, hi)) / sum(inp[m] ** 2 for m in range(lo, hi)))
            ok &= expect("%s %s" % (name, what), window_db(inp, ch, segments, lo, hi), expected, 0.1)
        ok &= expect(name + " bursts", window_db(inp, ch, segments, BURST_START + 100, LOOP), 0.0, 0.01)
    return ok


def analyse_latency(path):
    w = wave.open(path, "rb")
    if w.getnchannels() != 2 or w.getsampwidth() not in (2, 4):
        fail("unexpected recording format")
    raw = w.readframes(w.getnframes())
    code = "h" if w.getsampwidth() == 2 else "i"
    values = array.array(code)
    values.frombytes(raw)
    full = float(2 ** (8 * w.getsampwidth() - 1))
    played = [abs(v) / full for v in values[0::2]]
    heard = [abs(v) / full for v in values[1::2]]
    a = [n for n, v in enumerate(played) if v > 0.25]
    b = [n for n, v in enumerate(heard) if v > 0.25]
    print("impulses played at %s, heard at %s" % (a[:8], b[:8]))
    if len(a) < 2:
        print("too few impulses played: the JACK graph did not run")
        return 3
    # Both tracks are recorded in the same JACK cycles: 0 samples added means the
    # same indices.
    return a == b


def main(argv):
    cmd = argv[1]
    if cmd == "bursts":
        write_f32(argv[2], bursts())
    elif cmd == "impulses":
        write_f32(argv[2], [0.5] + [0.0] * (RATE // 2 - 1))
    elif cmd == "adv":
        return 0 if analyse_adv(read_f32(argv[2]), read_f32(argv[3])) else 1
    elif cmd == "easy":
        return 0 if analyse_easy(read_f32(argv[4]), read_f32(argv[5]), float(argv[2]), argv[3] == "hard") else 1
    elif cmd == "latency":
        result = analyse_latency(argv[2])
        return result if result == 3 else (0 if result else 1)
    else:
        fail("unknown command " + cmd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
