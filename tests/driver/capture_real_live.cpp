// The capture with the real detector library bound by the dynamic linker.
#include <gtest/gtest.h>

#include "capture_fixture.h"

namespace {

using emu::Bytes;

class CaptureRealLive : public emu::CaptureTest {};

TEST_F(CaptureRealLive, WrongImageSizeIsTheDetectorsCode) {
    serve({emu::raster_frame(400, 400, emu::textured_image(1, 400, 400))});
    EXPECT_EQ(capture(10, 1, 1), LIVE_ERR_IMAGE_SIZE);
    EXPECT_EQ(images_served(), 1u);
    EXPECT_EQ(lamp_switches(), (Bytes{0x01, 0x00}));
}

TEST_F(CaptureRealLive, ChecksRunOnAFingerImage) {
    serve({emu::raster(emu::textured_image(1)), emu::raster(emu::textured_image(2))});
    const int r = capture(30, 1, 1);
    // A synthetic ridge pattern may be judged either way; what matters is
    // that the detectors ran and answered with a finding or a pass.
    EXPECT_TRUE(r == 0 || r == SDK_ERR_RESIDUAL_FINGER || r == SDK_ERR_FAKE_FINGER) << r;
    EXPECT_EQ(images_served(), r == 0 ? 2u : 1u);
    EXPECT_EQ(lamp_switches(), (Bytes{0x01, 0x00}));
}

}  // namespace
