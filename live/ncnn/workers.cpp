#include "workers.h"

namespace ncnn {

namespace {

const int kBits = 22;
const uint64_t kMask = (uint64_t(1) << kBits) - 1;
const int kMaxItems = static_cast<int>(kMask);

inline uint64_t loop_of(uint64_t w) { return w >> (2 * kBits); }
inline int count_of(uint64_t w) { return static_cast<int>((w >> kBits) & kMask); }
inline int next_of(uint64_t w) { return static_cast<int>(w & kMask); }

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a helper keeps looking for the next loop before it sleeps: the
// layers of one pass follow each other within microseconds.
const int kSpins = 4000;

}  // namespace

Workers::Workers(int helpers) {
    for (int id = 1; id <= helpers; ++id) threads_.emplace_back(&Workers::loop, this, id);
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_ = true;
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::take_items(int id) {
    uint64_t w = word_.load();
    for (;;) {
        const int next = next_of(w);
        if (next >= count_of(w)) return;
        // The item is ours only if the word did not change meanwhile, so an
        // item is never taken from a loop other than the one read.
        if (word_.compare_exchange_weak(w, w + 1)) {
            (*fn_)(next, id);
            w = word_.load();
        }
    }
}

void Workers::loop(int id) {
    uint64_t seen = 0;  // the last loop this helper looked at
    for (;;) {
        bool found = false;
        for (int spin = 0; spin < kSpins && !found; ++spin) {
            found = loop_of(word_.load(std::memory_order_relaxed)) != (seen & ((uint64_t(1) << 20) - 1)) ||
                    stopping_.load(std::memory_order_relaxed);
            if (!found) relax();
        }
        if (!found) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || published_ != seen; });
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            seen = published_;
        }
        // Counted before any item is taken: the caller waits for the
        // helpers counted here, and only once it took the last item.
        active_.fetch_add(1);
        take_items(id);
        active_.fetch_sub(1);
    }
}

void Workers::run(int n, const std::function<void(int, int)>& fn) {
    if (threads_.empty() || n <= 1 || n > kMaxItems) {
        for (int i = 0; i < n; ++i) fn(i, 0);
        return;
    }
    fn_ = &fn;
    uint64_t number;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        number = ++published_;
        word_.store(((number & ((uint64_t(1) << 20) - 1)) << (2 * kBits)) |
                    (uint64_t(n) << kBits));
    }
    wake_.notify_all();
    // The caller's share: items until none is left, then the items that
    // helpers are still running.
    uint64_t w = word_.load();
    for (;;) {
        const int next = next_of(w);
        if (next >= count_of(w)) break;
        if (word_.compare_exchange_weak(w, w + 1)) {
            fn(next, 0);
            w = word_.load();
        }
    }
    while (active_.load() != 0) relax();
}

}  // namespace ncnn
