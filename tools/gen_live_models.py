#!/usr/bin/python3
"""Writes the embedded networks of libfplive.

It writes
  live/model_param.h         the binary network description (8464 bytes) and
                             the LAYER_/BLOB_ index constants, once: both
                             detectors have this one structure, and the
                             detectors' names for them are aliases of it;
  live/g_kr71p_<det>.cpp     for each detector its weight stream as base64
                             text in 54 chunks.

The weight streams are read from files (--lfd-weights, --rfd-weights) or, when
none is given, generated deterministically from fixed seeds (untrained
weights).  The output is byte for byte the same on every run.

Usage: gen_live_models.py [--out DIR] [--lfd-weights FILE] [--rfd-weights FILE]
"""

import argparse
import base64
import math
import os
import struct
import sys

# Layer type indices of the binary description.
T_BATCHNORM, T_CONV, T_INNERPRODUCT, T_INPUT = 2, 6, 15, 16
T_PRELU, T_RESHAPE, T_SOFTMAX, T_SPLIT = 23, 27, 32, 33
T_BINARYOP, T_CONVDW = 40, 42

DETECTORS = {
    # detector: (name prefix of its description and indices, store name, weight seed)
    "lfd": ("lfd_lfd_KR71_20013", "g_kr71p_lfd", 0x4C464431),
    "rfd": ("KR71_Epoch_2", "g_kr71p_rfd", 0x52464431),
}
# The one description and index namespace the detectors' names refer to.
SHARED = "detector"

CHUNKS = 54
CHUNK_CHARS = 15360


class Layer:
    def __init__(self, ltype, name, bottoms, tops, params):
        self.type = ltype
        self.name = name
        self.bottoms = bottoms
        self.tops = tops
        self.params = params  # list of (key, int or float)


def build_network():
    """The detector network: a list of layers and the blob names by index."""
    layers = []
    blobs = []
    state = {"node": 0}

    def blob(name):
        blobs.append(name)
        return len(blobs) - 1

    def node():
        n = state["node"]
        state["node"] += 1
        return n

    def conv(x, cin, cout, k, stride, pad, depthwise):
        name = "Conv_%d" % node()
        groups = cout if depthwise else 1
        wcount = cout * (cin // groups) * k * k
        params = [(0, cout), (1, k), (11, k), (2, 1), (12, 1), (3, stride), (13, stride),
                  (4, pad), (14, pad), (15, pad), (16, pad), (5, 1), (6, wcount)]
        if depthwise:
            params.append((7, groups))
        top = blob(name)
        layers.append(Layer(T_CONVDW if depthwise else T_CONV, name, [x], [top], params))
        return top

    def single(ltype, kind, x, params, blob_name=None):
        """A layer of one bottom and one top, named after its node number."""
        name = "%s_%d" % (kind, node())
        top = blob(blob_name or name)
        layers.append(Layer(ltype, name, [x], [top], params))
        return top

    def prelu(x, channels):
        return single(T_PRELU, "PRelu", x, [(0, channels)])

    def pw(x, cin, cout):
        return conv(x, cin, cout, 1, 1, 0, False)

    def dw(x, channels, stride):
        return conv(x, channels, channels, 3, stride, 1, True)

    splits = {"n": 0}

    def block(x, outer, inner):
        name = "splitncnn_%d" % splits["n"]
        splits["n"] += 1
        a = blob("%s_splitncnn_0" % blobs[x])
        b = blob("%s_splitncnn_1" % blobs[x])
        layers.append(Layer(T_SPLIT, name, [x], [a, b], []))
        y = prelu(pw(b, outer, inner), inner)
        y = prelu(dw(y, inner, 1), inner)
        y = pw(y, inner, outer)
        name = "Add_%d" % node()
        top = blob(name)
        layers.append(Layer(T_BINARYOP, name, [a, y], [top], [(0, 0)]))
        return top

    def down(x, cin, inner, cout):
        y = prelu(pw(x, cin, inner), inner)
        y = prelu(dw(y, inner, 2), inner)
        return pw(y, inner, cout)

    x = blob("x")
    layers.append(Layer(T_INPUT, "x", [], [x], []))
    # stem: 1x400x400 -> 16x100x100
    y = prelu(conv(x, 1, 16, 3, 2, 1, False), 16)
    y = prelu(dw(y, 16, 1), 16)
    y = prelu(pw(y, 16, 32), 32)
    y = prelu(dw(y, 32, 2), 32)
    y = pw(y, 32, 16)
    for _ in range(4):
        y = block(y, 16, 32)
    y = down(y, 16, 64, 32)
    for _ in range(6):
        y = block(y, 32, 64)
    y = down(y, 32, 128, 32)
    for _ in range(2):
        y = block(y, 32, 64)
    # head: 32x25x25 -> 128x1x1
    y = prelu(pw(y, 32, 128), 128)
    y = conv(y, 128, 128, 25, 1, 0, True)
    # classifier
    y = single(T_RESHAPE, "Reshape", y, [(0, -1)])
    y = single(T_INNERPRODUCT, "MatMul", y, [(0, 64), (1, 0), (2, 64 * 128)])
    y = single(T_BATCHNORM, "BatchNormalization", y, [(0, 64)])
    y = single(T_INNERPRODUCT, "MatMul", y, [(0, 2), (1, 0), (2, 2 * 64)])
    single(T_SOFTMAX, "Softmax", y, [(0, 0), (1, 1)], blob_name="y")
    return layers, blobs


def description_bytes(layers, blobs):
    out = [struct.pack("<iii", 7767517, len(layers), len(blobs))]
    for layer in layers:
        out.append(struct.pack("<iii", layer.type, len(layer.bottoms), len(layer.tops)))
        for index in layer.bottoms + layer.tops:
            out.append(struct.pack("<i", index))
        for key, value in layer.params:
            fmt = "<if" if isinstance(value, float) else "<ii"
            out.append(struct.pack(fmt, key, value))
        out.append(struct.pack("<i", -233))
    return b"".join(out)


class Rng:
    """xorshift32: a fixed sequence on every platform and Python version."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def uniform(self, lo, hi):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return lo + (hi - lo) * (s / 4294967296.0)


def random_weights(layers, seed):
    """An untrained weight stream for the network, with reasonable magnitudes."""
    rng = Rng(seed)
    params = lambda layer: dict(layer.params)
    add_inputs = {l.bottoms[1] for l in layers if l.type == T_BINARYOP}
    out = []

    def floats(n, lo, hi):
        out.append(struct.pack("<%df" % n, *[rng.uniform(lo, hi) for _ in range(n)]))

    for layer in layers:
        p = params(layer)
        if layer.type in (T_CONV, T_CONVDW):
            fan_in = p[6] // p[0]
            a = math.sqrt(6.0 / fan_in)
            if layer.tops[0] in add_inputs:
                a *= 0.3  # keep the residual sums from growing
            out.append(struct.pack("<I", 0))
            floats(p[6], -a, a)
            floats(p[0], -0.05, 0.05)
        elif layer.type == T_PRELU:
            floats(p[0], 0.1, 0.3)
        elif layer.type == T_INNERPRODUCT:
            a = math.sqrt(3.0 / (p[2] // p[0]))
            out.append(struct.pack("<I", 0))
            floats(p[2], -a, a)
        elif layer.type == T_BATCHNORM:
            c = p[0]
            floats(c, 0.8, 1.2)    # slope
            floats(c, -0.1, 0.1)   # mean
            floats(c, 0.5, 1.5)    # variance, above zero
            floats(c, -0.1, 0.1)   # bias
    return b"".join(out)


def weight_count(layers):
    """Bytes of the weight stream the description asks for."""
    total = 0
    for layer in layers:
        p = dict(layer.params)
        if layer.type in (T_CONV, T_CONVDW):
            total += 4 + 4 * (p[6] + p[0])
        elif layer.type == T_PRELU:
            total += 4 * p[0]
        elif layer.type == T_INNERPRODUCT:
            total += 4 + 4 * p[2]
        elif layer.type == T_BATCHNORM:
            total += 16 * p[0]
    return total


HEADER = "// Generated by tools/gen_live_models.py; do not edit.\n"


def identifier(name):
    return "".join(c if c.isalnum() or c == "_" else "_" for c in name)


def param_header(layers, blobs, desc):
    guard = "FPLIVE_MODEL_PARAM_H"
    size = len(desc)
    lines = [HEADER,
             "// Network description of both detectors and its layer and blob indices;",
             "// the detectors' own names for them are aliases of the one copy.",
             "#ifndef %s" % guard, "#define %s" % guard, "", "namespace %s_param_id {" % SHARED]
    for i, layer in enumerate(layers):
        lines.append("const int LAYER_%s = %d;" % (identifier(layer.name), i))
    for i, name in enumerate(blobs):
        lines.append("const int BLOB_%s = %d;" % (identifier(name), i))
    lines += ["}  // namespace %s_param_id" % SHARED, ""]
    for det in sorted(DETECTORS):
        lines.append("namespace %s_param_id = %s_param_id;" % (DETECTORS[det][0], SHARED))
    lines += ["", "inline constexpr unsigned char %s_param_bin[%d] = {" % (SHARED, size)]
    for i in range(0, size, 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in desc[i:i + 16]) + ",")
    lines += ["};", ""]
    for det in sorted(DETECTORS):
        lines.append("inline constexpr const unsigned char (&%s_param_bin)[%d] = %s_param_bin;"
                     % (DETECTORS[det][0], size, SHARED))
    lines += ["", "#endif  // %s" % guard, ""]
    return "\n".join(lines)


def store_source(store, text, decoded_len):
    if len(text) > CHUNKS * CHUNK_CHARS or len(text) <= (CHUNKS - 1) * CHUNK_CHARS:
        sys.exit("weight stream of %d bytes does not fill %d chunks" % (decoded_len, CHUNKS))
    lines = [HEADER, "// Weight store of the detector: base64 text in %d chunks." % CHUNKS,
             '#include "model_store.h"', "", 'extern "C" {', ""]
    for n in range(CHUNKS):
        chunk = text[n * CHUNK_CHARS:(n + 1) * CHUNK_CHARS]
        lines.append("FP_EXPORT const char* %s%d =" % (store, n))
        for i in range(0, len(chunk), 120):
            lines.append('    "%s"' % chunk[i:i + 120])
        lines[-1] += ";"
    lines += ["",
              "int %s_len = %d;" % (store, decoded_len),
              "int %s_b64_len = %d;" % (store, len(text)),
              "",
              "int length_%s(void) { return %s_len; }" % (store, store),
              "",
              "int data_%s(unsigned char* out) {" % store,
              "    const char* const chunks[%d] = {" % CHUNKS]
    names = ["%s%d" % (store, n) for n in range(CHUNKS)]
    for i in range(0, CHUNKS, 6):
        lines.append("        " + ", ".join(names[i:i + 6]) + ",")
    lines += ["    };",
              "    return fplive::assemble_store(chunks, %d, %s_b64_len, %s_len, out);"
              % (CHUNKS, store, store),
              "}", "", '}  // extern "C"', ""]
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "live"))
    ap.add_argument("--lfd-weights")
    ap.add_argument("--rfd-weights")
    args = ap.parse_args()

    layers, blobs = build_network()
    desc = description_bytes(layers, blobs)
    assert len(desc) == 8464 and len(layers) == 112 and len(blobs) == 124
    expected = weight_count(layers)
    with open(os.path.join(args.out, "model_param.h"), "w", newline="\n") as f:
        f.write(param_header(layers, blobs, desc))
    for det, (_, store, seed) in DETECTORS.items():
        path = getattr(args, det + "_weights")
        if path:
            with open(path, "rb") as f:
                stream = f.read()
        else:
            stream = random_weights(layers, seed)
        if len(stream) != expected:
            sys.exit("%s: weight stream has %d bytes, the network needs %d"
                     % (det, len(stream), expected))
        text = base64.b64encode(stream).decode("ascii")
        with open(os.path.join(args.out, "%s.cpp" % store), "w", newline="\n") as f:
            f.write(store_source(store, text, len(stream)))


if __name__ == "__main__":
    main()
