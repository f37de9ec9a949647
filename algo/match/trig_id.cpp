// Table-driven whole-degree trigonometry and small integer helpers. Every
// function is pure; the tables are constants (a test regenerates them from
// their defining rule).
#include "match/trig_id.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {

// floor(128 * tan d) for d = 0..89; entry 90 is a sentinel.
const int16_t TanTabInt128_ID[91] = {
    0, 2, 4, 6, 8, 11, 13, 15, 17, 20,
    22, 24, 27, 29, 31, 34, 36, 39, 41, 44,
    46, 49, 51, 54, 56, 59, 62, 65, 68, 70,
    73, 76, 79, 83, 86, 89, 92, 96, 100, 103,
    107, 111, 115, 119, 123, 128, 132, 137, 142, 147,
    152, 158, 163, 169, 176, 182, 189, 197, 204, 213,
    221, 230, 240, 251, 262, 274, 287, 301, 316, 333,
    351, 371, 393, 418, 446, 477, 513, 554, 602, 658,
    725, 808, 910, 1042, 1217, 1463, 1830, 2442, 3665, 7333,
    9999,
};

// floor(1024 * sin d) for d = 0..90.
const int16_t SinTabInt1024_ID[91] = {
    0, 17, 35, 53, 71, 89, 107, 124, 142, 160,
    177, 195, 212, 230, 247, 265, 282, 299, 316, 333,
    350, 366, 383, 400, 416, 432, 448, 464, 480, 496,
    512, 527, 542, 557, 572, 587, 601, 616, 630, 644,
    658, 671, 685, 698, 711, 724, 736, 748, 760, 772,
    784, 795, 806, 817, 828, 838, 848, 858, 868, 877,
    886, 895, 904, 912, 920, 928, 935, 942, 949, 955,
    962, 968, 973, 979, 984, 989, 993, 997, 1001, 1005,
    1008, 1011, 1014, 1016, 1018, 1020, 1021, 1022, 1023, 1023,
    1024,
};

// floor(100 * sin d) for d = 0..90.
const int16_t SinTabInt100_ID[91] = {
    0, 1, 3, 5, 6, 8, 10, 12, 13, 15,
    17, 19, 20, 22, 24, 25, 27, 29, 30, 32,
    34, 35, 37, 39, 40, 42, 43, 45, 46, 48,
    50, 51, 52, 54, 55, 57, 58, 60, 61, 62,
    64, 65, 66, 68, 69, 70, 71, 73, 74, 75,
    76, 77, 78, 79, 80, 81, 82, 83, 84, 85,
    86, 87, 88, 89, 89, 90, 91, 92, 92, 93,
    93, 94, 95, 95, 96, 96, 97, 97, 97, 98,
    98, 98, 99, 99, 99, 99, 99, 99, 99, 99,
    100,
};

// tan d to six decimals for d = 0..89 (the last entry is the library's
// historical 57.289917).
const float TanTab_ID[90] = {
    0.000000f, 0.017455f, 0.034921f, 0.052408f, 0.069927f, 0.087489f,
    0.105104f, 0.122785f, 0.140541f, 0.158384f, 0.176327f, 0.194380f,
    0.212557f, 0.230868f, 0.249328f, 0.267949f, 0.286745f, 0.305731f,
    0.324920f, 0.344328f, 0.363970f, 0.383864f, 0.404026f, 0.424475f,
    0.445229f, 0.466308f, 0.487733f, 0.509525f, 0.531709f, 0.554309f,
    0.577350f, 0.600861f, 0.624869f, 0.649408f, 0.674509f, 0.700208f,
    0.726543f, 0.753554f, 0.781286f, 0.809784f, 0.839100f, 0.869287f,
    0.900404f, 0.932515f, 0.965689f, 1.000000f, 1.035530f, 1.072369f,
    1.110613f, 1.150368f, 1.191754f, 1.234897f, 1.279942f, 1.327045f,
    1.376382f, 1.428148f, 1.482561f, 1.539865f, 1.600335f, 1.664279f,
    1.732051f, 1.804048f, 1.880726f, 1.962611f, 2.050304f, 2.144507f,
    2.246037f, 2.355852f, 2.475087f, 2.605089f, 2.747477f, 2.904211f,
    3.077684f, 3.270853f, 3.487414f, 3.732051f, 4.010781f, 4.331476f,
    4.704630f, 5.144554f, 5.671282f, 6.313752f, 7.115370f, 8.144346f,
    9.514364f, 11.430052f, 14.300666f, 19.081137f, 28.636253f, 57.289917f,
};

// sin d to six decimals for d = 0..90.
const float SinTab_ID[91] = {
    0.000000f, 0.017452f, 0.034899f, 0.052336f, 0.069756f, 0.087156f,
    0.104528f, 0.121869f, 0.139173f, 0.156434f, 0.173648f, 0.190809f,
    0.207912f, 0.224951f, 0.241922f, 0.258819f, 0.275637f, 0.292372f,
    0.309017f, 0.325568f, 0.342020f, 0.358368f, 0.374607f, 0.390731f,
    0.406737f, 0.422618f, 0.438371f, 0.453990f, 0.469472f, 0.484810f,
    0.500000f, 0.515038f, 0.529919f, 0.544639f, 0.559193f, 0.573576f,
    0.587785f, 0.601815f, 0.615661f, 0.629320f, 0.642788f, 0.656059f,
    0.669131f, 0.681998f, 0.694658f, 0.707107f, 0.719340f, 0.731354f,
    0.743145f, 0.754710f, 0.766044f, 0.777146f, 0.788011f, 0.798636f,
    0.809017f, 0.819152f, 0.829038f, 0.838671f, 0.848048f, 0.857167f,
    0.866025f, 0.874620f, 0.882948f, 0.891007f, 0.898794f, 0.906308f,
    0.913545f, 0.920505f, 0.927184f, 0.933580f, 0.939693f, 0.945519f,
    0.951057f, 0.956305f, 0.961262f, 0.965926f, 0.970296f, 0.974370f,
    0.978148f, 0.981627f, 0.984808f, 0.987688f, 0.990268f, 0.992546f,
    0.994522f, 0.996195f, 0.997564f, 0.998630f, 0.999391f, 0.999848f,
    1.000000f,
};

}  // extern "C"

namespace {

// The residue of an angle modulo 360, in 0..359.
int reduce360(int angle) {
    // The % operator keeps the sign of the dividend, so a negative angle gives a negative residue
    // that is lifted by 360: -90 leaves -90 here and becomes 270.
    int e = angle % 360;
    return e < 0 ? e + 360 : e;
}

// Folds a reduced angle onto the 0..90 quarter table; negative in the lower
// half turn.
struct Fold {
    int index;
    bool negative;
};
// Uses sin(180 - e) = sin e and sin(e - 180) = -sin e. For example, 100 maps to index 80, 200 to
// index 20 negated, and 300 to index 60 negated. The angle must already be reduced to 0..359.
Fold fold(int e) {
    if (e <= 90) return {e, false};
    if (e <= 180) return {180 - e, false};
    if (e <= 270) return {e - 180, true};
    return {360 - e, true};
}

// Works with any 91-entry quarter table. The table's scale, 1024 or 100, carries through unchanged
// to the result.
int16_t sinFromTable(const int16_t* table, int angle) {
    const Fold f = fold(reduce360(angle));
    const int v = table[f.index];
    return static_cast<int16_t>(f.negative ? -v : v);
}

}  // namespace

extern "C" {

// Returns the whole-degree arctangent of y/x in -90..90. The search runs on 128 * y / x, truncated
// toward zero, against the floor(128 tan d) table.
int16_t ATanInt_ID(int y, int x) {
    // A vertical direction gives ±90 by the sign of y, and 0 when both arguments are zero.
    if (x == 0) return static_cast<int16_t>(y > 0 ? 90 : (y < 0 ? -90 : 0));
    // The ratio is taken in 64 bits so that no argument can overflow it.
    int64_t r = (int64_t{128} * y) / x;
    // A ratio that truncates to zero, |128y| < |x|, reads as 0 degrees.
    if (r == 0) return 0;
    const int s = r > 0 ? 1 : -1;
    if (r < 0) r = -r;
    if (r > trig::kAtanRatioLimit) return static_cast<int16_t>(s * 90);

    // Binary search over indices 0..89. It starts at the middle entry, 44, and f holds lo + hi so
    // that each probe is T[(lo + hi) / 2]. The search ends with lo at the first index whose entry
    // is not below r, or near it.
    const int16_t* T = TanTabInt128_ID;
    int lo = 0, hi = 89;
    unsigned f = 89;
    int h = T[44];
    for (;;) {
        const int m = static_cast<int>(f / 2u);
        if (r > h) {
            lo = m + 1;
            if (lo >= hi) break;
        } else {
            hi = m - 1;
            if (hi <= lo) {
                // Only the else branch can leave lo at 0, so past this point lo is at least 1 and
                // T[e - 1] is in range.
                if (lo == 0) return 0;
                break;
            }
        }
        f = static_cast<unsigned>(lo + hi);
        h = T[f / 2u];
    }
    const int e = lo;
    // Index 89 has no usable next neighbour, so it is returned as is.
    if (e == 89) return static_cast<int16_t>(s * 89);
    // Picks the nearest of the three neighbouring entries. On a tie the lower angle wins, because
    // dp wins with <= and dn needs strictly less than dc. For example, y = x = 1 gives r = 128 and
    // lo = 45; the distances are 5, 0 and 4, so the result is 45.
    const int64_t dp = std::llabs(T[e - 1] - r);
    const int64_t dc = std::llabs(T[e] - r);
    const int64_t dn = std::llabs(T[e + 1] - r);
    int result = e;
    if (dp <= std::min(dc, dn)) {
        result = e - 1;
    } else if (dn < dc) {
        result = e + 1;
    }
    return static_cast<int16_t>(s * result);
}

int16_t CalcIntAngle_ID(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Returns the direction from point 1 to point 2 in 0..359 degrees. Equal x values give 90 or
    // 270, and identical points give 90.
    if (x1 == x2) return static_cast<int16_t>(y2 >= y1 ? 90 : 270);
    const int16_t dx = static_cast<int16_t>(x2 - x1);
    const int16_t dy = static_cast<int16_t>(y2 - y1);
    const int f = ATanInt_ID(dy, dx);
    // The arctangent covers only -90..90. When dx is negative, adding 180 moves the result into
    // the left half: dx = dy = -1 gives 45 + 180 = 225. A negative f with positive dx gets 360
    // added.
    if (dx >= 0 && dy >= 0) return static_cast<int16_t>(f);
    if (dx < 0) return static_cast<int16_t>(f + 180);
    return static_cast<int16_t>(f + 360);  // dy < 0, dx > 0
}

int16_t SqrtLong_ID(int32_t v) {
    // Returns the integer square root, floor(sqrt v), with 0 for non-positive input.
    if (v <= 0) return 0;
    // Roots of 2^30 and above do not fit the 16-bit result.
    if (v >= trig::kSqrtExactLimit) return 32767;
    // k counts base-4 digits, so 4^(k-1) <= v < 4^k and the root lies in [2^(k-1), 2^k), which
    // seeds lo and hi.
    int k = 0;
    for (uint32_t t = static_cast<uint32_t>(v); t != 0; t >>= 2) ++k;
    // Bounds are unsigned 16-bit: 2^15 must be representable.
    uint16_t hi = static_cast<uint16_t>(1u << k);
    uint16_t lo = static_cast<uint16_t>(hi / 2u);
    const uint32_t uv = static_cast<uint32_t>(v);
    // The search steps hi below mid even when mid * mid equals v, so lo can end one off in either
    // direction. The two checks after the loop correct it. For v = 9, the loop ends at 2 and the
    // first check returns 3. For v = 10, it ends at 4 and the second check returns 3.
    while (lo < hi) {
        const uint32_t mid = (uint32_t{lo} + hi) / 2u;
        if (uv <= mid * mid) {
            hi = static_cast<uint16_t>(mid - 1u);
        } else {
            lo = static_cast<uint16_t>(mid + 1u);
        }
    }
    const uint32_t l = lo;
    if ((l + 1u) * (l + 1u) <= uv) return static_cast<int16_t>(l + 1u);
    if (l * l > uv) return static_cast<int16_t>(l - 1u);
    return static_cast<int16_t>(l);
}

// Sine and cosine scaled by 1024, read from the integer quarter table.
int16_t SinInt1024(int16_t angle) { return sinFromTable(SinTabInt1024_ID, angle); }
// Cosine as the sine of (90 - angle), taken in int so that no angle wraps.
int16_t CosInt1024(int16_t angle) { return sinFromTable(SinTabInt1024_ID, 90 - angle); }
// The same functions at scale 100, with a coarser table.
int16_t SinInt100_ID(int16_t angle) { return sinFromTable(SinTabInt100_ID, angle); }
int16_t CosInt100_ID(int16_t angle) { return sinFromTable(SinTabInt100_ID, 90 - angle); }

namespace {
float sinFloat(int angle) {
    const Fold f = fold(reduce360(angle));
    const float v = SinTab_ID[f.index];
    return f.negative ? -v : v;
}
}  // namespace

// Float sine and cosine of whole degrees from the six-decimal table. Cosine uses the same 90 -
// angle identity.
float SinInt_ID(int16_t angle) { return sinFloat(angle); }
float CosInt_ID(int16_t angle) { return sinFloat(90 - angle); }

// Only one shift by 360 is applied. Inputs in -360..719 are mapped into range, 720 reads as the
// entry at 0 negated, and anything further out returns 0.
float TanInt_ID(int16_t angle) {
    int b = angle;
    if (b > 359) {
        b -= 360;
    } else if (b < 0) {
        b += 360;
    }
    if (b < 0 || b > 360) return 0.0f;
    if (b <= 89) return TanTab_ID[b];
    // At 90 and 270, where the table has no entry, the fixed values +100 and -100 are returned.
    if (b == 90) return 100.0f;
    // Uses tan(180 - b) = -tan b and tan(b - 180) = tan b.
    if (b <= 180) return -TanTab_ID[180 - b];
    if (b <= 269) return TanTab_ID[b - 180];
    if (b == 270) return -100.0f;
    return -TanTab_ID[360 - b];
}

// The negation is done in int before narrowing back to 16 bits.
int16_t myabs_i_ID(int16_t v) { return static_cast<int16_t>(v < 0 ? -static_cast<int>(v) : v); }

float myfabs_f_ID(float v) { return std::fabs(v); }

// Returns the mean of two directions in 0..359, taken along the shorter arc. For 10 and 30 it
// gives 20. For 350 and 10, whose difference exceeds 180, it gives (360 + 360) / 2 = 360, which
// wraps to 0.
int16_t CalcMeanDir_ID(int16_t a, int16_t b) {
    const int s = a + b;
    int mean = std::abs(a - b) <= 180 ? s / 2 : (s + 360) / 2;
    if (mean > 359) mean -= 360;
    return static_cast<int16_t>(mean);
}

double myexp_ID(double x) {
    if (std::isnan(x)) return x;
    if (x == 0.0) return 1.0;
    // Negative arguments use the reciprocal of the positive series. This avoids the
    // alternating-sign terms whose cancellation would lose precision.
    if (x < 0.0) return 1.0 / myexp_ID(-x);
    // Power series; ends at the first term not above 1e-10, or as soon as the
    // sum overflows (huge or infinite arguments).
    double term = 1.0;
    double sum = 0.0;
    for (int n = 1;; ++n) {
        term = term * x / n;
        sum += term;
        if (std::isinf(sum)) return sum;
        // The negated test also stops the loop on a NaN term. The leading 1 of the series is added
        // only at the end.
        if (!(term > 1e-10)) break;
    }
    return sum + 1.0;
}

// Null pointers, or a length of zero or less, leave memory untouched. The In/Out variants below
// all share this copy.
void memcpyI2I_ID(void* dst, const void* src, int length) {
    if (!dst || !src) return;
    if (length > 0) std::memcpy(dst, src, static_cast<std::size_t>(length));
}
void memcpyI2O_ID(void* dst, const void* src, int length) { memcpyI2I_ID(dst, src, length); }
void memcpyO2I_ID(void* dst, const void* src, int length) { memcpyI2I_ID(dst, src, length); }
void memcpyO2O_ID(void* dst, const void* src, int length) { memcpyI2I_ID(dst, src, length); }
// Uses memmove, so the source and destination may overlap.
void memcpybackI2I_ID(void* dst, const void* src, int length) {
    if (!dst || !src) return;
    if (length > 0) std::memmove(dst, src, static_cast<std::size_t>(length));
}
// Only the low byte of value is written into each byte. Null buffers and non-positive lengths do
// nothing.
void memsetI_ID(void* buffer, int value, int length) {
    if (!buffer) return;
    if (length > 0) std::memset(buffer, value & 0xFF, static_cast<std::size_t>(length));
}
void memsetO_ID(void* buffer, int value, int length) { memsetI_ID(buffer, value, length); }

}  // extern "C"
