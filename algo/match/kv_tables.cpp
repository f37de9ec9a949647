// Tables of the kv matcher. Those given by a rule are generated at compile
// time (so no first call builds them and none can race); the weight tables
// are literals. The length windows of other dimensions than the default are
// built by kvSetMatchingDimension and published whole.
#include <atomic>
#include <mutex>
#include <new>

#include "match/kv_types.h"

namespace {

// --- compile-time arithmetic -------------------------------------------------
constexpr double kPi = 3.14159265358979323846;

constexpr double cx_floor(double x) {
    const auto i = static_cast<long long>(x);
    return static_cast<double>(static_cast<double>(i) > x ? i - 1 : i);
}
// Rounds half away from zero.
constexpr long cx_round(double x) {
    return x < 0 ? -static_cast<long>(cx_floor(-x + 0.5)) : static_cast<long>(cx_floor(x + 0.5));
}
constexpr double cx_sin(double x) {
    while (x > kPi) x -= 2 * kPi;
    while (x < -kPi) x += 2 * kPi;
    double term = x, sum = x;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}
constexpr double cx_cos(double x) { return cx_sin(x + kPi / 2); }
// atan(t) for 0 <= t <= 1 by Euler's series (ratio at most 1/2 per term).
constexpr double cx_atan_unit(double t) {
    const double z = t * t / (1 + t * t);
    double term = t / (1 + t * t), sum = term;
    for (int n = 1; n < 80; ++n) {
        term *= z * (2.0 * n) / (2.0 * n + 1);
        sum += term;
    }
    return sum;
}
// atan2(y, x) for x, y >= 0, not both 0.
constexpr double cx_atan2_pos(double y, double x) {
    return y <= x ? cx_atan_unit(y / x) : kPi / 2 - cx_atan_unit(x / y);
}
constexpr double cx_abs(double x) { return x < 0 ? -x : x; }

// --- generated tables -----------------------------------------------------------
template <typename T, int N>
using Table = KvTable<T, N>;

constexpr Table<uint32_t, 2049> make_mul_map() {
    Table<uint32_t, 2049> t{};
    for (uint32_t k = 1; k < 256; ++k) t.v[k] = ((1048576u / k) + 1) * 16;
    for (uint32_t k = 256; k <= 2048; ++k) t.v[k] = (16777216u / k) + 1;
    return t;
}

// Window of squared lengths [L^2 - lower, L^2 + upper] that counts as length
// L: about (a L - b) / (a + 1) .. ((a + 1) L + b) / a; the matcher's own
// dimensions are a = 34, b = 202.  Entries 380..511 stay 0.  False (t left
// as it is) when a < 1 or an entry of lengths 2..379 falls outside 0..65535.
// The squares reach 2^82 for large a, hence 128-bit arithmetic.
__extension__ typedef __int128 Wide;
constexpr bool make_square_delta(int32_t a, int32_t b, Table<KvSquareDelta, 512>& t) {
    if (a < 1) return false;
    Table<KvSquareDelta, 512> out{};
    const Wide wa = a, wb = b;
    for (int i = 0; i < 380; ++i) {
        const Wide sq = Wide{i} * i;
        Wide lower = 0, upper = 0;
        if ((wa - 1) * i < 2 * wb) {
            const Wide p = 3 * sq / 4, q = sq + 2 - 2 * i;
            lower = p < q ? p : q;
        } else {
            const Wide s = wa * i - wb;
            lower = sq - (s * s) / ((wa + 1) * (wa + 1));
        }
        if ((wa - 1) * i < wb) {
            upper = sq;
        } else {
            const Wide s = (wa + 1) * i + wb;
            upper = (s * s) / (wa * wa) - sq;
        }
        if (i >= 2 && (lower < 0 || lower > 65535 || upper < 0 || upper > 65535)) return false;
        out.v[i] = KvSquareDelta{static_cast<uint16_t>(lower), static_cast<uint16_t>(upper)};
    }
    out.v[0] = out.v[2];
    out.v[1] = out.v[2];
    t = out;
    return true;
}

constexpr Table<KvSquareDelta, 512> make_default_square_delta() {
    Table<KvSquareDelta, 512> t{};
    make_square_delta(kKvDimensionA, kKvDimensionB, t);
    return t;
}

constexpr Table<uint8_t, 4096> make_atans() {
    Table<uint8_t, 4096> t{};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            t.v[y * 64 + x] = (x == 0 && y == 0)
                                  ? 64
                                  : static_cast<uint8_t>(cx_round(cx_atan2_pos(y, x) * 128 / kPi));
    return t;
}

constexpr Table<uint8_t, 1232> make_sqrt35() {
    Table<uint8_t, 1232> t{};
    uint32_t r = 0;
    for (uint32_t i = 0; i <= 1225; ++i) {
        while (r * r < i) ++r;
        t.v[i] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr Table<uint8_t, 512> make_dir360() {
    Table<uint8_t, 512> t{};
    // round(d * 256 / 360) without ties
    for (uint32_t d = 0; d < 360; ++d) t.v[d] = static_cast<uint8_t>(128 + (d * 512 + 360) / 720);
    return t;
}

constexpr Table<int16_t, 256> make_sin() {
    Table<int16_t, 256> t{};
    for (int k = 0; k < 256; ++k) t.v[k] = static_cast<int16_t>(cx_round(16384 * cx_sin(2 * kPi * k / 256)));
    return t;
}

// Direction k as a point on the square of half-side 50: y (sine) or x (minus cosine).
constexpr Table<int8_t, 512> make_square_dir(bool yComponent) {
    Table<int8_t, 512> t{};
    for (int k = 0; k < 256; ++k) {
        const double th = 2 * kPi * k / 256;
        const double s = cx_sin(th), c = cx_cos(th);
        const double m = cx_abs(s) > cx_abs(c) ? cx_abs(s) : cx_abs(c);
        t.v[2 * k] = static_cast<int8_t>(cx_round(yComponent ? 50 * s / m : -50 * c / m));
    }
    return t;
}

constexpr Table<uint8_t, 39> make_angle_points1() {
    Table<uint8_t, 39> t{};
    for (int k = 0; k < 39; ++k) t.v[k] = static_cast<uint8_t>(20 - (k > 19 ? k - 19 : 19 - k));
    return t;
}

constexpr Table<uint8_t, 256> make_rotation_range() {
    Table<uint8_t, 256> t{};
    for (int r = 0; r < 256; ++r)
        t.v[r] = (r <= 30 || (r >= 116 && r <= 140) || r >= 226) ? 255 : 0;
    return t;
}

constexpr auto kMulMap = make_mul_map();
constexpr auto kSquareDelta = make_default_square_delta();
constexpr auto kAtans = make_atans();
constexpr auto kSqrt35 = make_sqrt35();
constexpr auto kDir360 = make_dir360();
constexpr auto kSin = make_sin();
constexpr auto kDirY = make_square_dir(true);
constexpr auto kDirX = make_square_dir(false);
constexpr auto kAnglePoints1 = make_angle_points1();
constexpr auto kRotationRange = make_rotation_range();

static_assert(kMulMap.v[255] == 65808 && kMulMap.v[256] == 65537, "reciprocal table");
static_assert(kSquareDelta.v[379].lower == 12308 && kSquareDelta.v[379].upper == 13244,
              "length window");

}  // namespace

const KvTable<uint32_t, 2049> dwMulMap24 = kMulMap;
KvTable<KvSquareDelta, 512> wSquareDeltaMap = kSquareDelta;
const KvTable<uint8_t, 64 * 64> atans_map = kAtans;
const KvTable<uint8_t, 1232> sqrt35Smap = kSqrt35;
const KvTable<uint8_t, 512> dir360to256 = kDir360;
const KvTable<int16_t, 256> sin_x16384 = kSin;
const KvTable<int8_t, 512> dirYX = kDirY;
const KvTable<int8_t, 512> byte_161 = kDirX;
const KvTable<uint8_t, 39> cAnglePoints1 = kAnglePoints1;
const KvTable<uint8_t, 256> rotation_range = kRotationRange;

const uint8_t cAnglePoints4[32] = {30, 28, 26, 24, 22, 20, 18, 16, 14, 13, 12, 11, 10, 9, 8, 7,
                                   6,  5,  4,  3,  2,  1,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0};

const uint8_t cAnglePoints4_[16] = {255, 241, 230, 217, 201, 182, 160, 137,
                                    116, 90,  69,  56,  46,  38,  31,  25};

const uint8_t byte_127[25] = {0,  14, 14, 15, 16, 17, 17, 18, 19, 20, 21, 22, 24,
                              25, 27, 29, 31, 34, 39, 45, 64, 0,  0,  0,  0};

const uint8_t cOffset2DPoints12[128] = {
    255, 255, 254, 254, 247, 242, 239, 236, 233, 231, 228, 225, 222, 218, 214, 210,
    207, 204, 201, 198, 194, 192, 189, 187, 184, 181, 177, 174, 171, 169, 166, 163,
    160, 157, 154, 151, 148, 144, 142, 138, 135, 132, 129, 126, 123, 120, 117, 115,
    113, 111, 109, 108, 106, 104, 102, 100, 98,  96,  94,  93,  92,  91,  90,  87,
    86,  85,  84,  83,  82,  80,  79,  78,  77,  76,  74,  73,  72,  70,  69,  68,
    66,  65,  64,  62,  61,  59,  58,  56,  55,  54,  54,  52,  52,  51,  51,  49,
    49,  48,  48,  47,  46,  46,  45,  44,  44,  44,  44,  43,  43,  42,  42,  41,
    41,  40,  40,  39,  39,  38,  38,  37,  37,  37,  37,  36,  36,  35,  35,  35};

const uint8_t l_GoodOnD[136] = {
    255, 253, 252, 249, 248, 246, 244, 243, 240, 239, 237, 235, 233, 232, 230, 228, 226,
    225, 222, 221, 219, 217, 216, 214, 212, 211, 208, 207, 205, 203, 202, 200, 198, 197,
    194, 193, 191, 189, 187, 186, 184, 182, 180, 179, 176, 175, 173, 171, 170, 168, 166,
    165, 162, 161, 159, 157, 155, 154, 152, 151, 149, 148, 146, 145, 143, 141, 140, 139,
    136, 135, 134, 132, 130, 129, 129, 127, 125, 124, 122, 121, 119, 118, 116, 115, 113,
    112, 109, 109, 107, 106, 105, 104, 102, 102, 100, 99,  97,  96,  95,  94,  92,  91,
    89,  88,  87,  86,  85,  84,  82,  81,  79,  78,  77,  76,  74,  73,  71,  70,  69,
    68,  67,  66,  64,  63,  61,  60,  58,  57,  56,  0,   0,   0,   0,   0,   0,   0};

// --- length windows of the dimensions in use ------------------------------------
// A comparison takes the published pointer once when it starts and its
// stages read only that table. A published table is never changed or freed
// (a comparison may still read it); dimensions set again reuse their table.
namespace {

struct BuiltWindows {
    int32_t a, b;
    KvTable<KvSquareDelta, 512> table;
    BuiltWindows* next;
};

std::mutex g_windowsLock;                // serialises the setters
BuiltWindows* g_builtWindows = nullptr;  // every table built so far
std::atomic<const KvSquareDelta*> g_windows{kSquareDelta.v};
thread_local const KvSquareDelta* t_comparisonWindows = nullptr;

const KvSquareDelta* published_windows() { return g_windows.load(std::memory_order_acquire); }

}  // namespace

const KvSquareDelta* kv_square_delta() {
    const KvSquareDelta* w = t_comparisonWindows;
    return w != nullptr ? w : published_windows();
}

KvComparisonWindows::KvComparisonWindows() : saved_(t_comparisonWindows) {
    t_comparisonWindows = published_windows();
}

KvComparisonWindows::~KvComparisonWindows() { t_comparisonWindows = saved_; }

// Unusable dimensions (a < 1, or windows that do not fit 16 bits) change
// nothing: the matcher keeps the windows it had.
extern "C" void kvSetMatchingDimension(int, int a, int b) {
    KvTable<KvSquareDelta, 512> t{};
    if (!make_square_delta(a, b, t)) return;
    const std::lock_guard<std::mutex> hold(g_windowsLock);
    const KvSquareDelta* use = kSquareDelta.v;
    if (a != kKvDimensionA || b != kKvDimensionB) {
        BuiltWindows* w = g_builtWindows;
        while (w != nullptr && (w->a != a || w->b != b)) w = w->next;
        if (w == nullptr) {
            w = new (std::nothrow) BuiltWindows{a, b, t, g_builtWindows};
            if (w == nullptr) return;
            g_builtWindows = w;
        }
        use = w->table.v;
    }
    wSquareDeltaMap = t;
    g_windows.store(use, std::memory_order_release);
}
