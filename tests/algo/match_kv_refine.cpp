// Least-squares refinement of the alignment on known affine maps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "match/kv_types.h"

namespace {

// Thirteen well-spread reference minutiae, y-sorted.
std::vector<MinutiaEx> reference_set() {
    // Each row is (y, x, direction), in ascending y.
    const int pts[13][3] = {{20, 40, 10},  {35, 180, 60},  {50, 100, 200}, {70, 220, 30}, {90, 60, 90},
                            {110, 150, 140}, {130, 30, 250}, {150, 200, 5},  {170, 90, 70},
                            {190, 130, 180}, {210, 50, 120}, {230, 210, 220}, {250, 120, 45}};
    std::vector<MinutiaEx> v;
    for (auto& p : pts) {
        MinutiaEx m{};
        m.y = p[0];
        m.x = p[1];
        m.direction = static_cast<uint8_t>(p[2]);
        v.push_back(m);
    }
    return v;
}

// The reference set turned by `units` about (150, 150) in the matcher's
// convention (a turn by r adds r to every direction), then moved.
std::vector<MinutiaEx> turned(const std::vector<MinutiaEx>& in, int units, double dx, double dy) {
    // Turns are counted in 256ths of a full circle: 8 units is 2π·8/256, about 0.196 radians.
    const double phi = 2 * M_PI * units / 256.0, c = std::cos(phi), s = std::sin(phi);
    std::vector<MinutiaEx> out = in;
    for (MinutiaEx& m : out) {
        const double x = m.x - 150.0, y = m.y - 150.0;
        // Rotates about (150, 150), then moves by (dx, dy) and rounds to the nearest pixel. With
        // units 0 this is a plain move: (-5, 3) gives x - 5 and y + 3.
        m.x = static_cast<int32_t>(std::lround(150 + c * x + s * y + dx));
        m.y = static_cast<int32_t>(std::lround(150 + c * y - s * x + dy));
        // The uint8_t cast makes directions wrap modulo 256.
        m.direction = static_cast<uint8_t>(m.direction + units);
    }
    return out;
}

// The rotation correction returned by kvCopyRS_New, a copy of the six-entry map it leaves in the
// work area, and the set it was given, which the tests check for changes made in place.
struct Refined {
    int correction;
    int32_t map[6];
    std::vector<MinutiaEx> other;
};

Refined refine(std::vector<MinutiaEx> other, const std::vector<MinutiaEx>& ref) {
    // Minutia i of the other set is paired with minutia i of the reference, so every pair is a
    // true match.
    std::vector<KvPairedMinutia> paired;
    for (size_t i = 0; i < ref.size(); ++i)
        paired.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), 100});
    // kvCopyRS_New reaches the work area through state->work and writes its map into
    // work->loop.affine.
    auto state = std::make_unique<MatchingEx>();
    auto work = std::make_unique<KvWorkArea>();
    state->work = work.get();
    Refined r;
    r.correction = kvCopyRS_New(other.data(), static_cast<int>(other.size()), ref.data(),
                                static_cast<int>(ref.size()), nullptr, 0, paired.data(),
                                static_cast<int>(paired.size()), state.get());
    // The map is fixed point with 65536 as one: identity is {65536, 0, 0, 0, 65536, 0}, and
    // entries 2 and 5 are the x and y moves.
    std::copy(work->loop.affine, work->loop.affine + 6, r.map);
    r.other = std::move(other);
    return r;
}

}  // namespace

TEST(KvRefine, IdentityLeavesTheSetInPlace) {
    const auto ref = reference_set();
    const Refined r = refine(ref, ref);
    EXPECT_EQ(r.correction, 0);
    const int32_t identity[6] = {65536, 0, 0, 0, 65536, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.map[k], identity[k]) << k;
    for (size_t i = 0; i < ref.size(); ++i) {
        EXPECT_EQ(r.other[i].x, ref[i].x);
        EXPECT_EQ(r.other[i].y, ref[i].y);
        EXPECT_EQ(r.other[i].direction, ref[i].direction);
    }
}

TEST(KvRefine, TranslationIsRecoveredExactly) {
    const auto ref = reference_set();
    // The other set is the reference moved by (-5, +3), so the recovered map moves it back by x +
    // 5 and y - 3.
    const Refined r = refine(turned(ref, 0, -5, 3), ref);  // other = ref - (5, -3)
    EXPECT_EQ(r.correction, 0);
    EXPECT_EQ(r.map[2], 5 * 65536);
    EXPECT_EQ(r.map[5], -3 * 65536);
    for (size_t i = 0; i < ref.size(); ++i) {
        EXPECT_EQ(r.other[i].x, ref[i].x);
        EXPECT_EQ(r.other[i].y, ref[i].y);
    }
}

TEST(KvRefine, RotationGivesItsCorrection) {
    const auto ref = reference_set();
    const Refined r = refine(turned(ref, -8, 0, 0), ref);
    // A set turned by -8 units calls for a correction of +8. The diagonal entries must be within
    // 300/65536 of cos(8 units).
    EXPECT_EQ(r.correction, 8);
    EXPECT_NEAR(r.map[0], 65536 * std::cos(2 * M_PI * 8 / 256), 300);
    EXPECT_NEAR(r.map[4], 65536 * std::cos(2 * M_PI * 8 / 256), 300);
    for (size_t i = 0; i < ref.size(); ++i) {
        EXPECT_NEAR(r.other[i].x, ref[i].x, 1);
        EXPECT_NEAR(r.other[i].y, ref[i].y, 1);
        // Taking the difference as int8_t handles the wrap: directions 1 and 255 differ by 2, not
        // 254.
        EXPECT_LE(std::abs(static_cast<int8_t>(r.other[i].direction - ref[i].direction)), 2);
    }
}

TEST(KvRefine, OneOutlierAmongThirteenIsDropped) {
    const auto ref = reference_set();
    auto other = turned(ref, 0, -5, 3);
    // Only minutia 6 is disturbed. An exact translation map shows that the fit left it out.
    other[6].direction = static_cast<uint8_t>(other[6].direction + 20);  // turned away ...
    other[6].x += 40;                                                    // ... and misplaced
    const Refined r = refine(other, ref);
    EXPECT_EQ(r.map[0], 65536);
    EXPECT_EQ(r.map[1], 0);
    EXPECT_EQ(r.map[2], 5 * 65536);
    EXPECT_EQ(r.map[3], 0);
    EXPECT_EQ(r.map[4], 65536);
    EXPECT_EQ(r.map[5], -3 * 65536);
}

// For each of these sets the tests expect no correction, an identity map and minutia 0 left where
// it was.
TEST(KvRefine, RefusedFitsLeaveIdentity) {
    const auto ref = reference_set();
    struct Case {
        const char* what;
        std::vector<MinutiaEx> other;
    } cases[] = {
        {"scaled by 1.5", [&] {
             auto o = ref;
             // Integer division: x = 150 becomes 100, so the set is about two thirds of the
             // reference's size.
             for (auto& m : o) m.x = m.x * 2 / 3, m.y = m.y * 2 / 3;
             return o;
         }()},
        {"moved by 250 pixels", turned(ref, 0, -250, 0)},
        {"all on one point (singular)", [&] {
             auto o = ref;
             for (auto& m : o) m.x = 100, m.y = 100;
             return o;
         }()},
    };
    for (const Case& c : cases) {
        const Refined r = refine(c.other, ref);
        EXPECT_EQ(r.correction, 0) << c.what;
        EXPECT_EQ(r.map[0], 65536) << c.what;
        EXPECT_EQ(r.map[2], 0) << c.what;
        EXPECT_EQ(r.other[0].x, c.other[0].x) << c.what;
    }
}

// With only two pairs the call returns 0 and leaves the other set unmoved, still 5 pixels left of
// the reference.
TEST(KvRefine, TwoPairsAreTooFew) {
    const auto ref = reference_set();
    auto other = turned(ref, 0, -5, 3);
    std::vector<KvPairedMinutia> paired = {{0, 0, 1}, {1, 1, 1}};
    auto state = std::make_unique<MatchingEx>();
    auto work = std::make_unique<KvWorkArea>();
    state->work = work.get();
    EXPECT_EQ(kvCopyRS_New(other.data(), 13, ref.data(), 13, nullptr, 0, paired.data(), 2, state.get()), 0);
    EXPECT_EQ(other[0].x, ref[0].x - 5);
}
