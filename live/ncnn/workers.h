// Helper threads that share the items of a loop with the calling thread.
// The caller takes items too and waits only for items a helper has already
// taken: a helper that the system has not yet run (on a busy machine) adds
// nothing to the time of a loop; the caller simply does the work itself.
// Which thread runs an item never changes what the item computes.
#ifndef FPLIVE_NCNN_WORKERS_H
#define FPLIVE_NCNN_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ncnn {

class Workers {
public:
    explicit Workers(int helpers);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int helpers() const { return static_cast<int>(threads_.size()); }
    // fn(i, worker) for every i in [0, n), worker 0 being the caller and
    // 1 .. helpers() the helper threads.  One loop at a time.
    void run(int n, const std::function<void(int, int)>& fn);

private:
    void loop(int id);
    // Runs items of the loop published in word_ until none is left.
    void take_items(int id);

    // The published loop: its number (20 bits), item count (22 bits) and
    // next item (22 bits), changed only as a whole.
    std::atomic<uint64_t> word_{0};
    std::atomic<int> active_{0};  // helpers inside take_items
    const std::function<void(int, int)>* fn_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t published_ = 0;  // under mutex_: loops published so far
    bool stop_ = false;       // under mutex_
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

// fn(i, worker) for i in [0, n) on the extraction's workers when it has
// them and more than one thread, else on the calling thread in order.
template <class Options>
void parallel_for(const Options& opt, int n, const std::function<void(int, int)>& fn) {
    if (opt.workers && opt.num_threads > 1 && n > 1) {
        opt.workers->run(n, fn);
        return;
    }
    for (int i = 0; i < n; ++i) fn(i, 0);
}

}  // namespace ncnn

#endif  // FPLIVE_NCNN_WORKERS_H
