#!/usr/bin/python3
"""Trains a detector network of libfplive and writes its weight stream.

The network is the detectors' one structure (the layer list of
gen_live_models.py), built layer for layer in PyTorch.  It sees what the
kit's detectors see: rows 50..449 of a 400x500 grey image, every pixel
mapped to (p - 127.5) / 128 in float32.  The written stream is the
616972-byte layout the model store embeds (51 tagged float32 arrays), for
gen_live_models.py --rfd-weights / --lfd-weights.

The data folder holds two folders of 400x500 8-bit grey images (PNG, TIFF,
BMP or PGM), one for each answer of the detector:
  --detector rfd   finger/   a finger on the sensor now (high probability)
                   residue/  a print left on the sensor, or an empty frame
  --detector lfd   live/     a live finger (high probability)
                   fake/     an artificial finger

Training is CPU only and reproducible: the same data, seed, options and
thread count give the same bytes.

Usage: train_live.py --data DIR --out FILE [--detector rfd|lfd] [--seed N]
                     [--epochs N | --steps N] [--batch N] [--lr F] [--threads N]
"""

import argparse
import math
import os
import struct
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_live_models as gen  # noqa: E402

IMAGE_W, IMAGE_H, CROP = 400, 500, 400
CROP_TOP = (IMAGE_H - CROP) // 2  # rows 50..449 reach the network
MEAN, NORM = 127.5, 1.0 / 128.0
# Training runs BatchNorm with this epsilon; the exported variance carries it,
# since the kit's BatchNorm adds none.
BN_EPS = 1e-5

LABEL_FOLDERS = {
    # detector: (folder of label 1, folder of label 0)
    "rfd": ("finger", "residue"),
    "lfd": ("live", "fake"),
}
IMAGE_SUFFIXES = (".png", ".tif", ".tiff", ".bmp", ".pgm")


def pointwise(cin, cout):
    return nn.Conv2d(cin, cout, 1)


def depthwise(channels, stride):
    return nn.Conv2d(channels, channels, 3, stride, 1, groups=channels)


class Bottleneck(nn.Module):
    """Expand 1x1, PReLU, depthwise 3x3, PReLU, project 1x1; the residual
    blocks add their input to the result."""

    def __init__(self, cin, inner, cout, stride, residual):
        super().__init__()
        self.residual = residual
        self.expand = pointwise(cin, inner)
        self.act1 = nn.PReLU(inner)
        self.dw = depthwise(inner, stride)
        self.act2 = nn.PReLU(inner)
        self.project = pointwise(inner, cout)
        if residual:
            # Each block starts close to the identity, so that twelve of them
            # in a row keep the signal's scale.
            with torch.no_grad():
                self.project.weight.mul_(0.1)

    def forward(self, x):
        y = self.project(self.act2(self.dw(self.act1(self.expand(x)))))
        return x + y if self.residual else y

    def weighted(self):
        return [self.expand, self.act1, self.dw, self.act2, self.project]


class DetectorNet(nn.Module):
    """The detectors' network.  weighted() lists the modules that carry
    weights in the order the description lists their layers."""

    def __init__(self):
        super().__init__()
        self.stem = nn.Sequential(
            nn.Conv2d(1, 16, 3, 2, 1), nn.PReLU(16),
            depthwise(16, 1), nn.PReLU(16),
            pointwise(16, 32), nn.PReLU(32),
            depthwise(32, 2), nn.PReLU(32),
            pointwise(32, 16))
        blocks = [Bottleneck(16, 32, 16, 1, True) for _ in range(4)]
        blocks.append(Bottleneck(16, 64, 32, 2, False))
        blocks += [Bottleneck(32, 64, 32, 1, True) for _ in range(6)]
        blocks.append(Bottleneck(32, 128, 32, 2, False))
        blocks += [Bottleneck(32, 64, 32, 1, True) for _ in range(2)]
        self.blocks = nn.Sequential(*blocks)
        self.head = nn.Sequential(pointwise(32, 128), nn.PReLU(128),
                                  nn.Conv2d(128, 128, 25, groups=128))
        with torch.no_grad():
            # The global depthwise layer starts as a plain mean over the map.
            self.head[2].weight.fill_(1.0 / 625)
            self.head[2].bias.zero_()
        self.fc1 = nn.Linear(128, 64, bias=False)
        self.bn = nn.BatchNorm1d(64, eps=BN_EPS)
        self.fc2 = nn.Linear(64, 2, bias=False)

    def forward(self, x):
        """Logits of (not, is) for a batch of normalised 1x400x400 inputs."""
        y = self.head(self.blocks(self.stem(x)))
        return self.fc2(self.bn(self.fc1(torch.flatten(y, 1))))

    def weighted(self):
        mods = list(self.stem)
        for b in self.blocks:
            mods += b.weighted()
        return mods + list(self.head) + [self.fc1, self.bn, self.fc2]


def normalise(crops):
    """uint8 crops (N x 400 x 400) -> float32 inputs (N x 1 x 400 x 400)."""
    x = crops.to(torch.float32).unsqueeze(1)
    return x * NORM + (-MEAN * NORM)


def crop_of(image):
    """The centre 400x400 square of a 400x500 image, as the detectors cut it."""
    if image.shape != (IMAGE_H, IMAGE_W):
        raise ValueError("image is %dx%d, not 400x500" % (image.shape[1], image.shape[0]))
    x0 = (IMAGE_W - CROP) // 2
    return image[CROP_TOP:CROP_TOP + CROP, x0:x0 + CROP]


def probability(model, image):
    """The detector's probability (output 1 of the softmax) on one 400x500
    uint8 image, in float32."""
    model.eval()
    with torch.no_grad():
        crop = torch.from_numpy(np.ascontiguousarray(crop_of(image)))
        return float(F.softmax(model(normalise(crop.unsqueeze(0))), dim=1)[0, 1])


def read_grey(path):
    from PIL import Image
    with Image.open(path) as im:
        if im.mode not in ("L", "P", "1"):
            raise ValueError("%s: not an 8-bit grey image (mode %s)" % (path, im.mode))
        return np.asarray(im.convert("L"), dtype=np.uint8)


def load_folder(data, detector):
    """The crops and labels of a labelled folder, in sorted file order."""
    crops, labels = [], []
    for label, name in zip((1, 0), LABEL_FOLDERS[detector]):
        folder = os.path.join(data, name)
        if not os.path.isdir(folder):
            raise SystemExit("%s: no folder %s/" % (data, name))
        files = sorted(f for f in os.listdir(folder) if f.lower().endswith(IMAGE_SUFFIXES))
        if not files:
            raise SystemExit("%s: no images" % folder)
        for f in files:
            try:
                crops.append(crop_of(read_grey(os.path.join(folder, f))))
            except ValueError as e:
                raise SystemExit("%s: %s" % (os.path.join(folder, f), e))
            labels.append(label)
    return torch.from_numpy(np.stack(crops)), torch.tensor(labels, dtype=torch.int64)


def set_determinism(seed, threads):
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    torch.use_deterministic_algorithms(True)


def train(crops, labels, seed, steps, batch, lr, log=None):
    """A model trained for `steps` batches drawn from a seeded shuffle."""
    torch.manual_seed(seed)
    # Channels-last runs the depthwise layers several times faster on the CPU.
    model = DetectorNet().to(memory_format=torch.channels_last)
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=1e-4)
    gen_order = torch.Generator().manual_seed(seed)
    n = len(labels)
    order, pos = torch.randperm(n, generator=gen_order), 0
    batch = min(batch, n)
    start = time.time()
    model.train()
    for step in range(steps):
        # Cosine decay of the learning rate, after a short warm-up.
        warm = min(1.0, (step + 1) / max(1, min(100, steps // 10)))
        for g in opt.param_groups:
            g["lr"] = lr * warm * 0.5 * (1 + math.cos(math.pi * step / steps))
        if pos + batch > n:
            order, pos = torch.randperm(n, generator=gen_order), 0
        idx = order[pos:pos + batch]
        pos += batch
        x = normalise(crops[idx]).contiguous(memory_format=torch.channels_last)
        loss = F.cross_entropy(model(x), labels[idx])
        opt.zero_grad()
        loss.backward()
        opt.step()
        if log and (step % 50 == 0 or step == steps - 1):
            log("step %d/%d loss %.4f (%.0f s)" % (step + 1, steps, loss.item(),
                                                  time.time() - start))
    settle_batchnorm(model, crops, batch)
    model.eval()
    return model


def settle_batchnorm(model, crops, batch):
    """Replaces the running statistics of the BatchNorm by their plain
    average over the whole training set, as the trained weights see it."""
    model.eval()
    feats = []
    with torch.no_grad():
        for i in range(0, len(crops), batch):
            y = model.head(model.blocks(model.stem(normalise(crops[i:i + batch]))))
            feats.append(model.fc1(torch.flatten(y, 1)))
    f = torch.cat(feats)
    model.bn.running_mean.copy_(f.mean(0))
    model.bn.running_var.copy_(f.var(0, unbiased=False))


def weight_stream(model):
    """The weight stream of the model in the layout the model store expects:
    the description's layers in order, a tag 0 before every convolution and
    inner-product weight array, BatchNorm as slope, mean, variance, bias."""
    layers, _ = gen.build_network()
    mods = iter(model.weighted())
    out = []

    def floats(t):
        a = t.detach().to(torch.float32).contiguous().numpy().astype("<f4")
        out.append(a.tobytes())

    for layer in layers:
        p = dict(layer.params)
        if layer.type in (gen.T_CONV, gen.T_CONVDW):
            m = next(mods)
            assert isinstance(m, nn.Conv2d) and m.out_channels == p[0]
            assert m.weight.numel() == p[6] and m.kernel_size[0] == p[1]
            assert m.groups == p.get(7, 1) and m.stride[0] == p[3] and m.padding[0] == p[4]
            out.append(struct.pack("<I", 0))
            floats(m.weight)
            floats(m.bias)
        elif layer.type == gen.T_PRELU:
            m = next(mods)
            assert isinstance(m, nn.PReLU) and m.weight.numel() == p[0]
            floats(m.weight)
        elif layer.type == gen.T_INNERPRODUCT:
            m = next(mods)
            assert isinstance(m, nn.Linear) and m.bias is None and m.weight.numel() == p[2]
            out.append(struct.pack("<I", 0))
            floats(m.weight)
        elif layer.type == gen.T_BATCHNORM:
            m = next(mods)
            assert isinstance(m, nn.BatchNorm1d) and m.num_features == p[0]
            floats(m.weight)
            floats(m.running_mean)
            floats(m.running_var + m.eps)
            floats(m.bias)
    assert next(mods, None) is None, "modules left over"
    stream = b"".join(out)
    assert len(stream) == gen.weight_count(layers)
    return stream


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", required=True, help="labelled folder of 400x500 images")
    ap.add_argument("--out", required=True, help="weight stream to write")
    ap.add_argument("--detector", choices=sorted(LABEL_FOLDERS), default="rfd")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--epochs", type=float, default=6.0)
    ap.add_argument("--steps", type=int, help="batches to train (instead of --epochs)")
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--threads", type=int, default=3)
    args = ap.parse_args()

    set_determinism(args.seed, args.threads)
    crops, labels = load_folder(args.data, args.detector)
    steps = args.steps or max(1, int(round(args.epochs * len(labels) / args.batch)))
    log = lambda s: print(s, file=sys.stderr, flush=True)
    log("%d images (%d labelled 1), %d steps of %d" % (len(labels), int(labels.sum()), steps,
                                                       args.batch))
    model = train(crops, labels, args.seed, steps, args.batch, args.lr, log)
    with open(args.out, "wb") as f:
        f.write(weight_stream(model))


if __name__ == "__main__":
    main()
