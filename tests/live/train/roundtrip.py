#!/usr/bin/python3
"""Trains the detector network a few steps on a tiny generated set, once
through tools/train_live.py and once more in this process with the same
seed, and writes for the C++ side of the test:
  OUT/weights.bin, OUT/weights_again.bin   the program's stream and the one
                                           trained here
  OUT/probe_<n>.raw                        400x500 grey probe images
  OUT/probes.txt                           "<probe file> <PyTorch probability>"
                                           per probe, from the trained model

Usage: roundtrip.py SOURCE_DIR OUT
"""

import os
import subprocess
import sys

import numpy as np
from PIL import Image


def ridges(rng, contrast):
    """A 400x500 frame of ridge-like stripes of the given contrast."""
    yy, xx = np.mgrid[0:500, 0:400].astype(np.float64)
    angle = rng.uniform(0, np.pi)
    phase = (xx * np.cos(angle) + yy * np.sin(angle)) * rng.uniform(0.6, 0.9)
    img = 200 - contrast * 90 * (1 + np.sin(phase)) + rng.normal(0, 4, (500, 400))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def main():
    source, out = sys.argv[1], sys.argv[2]
    tools = os.path.join(source, "tools")
    rng = np.random.default_rng(7)
    data = os.path.join(out, "data")
    for label, contrast in (("finger", 1.0), ("residue", 0.1)):
        os.makedirs(os.path.join(data, label), exist_ok=True)
        for k in range(2):
            Image.fromarray(ridges(rng, contrast), mode="L").save(
                os.path.join(data, label, "%d.png" % k))
    subprocess.run([sys.executable, os.path.join(tools, "train_live.py"), "--data", data,
                    "--out", os.path.join(out, "weights.bin"), "--steps", "2", "--batch", "2",
                    "--seed", "5", "--lr", "0.01", "--threads", "2"], check=True)

    # The same training in this process: its stream must be the program's
    # (the C++ side compares them), and its model gives PyTorch's
    # probabilities.
    sys.path.insert(0, tools)
    import train_live

    train_live.set_determinism(5, 2)
    crops, labels = train_live.load_folder(data, "rfd")
    model = train_live.train(crops, labels, 5, 2, 2, 0.01)
    with open(os.path.join(out, "weights_again.bin"), "wb") as f:
        f.write(train_live.weight_stream(model))
    probes = [ridges(rng, 1.0), ridges(rng, 0.1), ridges(rng, 0.5),
              np.full((500, 400), 255, np.uint8)]
    with open(os.path.join(out, "probes.txt"), "w") as f:
        for n, image in enumerate(probes):
            name = "probe_%d.raw" % n
            image.tofile(os.path.join(out, name))
            f.write("%s %.9g\n" % (name, train_live.probability(model, image)))


if __name__ == "__main__":
    main()
