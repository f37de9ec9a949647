// WSQ encodes and decodes from two threads at once give what the same calls
// give one after the other: the codec keeps no state between calls.
#include <gtest/gtest.h>

#include <thread>

#include "wsq_testing.h"

namespace {

using wsqtest::Bytes;
using wsqtest::decode;
using wsqtest::encode;

TEST(WsqConcurrency, EncodesAndDecodesAgreeWithSequentialCalls) {
    const Bytes a = wsqtest::ridge_print(388, 374, 1), b = wsqtest::ridge_print(300, 400, 2);
    const Bytes sa = encode(a, 388, 374, 0.75f), sb = encode(b, 300, 400, 2.25f);
    Bytes da, db;
    ASSERT_TRUE(decode(sa, 388, 374, &da));
    ASSERT_TRUE(decode(sb, 300, 400, &db));
    bool same[2] = {true, true};
    auto worker = [](const Bytes& img, int w, int h, float rate, const Bytes& s, const Bytes& d, bool* ok) {
        for (int i = 0; i < 8; ++i) {
            Bytes px;
            *ok = *ok && encode(img, w, h, rate) == s && decode(s, w, h, &px) && px == d;
        }
    };
    std::thread t1(worker, std::cref(a), 388, 374, 0.75f, std::cref(sa), std::cref(da), &same[0]);
    std::thread t2(worker, std::cref(b), 300, 400, 2.25f, std::cref(sb), std::cref(db), &same[1]);
    t1.join();
    t2.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace
