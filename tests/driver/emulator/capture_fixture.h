// Capture test fixture: an emulated module that serves a script of 400x500
// images for the final-image command and records the lamp switches.
#ifndef FPKIT_TESTS_CAPTURE_FIXTURE_H
#define FPKIT_TESTS_CAPTURE_FIXTURE_H

#include <cmath>
#include <mutex>
#include <vector>

#include "emulated_device.h"

namespace emu {

constexpr int kImageWidth = 400;
constexpr int kImageHeight = 500;

// A finger-like image: vertical ridges with a period of 8 pixels over the
// central region and a flat background; pixel 0 carries a marker byte.
inline Bytes textured_image(uint8_t marker, int width = kImageWidth, int height = kImageHeight) {
    Bytes img(std::size_t(width) * height, 200);
    for (int y = height / 10; y < height - height / 10; ++y)
        for (int x = width / 8; x < width - width / 8; ++x)
            img[std::size_t(y) * width + x] =
                uint8_t(128 + 100 * std::sin(2 * M_PI * (x + y / 4) / 8.0));
    img[0] = marker;
    return img;
}

// An image without a finger.
inline Bytes flat_image(uint8_t marker) {
    Bytes img(std::size_t(kImageWidth) * kImageHeight, 200);
    img[0] = marker;
    return img;
}

class CaptureTest : public EmulatedDeviceTest {
protected:
    void SetUp() override {
        EmulatedDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        open_device();
        module.on(0x31, [this](const Request&) { return next_image(); });
        image.assign(std::size_t(kImageWidth) * kImageHeight + 64, 0xAB);
    }

    // Images served in this order; the last one repeats.
    void serve(std::vector<Bytes> frames) {
        std::lock_guard<std::mutex> lock(script_mutex);
        script = std::move(frames);
        served = 0;
    }
    Reply next_image() {
        std::lock_guard<std::mutex> lock(script_mutex);
        const std::size_t k = std::min(served, script.size() - 1);
        ++served;
        if (on_serve) on_serve(served);
        return now(script[k]);
    }
    std::size_t images_served() {
        std::lock_guard<std::mutex> lock(script_mutex);
        return served;
    }
    // Payload bytes of the lamp commands, in order.
    Bytes lamp_switches() const {
        Bytes out;
        for (const Request& r : module.requests())
            if (r.code == 0x3C && !r.payload.empty()) out.push_back(r.payload[0]);
        return out;
    }
    int capture(int timeoutSeconds, int residual, int live) {
        return pvCaptureFingerprint(image.data(), &width, &height, timeoutSeconds, residual, live, 0);
    }

    std::mutex script_mutex;
    std::vector<Bytes> script;
    std::size_t served = 0;
    std::function<void(std::size_t)> on_serve;
    Bytes image;
    int width = -1, height = -1;
};

inline Bytes raster(const Bytes& pixels, const uint8_t* key = nullptr) {
    return raster_frame(kImageWidth, kImageHeight, pixels, 0, key);
}

}  // namespace emu

#endif  // FPKIT_TESTS_CAPTURE_FIXTURE_H
