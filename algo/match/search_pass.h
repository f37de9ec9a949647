// One pass of the 1:N search over the gallery: every slot is examined (on
// several threads where that pays) into an outcome, and the outcomes are
// then walked in slot order on the calling thread, which verifies at once
// each candidate whose quick score reaches 40 and keeps the best sixteen of
// the others for a second look, best first. The walk is the serial decision,
// so the answer does not depend on the number of threads.
#ifndef FPALGO_MATCH_SEARCH_PASS_H
#define FPALGO_MATCH_SEARCH_PASS_H

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "match/search_engine.h"

namespace search {

// What examining one slot gave.
struct Outcome {
    enum Action : int8_t { kNone, kScore, kEnd };
    int32_t value = 0;    // quick score (kScore) or the search's result (kEnd)
    int16_t mark = -1;    // new taken flag of the slot, -1 none
    Action action = kNone;
};

// The 16 best {score, slot} of a pass: by falling score, then slot order.
class CandidateList {
public:
    void insert(int score, int slot) {
        for (int k = 0; k < kListSize; ++k) {
            if (score_[k] < score) {
                for (int m = kListSize - 1; m > k; --m) {
                    score_[m] = score_[m - 1];
                    slot_[m] = slot_[m - 1];
                }
                score_[k] = score;
                slot_[k] = slot;
                return;
            }
        }
    }
    int score(int k) const { return score_[k]; }
    int slot(int k) const { return slot_[k]; }

private:
    int32_t score_[kListSize] = {};
    int32_t slot_[kListSize] = {};
};

// The working state of one scanning thread: its scratch and its copies of
// the probe and the current candidate.
struct Worker {
    uint8_t* scratch = nullptr;
    std::unique_ptr<uint8_t[]> ownScratch;
    bool loaded = false;  // scratch holds the preload of loaded04
    alignas(8) uint8_t probe[kRecordSize];
    alignas(8) uint8_t probe04[kRecordSize];
    alignas(8) uint8_t candidate[kRecordSize];
    alignas(8) uint8_t candidate04[kRecordSize];
    alignas(8) uint8_t loaded04[kRecordSize];
    alignas(8) uint8_t spare[kRecordSize];
};

// Slots per unit of work handed to a thread.
constexpr int kChunk = 32;

inline int pass_threads(int wanted, int slots) {
    int t = wanted;
    if (t <= 0) {
        const unsigned hw = std::thread::hardware_concurrency();
        t = hw == 0 ? 1 : static_cast<int>(std::min(hw, 64u));
    }
    const int chunks = (slots + kChunk - 1) / kChunk;
    // A thread pays only for a few chunks of work.
    return std::max(1, std::min(t, chunks / 2));
}

// Result of a walk that ends the search with 0 (kept apart from "go on").
constexpr int kEndNothing = INT32_MIN;

// Examines the slots on threads - 1 helper threads and the calling thread,
// chunk by chunk in claiming order, while the calling thread walks the
// finished chunks in slot order. Stops the helpers as soon as the walk
// has its result.
template <class Kind, class Walk>
int run_parallel(Kind& kind, int slots, int threads, Worker& caller, Walk& walk) {
    const int chunks = (slots + kChunk - 1) / kChunk;
    std::unique_ptr<Outcome[]> out(new (std::nothrow) Outcome[slots]);
    std::unique_ptr<std::atomic<bool>[]> done(new (std::nothrow) std::atomic<bool>[chunks]);
    if (!out || !done) {
        int r = 0;
        for (int i = 0; i < slots && r == 0; ++i) r = walk(i, kind.examine(caller, i));
        return r;
    }
    for (int c = 0; c < chunks; ++c) done[c].store(false, std::memory_order_relaxed);
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ready;

    auto compute = [&](Worker& w, int c) {
        const int end = std::min(slots, (c + 1) * kChunk);
        for (int i = c * kChunk; i < end; ++i) out[i] = kind.examine(w, i);
        {
            std::lock_guard<std::mutex> lock(mutex);
            done[c].store(true, std::memory_order_release);
        }
        ready.notify_one();
    };

    std::vector<std::unique_ptr<Worker>> helpers;
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        std::unique_ptr<Worker> w(new (std::nothrow) Worker);
        if (!w) break;
        if (Kind::kScratch) {
            w->ownScratch.reset(new (std::nothrow) uint8_t[kScratchSize]);
            if (!w->ownScratch) break;
            w->scratch = w->ownScratch.get();
        }
        Worker* raw = w.get();
        try {
            pool.emplace_back([&, raw] {
                while (!stop.load(std::memory_order_relaxed)) {
                    const int c = next.fetch_add(1, std::memory_order_relaxed);
                    if (c >= chunks) break;
                    compute(*raw, c);
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads than asked: the others carry on
        }
        helpers.push_back(std::move(w));
    }

    int result = 0;
    for (int walked = 0; walked < chunks && result == 0;) {
        if (done[walked].load(std::memory_order_acquire)) {
            const int end = std::min(slots, (walked + 1) * kChunk);
            for (int i = walked * kChunk; i < end && result == 0; ++i) result = walk(i, out[i]);
            ++walked;
            continue;
        }
        const int c = next.fetch_add(1, std::memory_order_relaxed);
        if (c < chunks) {
            compute(caller, c);
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return done[walked].load(std::memory_order_acquire); });
    }
    stop.store(true, std::memory_order_relaxed);
    for (auto& t : pool) t.join();
    return result;
}

// Runs one pass. Kind supplies
//   Outcome examine(Worker&, int slot)      thread-safe given its own Worker
//   bool confirm(Worker&, int slot)         on the calling thread
//   static constexpr bool kScratch          workers need a scratch of their own
// caller is the calling thread's worker (its scratch is the caller's).
template <class Kind>
int run_pass(Kind& kind, int slots, int wantedThreads, Worker& caller, uint8_t* taken) {
    CandidateList list;
    // Applies one outcome in slot order: 0 go on, otherwise the pass's result.
    auto walk = [&](int slot, const Outcome& o) -> int {
        if (o.mark >= 0 && taken != nullptr) taken[slot] = static_cast<uint8_t>(o.mark);
        if (o.action == Outcome::kEnd) return o.value == 0 ? kEndNothing : o.value;
        if (o.action != Outcome::kScore || o.value <= 0) return 0;
        if (o.value >= kImmediateScore && kind.confirm(caller, slot)) return slot + 1;
        list.insert(o.value, slot);
        return 0;
    };

    int result = 0;
    const int threads = pass_threads(wantedThreads, slots);
    if (threads <= 1) {
        for (int i = 0; i < slots && result == 0; ++i) result = walk(i, kind.examine(caller, i));
    } else {
        result = run_parallel(kind, slots, threads, caller, walk);
    }
    if (result == kEndNothing) return 0;
    if (result != 0) return result;
    for (int k = 0; k < kListSize; ++k) {
        if (list.score(k) <= 0) break;
        if (kind.confirm(caller, list.slot(k))) return list.slot(k) + 1;
    }
    return 0;
}

}  // namespace search

#endif
