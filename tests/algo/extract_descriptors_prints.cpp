// On real prints, the spectral descriptor of a minutia is closer to the
// descriptor of the same minutia in another impression than to descriptors
// of unrelated minutiae. Corresponding minutiae are found by aligning the
// two templates with a small exhaustive search written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fpalgo.h"
#include "testkit.h"

namespace {

// vec points into the caller's template buffer, so that buffer must outlive the Point.
struct Point {
    double x, y, angle;  // pixels, degrees
    const uint8_t* vec;  // 19 descriptor bytes
};

std::vector<Point> extract(const std::string& set, const std::string& file, std::vector<uint8_t>& tz) {
    std::vector<Point> out;
    auto img = testkit::load_print(set, file);
    if (img.empty()) return out;
    tz.assign(1024, 0);
    // The template holds a count at byte 27 and 6-byte minutiae from byte 28. Any non-zero return
    // from pvGetTz_ISO leaves the result empty.
    if (pvGetTz_ISO(img.pixels.data(), img.width, img.height, tz.data(), 1) != 0) return out;
    int n = tz[27];
    for (int i = 0; i < n && i < 38; ++i) {
        const uint8_t* m = &tz[28 + 6 * i];
        Point p;
        // x and y are 14-bit values, taken from the low 6 bits of the first byte and all of the
        // second.
        p.x = ((m[0] & 0x3F) << 8) | m[1];
        p.y = ((m[2] & 0x3F) << 8) | m[3];
        // The angle byte spans a full turn in 256 steps, so 64 gives 90°.
        p.angle = m[4] * 360.0 / 256.0;
        p.vec = &tz[302 + 19 * i];
        if (p.vec[12] != 0) out.push_back(p);  // byte 12 zero: no descriptor
    }
    return out;
}

double angle_diff(double a, double b) {
    // Gives the shorter way round the circle: 350° against 10° gives 340, then 20.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// Pairs of corresponding minutiae under the rigid alignment that maps the
// most minutiae of a onto b (sign: +1 or -1 for the angle convention).
std::vector<std::pair<int, int>> correspond(const std::vector<Point>& a, const std::vector<Point>& b) {
    std::vector<std::pair<int, int>> best;
    // Each choice of sign and anchor pair (i, j) turns a's offsets from a[i] by sign × (b[j] -
    // a[i]) and places them at b[j]. Each moved minutia greedily takes the nearest unused minutia
    // of b within 10 pixels whose angle is within 20° of a[k].angle + rot. The largest pairing
    // wins, and on a tie the first one found is kept.
    for (int sign : {1, -1})
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = 0; j < b.size(); ++j) {
                double rot = b[j].angle - a[i].angle;
                double t = sign * rot * M_PI / 180;
                std::vector<std::pair<int, int>> pairs;
                std::vector<bool> used(b.size(), false);
                for (size_t k = 0; k < a.size(); ++k) {
                    double dx = a[k].x - a[i].x, dy = a[k].y - a[i].y;
                    double x = b[j].x + dx * std::cos(t) - dy * std::sin(t);
                    double y = b[j].y + dx * std::sin(t) + dy * std::cos(t);
                    int hit = -1;
                    double hit_d = 10;
                    for (size_t l = 0; l < b.size(); ++l) {
                        double d = std::hypot(b[l].x - x, b[l].y - y);
                        if (!used[l] && d < hit_d && angle_diff(a[k].angle + rot, b[l].angle) < 20) {
                            hit = static_cast<int>(l);
                            hit_d = d;
                        }
                    }
                    if (hit >= 0) {
                        used[hit] = true;
                        pairs.emplace_back(static_cast<int>(k), hit);
                    }
                }
                if (pairs.size() > best.size()) best = pairs;
            }
    return best;
}

double distance(const uint8_t* p, const uint8_t* q) {
    double d = 0;
    // The L1 distance over the 19 bytes ranges from 0 to 19 × 255 = 4845.
    for (int k = 0; k < 19; ++k) d += std::abs(int(p[k]) - int(q[k]));
    return d;
}

}  // namespace

TEST(DescriptorsOnPrints, SameMinutiaCloserThanUnrelatedMinutiae) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    double same = 0, other = 0;
    int same_n = 0, other_n = 0;
    for (int finger = 101; finger <= 110; ++finger) {
        std::vector<uint8_t> ta, tb, tc;
        auto a = extract("fvc2002_db1_b", std::to_string(finger) + "_1.tif", ta);
        auto b = extract("fvc2002_db1_b", std::to_string(finger) + "_2.tif", tb);
        // The unrelated print is the next finger's first impression, with 110 wrapping round to
        // 101.
        int unrelated = finger == 110 ? 101 : finger + 1;
        auto c = extract("fvc2002_db1_b", std::to_string(unrelated) + "_1.tif", tc);
        // Fingers with under 7 described minutiae, or fewer than 6 aligned pairs, add nothing. The
        // totals after the loop therefore guard against a dataset where too few fingers pass.
        if (a.size() < 7 || b.size() < 7 || c.empty()) continue;
        auto pairs = correspond(a, b);
        if (pairs.size() < 6) continue;  // no reliable alignment for this finger
        // Each matched pair adds one same-minutia distance and one unrelated distance for every
        // minutia of c.
        for (auto [i, j] : pairs) {
            same += distance(a[i].vec, b[j].vec);
            ++same_n;
            for (const auto& q : c) {
                other += distance(a[i].vec, q.vec);
                ++other_n;
            }
        }
    }
    ASSERT_GT(same_n, 30);
    ASSERT_GT(other_n, 0);
    double mean_same = same / same_n, mean_other = other / other_n;
    RecordProperty("mean_same", std::to_string(mean_same));
    RecordProperty("mean_unrelated", std::to_string(mean_other));
    std::printf("descriptor L1 distance: same minutia %.1f (%d pairs), unrelated %.1f\n", mean_same,
                same_n, mean_other);
    EXPECT_LT(mean_same, mean_other);
}
