// The scan of the search's passes on the helper pool: a helper the system
// holds back must not make the calling thread wait once for every item of
// the run it claimed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "match/search_pass.h"

namespace {

TEST(SearchScan, HelperHeldBackCostsTheCallerOneWait) {
    constexpr int kItems = 64;
    std::vector<int> items(kItems);
    std::iota(items.begin(), items.end(), 100);
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> heldAt{-1};
    const std::thread::id callerThread = std::this_thread::get_id();
    // The first item a helper takes stays unfinished until the end.
    auto examine = [&](search::Worker&, int slot, search::Outcome& o) {
        if (std::this_thread::get_id() != callerThread) {
            int none = -1;
            if (heldAt.compare_exchange_strong(none, slot)) {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return released; });
            }
        }
        o.action = search::Outcome::kScore;
        o.value = 3 * slot + 1;
    };
    search::Worker caller;
    search::Scan<decltype(examine)> scan(examine, items.data(), kItems, 2, caller, 8, true,
                                         std::chrono::milliseconds(20));
    // Give the helper time to claim the first run.
    for (int spin = 0; spin < 2000 && heldAt.load() < 0; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int k = 0; k < kItems; ++k) EXPECT_EQ(scan.result(k).value, 3 * items[k] + 1) << k;
    // A helper that claimed a run (runs here are 8 items long) was waited
    // for once; without one nobody was.
    EXPECT_EQ(scan.waits_given_up(), heldAt.load() >= 0 ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
}

}  // namespace
