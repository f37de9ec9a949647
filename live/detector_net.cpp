/*
 * Loads one network from an embedded description and a decoded weight store, then runs
 * single-channel predictions on it. init_network decodes the store into a buffer and passes both
 * buffers to load_network. predict_400x500 cuts the centre square out of a 400x500 image and
 * passes it to run_network, which normalises it and reads one value of the output blob. score_of
 * and level_result then turn that value into an integer score or a pass/fail decision. The net is
 * only read after loading, and each run builds its own extractor.
 */
#include "detector_net.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace fplive {

int load_network(ncnn::Net& net, const unsigned char* param, size_t param_size,
                 const unsigned char* weights, size_t weights_size) {
#if defined(FPLIVE_NCNN_BOUNDED_LOAD)
    // With FPLIVE_NCNN_BOUNDED_LOAD the sized overloads give ncnn both buffer lengths; otherwise
    // the sizes are ignored.
    net.load_param(param, param_size);
    const int ret = net.load_model(weights, weights_size);
#else
    (void)param_size;
    (void)weights_size;
    net.load_param(param);
    const int ret = net.load_model(weights);
#endif
    // The description is a constant: a failure there shows as a failed
    // weight load.
    if (ret <= 0) {
        printf("load_model failed,Ret=%d\r\n", ret);
        return LIVE_ERR_LOAD_MODEL;
    }
    return 0;
}

int init_network(ncnn::Net& net, const unsigned char* param, size_t param_size,
                 int (*store_length)(void), int (*store_data)(unsigned char*),
                 std::unique_ptr<unsigned char[]>& weights) {
    const int length = store_length();
    // A zero or negative length leaves `weights` untouched and fails before anything is allocated.
    if (length <= 0) return LIVE_ERR_LOAD_PARAM;
    // The nothrow form turns an allocation failure into a null pointer, reported as
    // LIVE_ERR_LOAD_PARAM instead of an exception.
    weights.reset(new (std::nothrow) unsigned char[length]);
    if (!weights) return LIVE_ERR_LOAD_PARAM;
    const int ret = store_data(weights.get());
    if (ret != 0) {
        printf("load_g_model_bin failed,Ret=%d\r\n", ret);
        return LIVE_ERR_LOAD_PARAM;
    }
    // The network is touched only after the store has decoded, so any earlier failure leaves `net`
    // as it was.
    const int loaded =
        load_network(net, param, param_size, weights.get(), static_cast<size_t>(length));
#if !defined(FPLIVE_KEEP_WEIGHTS)
    // The kit's own layer copies every weight, so the buffer goes at once; an
    // installed ncnn may point into it, so there it lives as long as the handle.
    weights.reset();
#endif
    return loaded;
}

int run_network(const ncnn::Net& net, ncnn::Mat& input, int input_blob, int output_blob,
                float* p) {
    // One mean and one scale: a matrix of more channels is not this network's
    // input.
    if (input.c != 1) return LIVE_ERR_LOAD_MODEL;
    // (v - 127.5) / 128 maps pixel 0 to about -0.996, 255 to about 0.996 and 127.5 to exactly 0.
    const float mean = 127.5f;
    const float norm = 1.f / 128.f;
    input.substract_mean_normalize(&mean, &norm);
    // Each call has its own extractor holding this run's blobs, while the shared net is only read.
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(2);
    ex.set_light_mode(true);
    ex.input(input_blob, input);
    ncnn::Mat out;
    // The total() check makes sure out[1] exists before it is read.
    if (ex.extract(output_blob, out) != 0 || out.empty() || out.total() < 2)
        return LIVE_ERR_LOAD_MODEL;
    *p = out[1];
    return 0;
}

int predict_400x500(const ncnn::Net& net, const unsigned char* image, int width, int height,
                    int input_blob, int output_blob, float* p) {
    if (!image || width != kImageWidth || height != kImageHeight) return LIVE_ERR_IMAGE_SIZE;
    // (400 - 400) / 2 = 0 and (500 - 400) / 2 = 50, so the crop is rows 50..449 at full width.
    const int x0 = (width - kCropSize) / 2;
    const int y0 = (height - kCropSize) / 2;
    std::vector<unsigned char> crop(static_cast<size_t>(kCropSize) * kCropSize);
    for (int y = 0; y < kCropSize; ++y)
        std::memcpy(&crop[static_cast<size_t>(y) * kCropSize],
                    image + static_cast<size_t>(y0 + y) * width + x0, kCropSize);
    ncnn::Mat input =
        ncnn::Mat::from_pixels(crop.data(), ncnn::Mat::PIXEL_GRAY, kCropSize, kCropSize);
    if (input.empty()) return LIVE_ERR_LOAD_MODEL;
    return run_network(net, input, input_blob, output_blob, p);
}

void warm_up(const ncnn::Net& net, int input_blob, int output_blob) {
    ncnn::Mat blank(kCropSize, kCropSize, 1);
    if (blank.empty()) return;
    // 127.5 normalises to 0, so the network runs on an all-zero input.
    blank.fill(127.5f);
    float p = 0.f;
    run_network(net, blank, input_blob, output_blob, &p);
}

int score_of(float p) {
    // Example: p = 0.876 gives 88.1, so the score is 88. p = -0.5 gives -49.5, which truncates
    // toward zero to -49.
    const double v = (static_cast<double>(p) + 0.005) * 100.0;
    // A value outside the int range would make the conversion undefined, so it yields 0 instead.
    if (!std::isfinite(v) || v <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0 ||
        v >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
        return 0;
    return static_cast<int>(v);
}

int level_result(float p, int level, const int thresholds[5]) {
    if (!std::isfinite(p)) return 1;
    // Example: level 0 becomes 1 and level 9 becomes 5. With thresholds[2] = 80 and level 3, p =
    // 0.8 gives 80.5 > 80, so the result is 0.
    if (level < 1) level = 1;
    if (level > 5) level = 5;
    const double v = (static_cast<double>(p) + 0.005) * 100.0;
    return v > static_cast<double>(thresholds[level - 1]) ? 0 : 1;
}

}  // namespace fplive
