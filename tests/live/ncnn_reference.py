#!/usr/bin/python3
"""Independent forward pass of a binary network description and weight stream
(float64 NumPy), for comparison with the kit's inference layer.

Usage: ncnn_reference.py PARAM WEIGHTS INPUT OUT BLOB...
  INPUT: int32 width, int32 height, then width*height grey bytes; the input
         blob is (pixel - 127.5) / 128.
  OUT:   for each BLOB: int32 index, int32 c, int32 h, int32 w, then c*h*w
         float64 values (channel-major).
"""

import struct
import sys

import numpy as np


def read_i32(buf, pos):
    return struct.unpack_from("<i", buf, pos)[0], pos + 4


def parse_description(buf):
    pos = 0
    magic, pos = read_i32(buf, pos)
    assert magic == 7767517, "bad magic"
    layer_count, pos = read_i32(buf, pos)
    _, pos = read_i32(buf, pos)
    layers = []
    for _ in range(layer_count):
        ltype, pos = read_i32(buf, pos)
        nb, pos = read_i32(buf, pos)
        nt, pos = read_i32(buf, pos)
        bottoms = list(struct.unpack_from("<%di" % nb, buf, pos)); pos += 4 * nb
        tops = list(struct.unpack_from("<%di" % nt, buf, pos)); pos += 4 * nt
        params = {}
        while True:
            key, pos = read_i32(buf, pos)
            if key == -233:
                break
            assert 0 <= key < 32, "only scalar parameters expected"
            params[key] = buf[pos:pos + 4]
            pos += 4
        layers.append((ltype, bottoms, tops, params))
    return layers


def pint(params, key, default):
    return struct.unpack("<i", params[key])[0] if key in params else default


def pfloat(params, key, default):
    return struct.unpack("<f", params[key])[0] if key in params else default


class Weights:
    def __init__(self, buf):
        self.buf = buf
        self.pos = 0

    def raw(self, n):
        a = np.frombuffer(self.buf, dtype="<f4", count=n, offset=self.pos).astype(np.float64)
        self.pos += 4 * n
        return a

    def tagged(self, n):
        tag = struct.unpack_from("<I", self.buf, self.pos)[0]
        assert tag == 0, "only raw float32 arrays expected"
        self.pos += 4
        return self.raw(n)


def convolution(x, p, w, groups):
    out_c = pint(p, 0, 0)
    kw = pint(p, 1, 0); kh = pint(p, 11, kw)
    dw_ = pint(p, 2, 1); dh = pint(p, 12, dw_)
    sw = pint(p, 3, 1); sh = pint(p, 13, sw)
    pl = pint(p, 4, 0); pr = pint(p, 15, pl); pt = pint(p, 14, pl); pb = pint(p, 16, pt)
    count = pint(p, 6, 0)
    weight = w.tagged(count)
    bias = w.raw(out_c) if pint(p, 5, 0) else np.zeros(out_c)
    in_c = x.shape[0]
    ig, og = in_c // groups, out_c // groups
    weight = weight.reshape(groups, og, ig, kh, kw)
    xp = np.pad(x, ((0, 0), (pt, pb), (pl, pr)), constant_values=pfloat(p, 18, 0.0))
    oh = (xp.shape[1] - (dh * (kh - 1) + 1)) // sh + 1
    ow = (xp.shape[2] - (dw_ * (kw - 1) + 1)) // sw + 1
    xg = xp.reshape(groups, ig, xp.shape[1], xp.shape[2])
    out = np.zeros((groups, og, oh, ow))
    for ky in range(kh):
        for kx in range(kw):
            y0, x0 = ky * dh, kx * dw_
            patch = xg[:, :, y0:y0 + sh * (oh - 1) + 1:sh, x0:x0 + sw * (ow - 1) + 1:sw]
            out += np.einsum("goi,gihw->gohw", weight[:, :, :, ky, kx], patch)
    return out.reshape(out_c, oh, ow) + bias[:, None, None]


def forward(layers, w, image):
    blobs = {}
    for ltype, bottoms, tops, p in layers:
        xs = [blobs[b] for b in bottoms]
        if ltype == 16:    # Input
            y = image
        elif ltype == 6:   # Convolution
            y = convolution(xs[0], p, w, 1)
        elif ltype == 42:  # ConvolutionDepthWise
            y = convolution(xs[0], p, w, pint(p, 7, 1))
        elif ltype == 23:  # PReLU
            slope = w.raw(pint(p, 0, 0))
            s = slope[:, None, None] if slope.size > 1 else slope[0]
            y = np.where(xs[0] < 0, xs[0] * s, xs[0])
        elif ltype == 33:  # Split
            for t in tops:
                blobs[t] = xs[0]
            continue
        elif ltype == 40:  # BinaryOp
            assert pint(p, 0, 0) == 0
            y = xs[0] + xs[1]
        elif ltype == 27:  # Reshape to a vector
            y = xs[0].reshape(-1)
        elif ltype == 15:  # InnerProduct
            n = pint(p, 0, 0)
            weight = w.tagged(pint(p, 2, 0)).reshape(n, -1)
            y = weight @ xs[0].reshape(-1)
            if pint(p, 1, 0):
                y = y + w.raw(n)
        elif ltype == 2:   # BatchNorm
            c = pint(p, 0, 0)
            slope, mean, var, bias = w.raw(c), w.raw(c), w.raw(c), w.raw(c)
            s = np.sqrt(var + pfloat(p, 1, 0.0))
            s[s == 0] = 0.0001
            y = slope / s * xs[0] + (bias - slope * mean / s)
        elif ltype == 32:  # Softmax over a vector
            e = np.exp(xs[0] - xs[0].max())
            y = e / e.sum()
        else:
            raise ValueError("layer type %d" % ltype)
        blobs[tops[0]] = y
    assert w.pos == len(w.buf), "weight stream not consumed exactly"
    return blobs


def main():
    param, weights, inp, out = sys.argv[1:5]
    wanted = [int(b) for b in sys.argv[5:]]
    layers = parse_description(open(param, "rb").read())
    raw = open(inp, "rb").read()
    width, height = struct.unpack_from("<ii", raw, 0)
    pixels = np.frombuffer(raw, dtype=np.uint8, count=width * height, offset=8)
    image = ((pixels.astype(np.float64) - 127.5) / 128.0).reshape(1, height, width)
    blobs = forward(layers, Weights(open(weights, "rb").read()), image)
    with open(out, "wb") as f:
        for b in wanted:
            v = blobs[b]
            shape = (1, 1, v.shape[0]) if v.ndim == 1 else v.shape
            f.write(struct.pack("<iiii", b, *shape))
            f.write(np.ascontiguousarray(v, dtype="<f8").tobytes())


if __name__ == "__main__":
    main()
