// The capture operation against the emulated module and a scripted
// detector library: order of the checks, results, lamp, time budget.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture_fixture.h"

namespace {

using emu::Bytes;

// The scripted library's call log; fails the test when the real library
// was loaded instead.
std::string detector_calls() {
    // Looks the log accessor up by name in the global symbol scope; only the scripted library
    // exports fakelive_calls, so a null result means the real detector library was bound instead.
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(RTLD_DEFAULT, "fakelive_calls"));
    if (!calls) {
        ADD_FAILURE() << "the scripted libfplive is not loaded (LD_LIBRARY_PATH)";
        // An empty log is returned after the failure so the caller still has a string to compare.
        return "";
    }
    return calls();
}

class Capture : public emu::CaptureTest {
protected:
    void SetUp() override {
        // Clearing both script variables makes each scripted detector answer "pass" unless the
        // test calls script.
        unsetenv("FAKELIVE_RFD");
        unsetenv("FAKELIVE_LFD");
        // The log is cleared too, so detector_calls reports only this test's calls; without the
        // scripted library the reset is skipped and detector_calls reports the failure later.
        auto reset = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "fakelive_reset"));
        if (reset) reset();
        emu::CaptureTest::SetUp();
    }
    // The third argument 1 overwrites a script left by an earlier case in the same test.
    void script(const char* rfd, const char* lfd) {
        setenv("FAKELIVE_RFD", rfd, 1);
        setenv("FAKELIVE_LFD", lfd, 1);
    }
};

// One detector run logs init, version, one level call and a free; "m1" is the first pixel of the
// judged image, so these strings also show that textured_image(1), not the fresh image, was
// checked.
const std::string kResidualCalls = "RFD:init;RFD:version;RFD:level 400x500 L3 m1;RFD:free;";
const std::string kLiveCalls = "LFD:init;LFD:version;LFD:level 400x500 L3 m1;LFD:free;";

// Trace: the flat image prints the area-score message and the loop goes on, textured image 1 goes
// to both detectors, and textured image 2 is returned, so three images are served and image[0] is
// 2.
TEST_F(Capture, ChecksInOrderThenAFreshImage) {
    // A flat image first (no finger), then two finger images.
    serve({emu::raster(emu::flat_image(0)), emu::raster(emu::textured_image(1)),
           emu::raster(emu::textured_image(2))});
    testing::internal::CaptureStdout();
    EXPECT_EQ(capture(10, 1, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("CaptureFingerprint nAreaSocre:0 continue\n"),
              std::string::npos);
    // The detectors judged the first finger image; the caller gets the fresh one.
    EXPECT_EQ(detector_calls(), kResidualCalls + kLiveCalls);
    EXPECT_EQ(images_served(), 3u);
    EXPECT_EQ(image[0], 2);
    // Width and height are checked in one comparison: 400 * 1000 + 500 = 400500.
    EXPECT_EQ(width * 1000 + height, 400500);
    // The lamp goes on (0x01) once and off (0x00) once.
    EXPECT_EQ(lamp_switches(), (Bytes{0x01, 0x00}));
    EXPECT_EQ(g_isDoing, 0);
}

TEST_F(Capture, NoChecksStillFetchesTwoFingerImages) {
    serve({emu::raster(emu::textured_image(1)), emu::raster(emu::textured_image(2))});
    // The longest time-out: its budget in milliseconds does not fit in an int.
    EXPECT_EQ(capture(INT_MAX, 0, 0), 0);
    // With both check flags 0 the scripted detectors are never called, yet two finger images are
    // still fetched.
    EXPECT_EQ(detector_calls(), "");
    EXPECT_EQ(images_served(), 2u);
    EXPECT_EQ(image[0], 2);
}

TEST_F(Capture, FindingsAndDetectorFailures) {
    const struct {
        const char* name;
        const char* rfd;
        const char* lfd;
        int result;
        std::string calls;
    } cases[] = {
        {"residual print: no live check", "found", "pass", SDK_ERR_RESIDUAL_FINGER, kResidualCalls},
        {"fake finger", "pass", "found", SDK_ERR_FAKE_FINGER, kResidualCalls + kLiveCalls},
        {"release fails after a finding", "found-free-fails", "pass", LIVE_ERR_INIT, kResidualCalls},
        {"detector code passed on", "-101005", "pass", LIVE_ERR_IMAGE_SIZE, kResidualCalls},
        {"init fails", "init-fails", "pass", LIVE_ERR_INIT, kResidualCalls},
    };
    // Cases are reset one by one inside the loop, so this test requires the scripted library
    // rather than merely reporting its absence.
    auto reset = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "fakelive_reset"));
    ASSERT_NE(reset, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.rfd, c.lfd);
        // The reset follows script so the log holds only this case's calls.
        reset();
        // Counting requests before the case lets wait_requests wait for at least three more; the
        // last must be the lamp command with payload 0x00, so the lamp is switched off even when a
        // finding or detector error ends the capture.
        const std::size_t before = module.request_count();
        serve({emu::raster(emu::textured_image(1))});
        EXPECT_EQ(capture(10, 1, 1), c.result);
        EXPECT_EQ(detector_calls(), c.calls);
        // Each case stops after the first finger image: no fresh image is fetched once a check
        // fails.
        EXPECT_EQ(images_served(), 1u);
        const auto reqs = module.wait_requests(before + 3);
        ASSERT_GE(reqs.size(), before + 3);
        EXPECT_EQ(reqs.back().code, 0x3C);
        EXPECT_EQ(reqs.back().payload, Bytes{0x00});
    }
}

TEST_F(Capture, ZeroTimeout) {
    serve({emu::raster(emu::textured_image(1))});
    // A zero budget gives SDK_ERR_TIMEOUT; up to two images may still be served, and the lamp is
    // switched on and off.
    EXPECT_EQ(capture(0, 0, 0), SDK_ERR_TIMEOUT);
    EXPECT_LE(images_served(), 2u);
    EXPECT_EQ(lamp_switches(), (Bytes{0x01, 0x00}));
}

TEST_F(Capture, NoFingerUntilTheBudgetRunsOut) {
    serve({emu::raster(emu::flat_image(0))});
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    // A 1 s budget against flat images: the elapsed time must lie between 1 s and 4 s, so the loop
    // neither stops early nor hangs.
    EXPECT_EQ(capture(1, 1, 1), SDK_ERR_TIMEOUT);
    const std::string printed = testing::internal::GetCapturedStdout();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    // One message per pass.
    std::size_t messages = 0;
    // Each search resumes one byte past the previous match, so every occurrence is counted once.
    for (std::size_t at = printed.find("nAreaSocre:0"); at != std::string::npos;
         at = printed.find("nAreaSocre:0", at + 1))
        ++messages;
    EXPECT_EQ(messages, images_served());
    EXPECT_EQ(detector_calls(), "");
    EXPECT_EQ(lamp_switches(), (Bytes{0x01, 0x00}));
}

// The budget starts after the lamp is on: a module that never answers the
// lamp command (its wait alone outlasts a 1 s budget) still gives an image.
TEST_F(Capture, LampExchangeIsNotCountedInTheBudget) {
    // The handler returns an empty Reply, so the lamp command is never answered.
    module.on(0x3C, [](const emu::Request&) { return emu::Reply{}; });
    serve({emu::raster(emu::textured_image(1)), emu::raster(emu::textured_image(2))});
    EXPECT_EQ(capture(1, 0, 0), 0);
    EXPECT_EQ(images_served(), 2u);
    EXPECT_EQ(image[0], 2);
    EXPECT_EQ(lamp_switches(), (Bytes{0x01, 0x00}));
}

TEST_F(Capture, DataBlockFramesNeverShowAFinger) {
    serve({emu::block_frame(emu::textured_image(1))});
    EXPECT_EQ(capture(1, 0, 0), SDK_ERR_TIMEOUT);
    // The test expects height 65534 after the timeout.
    EXPECT_EQ(height, 65534);
}

TEST_F(Capture, PortVanishesAfterTheFirstImage) {
    // on_serve receives the number of images served; removing the port after the first makes the
    // next fetch end with SDK_ERR_NOT_OPEN.
    on_serve = [this](std::size_t n) {
        if (n == 1) link->remove();
    };
    serve({emu::raster(emu::textured_image(1))});
    testing::internal::CaptureStdout();
    EXPECT_EQ(capture(10, 0, 0), SDK_ERR_NOT_OPEN);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(images_served(), 1u);
}

TEST_F(Capture, Mode2ImageThatDoesNotDecryptIsAFailure) {
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t other[16] = {0};
    // With g_p2 = 2 image payloads go through the session key; an image encrypted with a different
    // key must end in SDK_ERR_RECV.
    std::memcpy(g_SessionKey, key, 16);
    g_p2 = 2;
    serve({emu::raster(emu::textured_image(1), other)});
    testing::internal::CaptureStdout();
    EXPECT_EQ(capture(10, 0, 0), SDK_ERR_RECV);
    testing::internal::GetCapturedStdout();

    // The same settings with the matching key give a normal capture.
    serve({emu::raster(emu::textured_image(1), key), emu::raster(emu::textured_image(2), key)});
    EXPECT_EQ(capture(10, 0, 0), 0);
    EXPECT_EQ(image[0], 2);
    EXPECT_EQ(image[400 * 500], 0xAB);  // nothing past the plain image
}

TEST_F(Capture, NoImageBuffer) {
    // A null image buffer is refused before any request reaches the module.
    EXPECT_EQ(pvCaptureFingerprint(nullptr, &width, &height, 1, 0, 0, 0), TRANSPORT_BAD_ARGUMENT);
    EXPECT_EQ(module.request_count(), 0u);
}

}  // namespace
