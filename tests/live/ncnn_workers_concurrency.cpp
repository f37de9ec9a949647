// The inference layer's helper threads: every item of every loop runs once,
// on the caller or a helper, and the loop is over when run() returns; and
// predictions on one network from several threads give the serial result.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "model_param.h"
#include "net.h"
#include "testkit_live.h"
#include "workers.h"

namespace {

TEST(Workers, EveryItemRunsOnceAndIsDoneOnReturn) {
    for (int helpers : {1, 2, 3}) {
        ncnn::Workers workers(helpers);
        ASSERT_EQ(workers.helpers(), helpers);
        for (int n : {0, 1, 2, 7, 64, 1000}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
                for (auto& r : runs) r = 0;
                std::atomic<int> bad_worker{0};
                workers.run(n, [&](int i, int worker) {
                    if (worker < 0 || worker > helpers) ++bad_worker;
                    ++runs[static_cast<size_t>(i)];
                });
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1)
                        << "item " << i << " of " << n << ", " << helpers << " helpers";
                EXPECT_EQ(bad_worker.load(), 0);
            }
        }
    }
}

TEST(Workers, PredictionsFromSeveralThreadsGiveTheSerialResult) {
    const unsigned char* desc = lfd_lfd_KR71_20013_param_bin;
    const size_t desc_size = sizeof lfd_lfd_KR71_20013_param_bin;
    const std::vector<uint8_t> weights = testkit::live_weight_stream(
        testkit::parse_live_description(desc, desc_size), testkit::LiveWeights::Random, 5, 0.f);
    ncnn::Net net;
    ASSERT_GT(net.load_param(desc, desc_size), 0);
    ASSERT_GT(net.load_model(weights.data(), weights.size()), 0);
    ncnn::Mat in(400, 400, 1);
    for (size_t i = 0; i < in.total(); ++i) in[i] = static_cast<float>(i % 251) / 128.f - 1.f;
    auto predict = [&](int threads) {
        ncnn::Extractor ex = net.create_extractor();
        ex.set_num_threads(threads);
        // Each prediction its own input, as in the library: a matrix's
        // reference count is not shared between threads.
        ex.input(lfd_lfd_KR71_20013_param_id::BLOB_x, in.clone());
        ncnn::Mat out;
        std::vector<float> v;
        if (ex.extract(lfd_lfd_KR71_20013_param_id::BLOB_y, out) == 0)
            v.assign(static_cast<const float*>(out), static_cast<const float*>(out) + out.total());
        return v;
    };
    const std::vector<float> serial = predict(1);
    ASSERT_EQ(serial.size(), 2u);
    std::vector<std::vector<float>> results(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2; ++k) results[static_cast<size_t>(t)] = predict(2 + t % 2);
        });
    for (std::thread& t : threads) t.join();
    for (const std::vector<float>& r : results) {
        ASSERT_EQ(r.size(), serial.size());
        EXPECT_EQ(0, std::memcmp(r.data(), serial.data(), serial.size() * sizeof(float)));
    }
}

}  // namespace
