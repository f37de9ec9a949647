#!/usr/bin/python3
"""Builds the labelled 400x500 frames on which the residual-finger detector
is trained and measured, from folders of real prints.

A finger on the sensor now (finger/): a print padded or cropped to 400x500,
as it stands on a white or a background-coloured canvas, or redrawn with
the variations of a capture (contrast and brightness, position, rotation and
scale, partial contact, vignetting and sensor noise).

A residual print or an empty sensor (residue/): the same prints as the
trace a finger leaves behind -- strong contrast loss, blur, partial erasure
and smear, shifted and rotated, on a background with vignetting and noise --
and empty frames (plain white, dark, noisy or shaded backgrounds).

One impression of every finger (--hold-out, by impression number) goes to
heldout/, the others to train/; both get the two folders above.  Output is
PNG; the same prints and seed give the same files.

Usage: make_residual_set.py --out DIR [--seed N] [--variants N]
                            [--hold-out N] PRINT_FOLDER...
"""

import argparse
import os
import re

import numpy as np
from PIL import Image

W, H = 400, 500
# Prints of these folders are scaled to 500 dpi.
DPI = {"fvc2002_db2_b": 569}


def box_blur(a, r):
    """Mean over a (2r+1)-wide square, edges repeated; three passes
    approximate a Gaussian of sigma about r."""
    if r <= 0:
        return a
    for axis in (0, 1):
        p = np.pad(a, [(r + 1, r) if i == axis else (0, 0) for i in range(2)], mode="edge")
        c = np.cumsum(p, axis=axis, dtype=np.float64)
        n = a.shape[axis]
        hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
        lo = np.take(c, np.arange(0, n), axis=axis)
        a = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return a


def blur(a, sigma):
    r = int(round(sigma))
    for _ in range(3):
        a = box_blur(a, r)
    return a


def smooth_noise(rng, shape, cells):
    """Noise varying smoothly over about `cells` cells a side, in 0..1."""
    small = rng.random((cells + 1, cells + 1)).astype(np.float32)
    img = Image.fromarray(small, mode="F").resize((shape[1], shape[0]), Image.BICUBIC)
    a = np.asarray(img, dtype=np.float32)
    lo, hi = a.min(), a.max()
    return (a - lo) / max(hi - lo, 1e-6)


def background(rng, level=None):
    """A sensor background: a level with vignetting and a gentle shade."""
    if level is None:
        level = rng.uniform(120, 255)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    cy, cx = rng.uniform(0.3, 0.7) * H, rng.uniform(0.3, 0.7) * W
    r2 = ((yy - cy) / H) ** 2 + ((xx - cx) / W) ** 2
    vignette = rng.uniform(0.0, 0.9) * r2
    shade = rng.uniform(-0.08, 0.08) * (xx / W - 0.5) + rng.uniform(-0.08, 0.08) * (yy / H - 0.5)
    return level * (1.0 - vignette + shade)


def add_noise(rng, img, hi=5.0):
    img = img + rng.normal(0.0, rng.uniform(0.3, hi), img.shape)
    if rng.random() < 0.2:  # column banding of some sensors
        img = img + rng.normal(0.0, rng.uniform(0.5, 3.0), (1, W))
    return img


def to_u8(img):
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def load_print(path, folder):
    with Image.open(path) as im:
        im = im.convert("L")
        dpi = DPI.get(folder)
        if dpi:
            s = 500.0 / dpi
            im = im.resize((int(round(im.width * s)), int(round(im.height * s))), Image.BILINEAR)
        return np.asarray(im, dtype=np.float32)


def darkness(print_):
    """How much darker than the glass around it each pixel of a print is,
    0..1: the local bright level (the largest value of 16x16 blocks,
    smoothed) stands for the glass, so that a shaded background counts as
    no print."""
    h, w = print_.shape
    bh, bw = -(-h // 16), -(-w // 16)
    pad = np.pad(print_, ((0, bh * 16 - h), (0, bw * 16 - w)), mode="edge")
    peaks = pad.reshape(bh, 16, bw, 16).max(axis=(1, 3))
    glass = Image.fromarray(peaks.astype(np.float32), mode="F").resize((w, h), Image.BILINEAR)
    glass = np.maximum(blur(np.asarray(glass, dtype=np.float32), 6.0), 1.0)
    return np.clip((1.0 - print_ / glass - 0.08) / 0.92, 0.0, 1.0)


def place(rng, d, shift, angle, scale):
    """A darkness map turned, scaled and put on a 400x500 canvas, its
    centre moved by up to `shift` pixels."""
    im = Image.fromarray(d.astype(np.float32), mode="F")
    if angle:
        im = im.rotate(angle, resample=Image.BILINEAR, expand=True, fillcolor=0.0)
    if scale != 1.0:
        im = im.resize((max(1, int(im.width * scale)), max(1, int(im.height * scale))),
                       Image.BILINEAR)
    a = np.asarray(im, dtype=np.float32)
    out = np.zeros((H, W), dtype=np.float32)
    y0 = (H - a.shape[0]) // 2 + int(rng.integers(-shift, shift + 1))
    x0 = (W - a.shape[1]) // 2 + int(rng.integers(-shift, shift + 1))
    sy, sx = max(0, -y0), max(0, -x0)
    ty, tx = max(0, y0), max(0, x0)
    h = min(a.shape[0] - sy, H - ty)
    w = min(a.shape[1] - sx, W - tx)
    if h > 0 and w > 0:
        out[ty:ty + h, tx:tx + w] = a[sy:sy + h, sx:sx + w]
    return out


def as_it_stands(print_, fill):
    """The print itself centred on a 400x500 canvas of one grey level
    (cropped where it is larger)."""
    out = np.full((H, W), fill, dtype=np.float32)
    ph, pw = min(print_.shape[0], H), min(print_.shape[1], W)
    sy, sx = (print_.shape[0] - ph) // 2, (print_.shape[1] - pw) // 2
    y0, x0 = (H - ph) // 2, (W - pw) // 2
    out[y0:y0 + ph, x0:x0 + pw] = print_[sy:sy + ph, sx:sx + pw]
    return out


def border_level(print_):
    edge = np.concatenate([print_[0], print_[-1], print_[:, 0], print_[:, -1]])
    return float(np.median(edge))


def finger_frame(rng, print_, kind):
    """A capture of a finger on the sensor."""
    if kind == 0:
        return to_u8(as_it_stands(print_, 255.0))
    if kind == 1:
        return to_u8(add_noise(rng, as_it_stands(print_, border_level(print_)), 2.0))
    d = place(rng, darkness(print_), 45, rng.uniform(-20, 20), rng.uniform(0.9, 1.1))
    if rng.random() < 0.5:  # partial contact: part of the finger left out
        theta = rng.uniform(0, 2 * np.pi)
        yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
        t = (xx - W / 2) * np.cos(theta) + (yy - H / 2) * np.sin(theta)
        edge = rng.uniform(20, 130)
        d *= np.clip((edge - t) / 15.0 + 0.5, 0.0, 1.0)
    if rng.random() < 0.3:  # uneven pressure
        d *= 0.6 + 0.4 * smooth_noise(rng, d.shape, 4)
    contrast = rng.uniform(0.55, 1.15)
    img = background(rng) * (1.0 - np.clip(contrast * d, 0.0, 1.0)) + rng.uniform(-20, 10)
    return to_u8(add_noise(rng, img))


def residue_frame(rng, print_):
    """The trace a finger left on the sensor."""
    d = place(rng, darkness(print_), 80, rng.uniform(-40, 40), rng.uniform(0.85, 1.15))
    if rng.random() < 0.6:  # smear along one direction
        length = int(rng.integers(4, 26))
        theta = rng.uniform(0, np.pi)
        p = np.pad(d, length)
        acc = np.zeros_like(p)
        for k in range(length):
            acc += np.roll(p, (int(round(k * np.sin(theta))), int(round(k * np.cos(theta)))),
                           axis=(0, 1))
        d = acc[length:-length, length:-length] / length
    d = blur(d, rng.uniform(0.0, 3.0))
    if rng.random() < 0.8:  # wiped off in places
        keep = smooth_noise(rng, d.shape, int(rng.integers(3, 9)))
        cut = rng.uniform(0.2, 0.7)
        d *= np.clip((keep - cut) / 0.15, 0.0, 1.0)
    strength = rng.uniform(0.03, 0.3)
    bg = background(rng)
    if rng.random() < 0.2:  # a trace that shows brighter than the glass
        img = bg * (1.0 + strength * d)
    else:
        img = bg * (1.0 - strength * d)
    return to_u8(add_noise(rng, img))


def empty_frame(rng, n):
    """A sensor with nothing on it."""
    if n == 0:
        return np.full((H, W), 255, dtype=np.uint8)
    if n == 1:
        return np.zeros((H, W), dtype=np.uint8)
    kind = rng.random()
    if kind < 0.15:
        return np.full((H, W), int(rng.integers(0, 256)), dtype=np.uint8)
    level = rng.uniform(10, 120) if kind < 0.3 else None
    return to_u8(add_noise(rng, background(rng, level), 8.0))


def prints(folders):
    """(folder name, finger id, impression, path) of every print, sorted."""
    out = []
    for folder in folders:
        name = os.path.basename(os.path.normpath(folder))
        for f in sorted(os.listdir(folder)):
            m = re.match(r"(\d+)_(\d+)\.(tif|tiff|png)$", f)
            if m:
                out.append((name, int(m.group(1)), int(m.group(2)), os.path.join(folder, f)))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("folders", nargs="+")
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--variants", type=int, default=5,
                    help="finger and residue frames per training print")
    ap.add_argument("--hold-out", type=int, default=8, help="impression kept for measuring")
    args = ap.parse_args()

    for part in ("train", "heldout"):
        for label in ("finger", "residue"):
            os.makedirs(os.path.join(args.out, part, label), exist_ok=True)
    counts = {}

    def save(part, label, name, img):
        assert img.shape == (H, W) and img.dtype == np.uint8
        Image.fromarray(img, mode="L").save(os.path.join(args.out, part, label, name + ".png"))
        counts[(part, label)] = counts.get((part, label), 0) + 1

    all_prints = prints(args.folders)
    for i, (folder, finger, impression, path) in enumerate(all_prints):
        rng = np.random.default_rng([args.seed, i])
        p = load_print(path, folder)
        stem = "%s_%d_%d" % (folder, finger, impression)
        held = impression == args.hold_out
        part = "heldout" if held else "train"
        n_finger = 4 if held else args.variants
        n_residue = 3 if held else args.variants
        for k in range(n_finger):
            # Plain captures first, then redrawn ones.
            save(part, "finger", "%s_f%d" % (stem, k), finger_frame(rng, p, min(k, 2)))
        for k in range(n_residue):
            save(part, "residue", "%s_r%d" % (stem, k), residue_frame(rng, p))
    held_fingers = sum(1 for q in all_prints if q[2] == args.hold_out)
    for part, n in (("train", 2 * (len(all_prints) - held_fingers)), ("heldout", held_fingers)):
        rng = np.random.default_rng([args.seed, 1 << 20, part == "heldout"])
        for k in range(n):
            save(part, "residue", "empty_%03d" % k, empty_frame(rng, k))
    for (part, label), n in sorted(counts.items()):
        print("%s/%s: %d" % (part, label, n))


if __name__ == "__main__":
    main()
