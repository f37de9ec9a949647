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
#include <cstdint>
#include <cstring>
#include <memory>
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

// Screens every slot, then examines the slots to be examined on up to
// wantedThreads - 1 helper threads, which take them one by one in order,
// while the calling thread walks all slots in order. The walk never waits:
// a slot no helper has finished yet it examines itself (the helper's copy,
// if any, is then not looked at), so a helper that the system holds back
// costs no more than one slot of work twice. Stops the helpers as soon as
// the walk has its result.
template <class Kind, class Walk>
int run_parallel(Kind& kind, int slots, int wantedThreads, Worker& caller, Walk& walk) {
    std::unique_ptr<Outcome[]> out(new (std::nothrow) Outcome[slots]);
    std::unique_ptr<int[]> items(new (std::nothrow) int[slots]);
    std::unique_ptr<std::atomic<uint8_t>[]> state(new (std::nothrow) std::atomic<uint8_t>[slots]);
    if (!out || !items || !state) {
        int r = 0;
        for (int i = 0; i < slots && r == 0; ++i) {
            Outcome o;
            if (kind.screen(i, o)) kind.examine(caller, i, o);
            r = walk(i, o);
        }
        return r;
    }
    enum : uint8_t { kFree, kTaken, kDone };
    int count = 0;
    for (int i = 0; i < slots; ++i)
        if (kind.screen(i, out[i])) items[count++] = i;
    for (int k = 0; k < count; ++k) state[k].store(kFree, std::memory_order_relaxed);
    const int threads = pass_threads(wantedThreads, count);
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};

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
                    const int k = next.fetch_add(1, std::memory_order_relaxed);
                    if (k >= count) break;
                    uint8_t expected = kFree;
                    if (!state[k].compare_exchange_strong(expected, kTaken, std::memory_order_relaxed))
                        continue;  // the walk got there first
                    kind.examine(*raw, items[k], out[items[k]]);
                    state[k].store(kDone, std::memory_order_release);
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads than asked: the others carry on
        }
        helpers.push_back(std::move(w));
    }

    int result = 0;
    int k = 0;  // next entry of items the walk meets
    for (int i = 0; i < slots && result == 0; ++i) {
        if (k < count && items[k] == i) {
            uint8_t st = state[k].load(std::memory_order_acquire);
            if (st == kFree &&
                state[k].compare_exchange_strong(st, kTaken, std::memory_order_acquire)) {
                Outcome o = out[i];  // the screen's part; no helper will touch it now
                kind.examine(caller, i, o);
                result = walk(i, o);
            } else if (st == kDone) {
                result = walk(i, out[i]);
            } else {
                // A helper is on it: work on a copy of our own.
                Outcome o;
                kind.screen(i, o);
                kind.examine(caller, i, o);
                result = walk(i, o);
            }
            ++k;
            continue;
        }
        result = walk(i, out[i]);
    }
    stop.store(true, std::memory_order_relaxed);
    for (auto& t : pool) t.join();
    return result;
}

// Runs one pass. Kind supplies
//   bool screen(int slot, Outcome&)         cheap look at the slot's bytes:
//                                           sets the mark, true when the
//                                           slot is to be examined
//   void examine(Worker&, int slot, Outcome&)  the quick score; thread-safe
//                                           given its own Worker
//   bool confirm(Worker&, int slot)         the verification, on the
//                                           calling thread
//   static constexpr bool kScratch          workers need a scratch of their own
// caller is the calling thread's worker (its scratch is the caller's). The
// slots to examine are scored on up to wantedThreads threads; the walk over
// all slots in order decides.
template <class Kind>
int run_pass(Kind& kind, int slots, int wantedThreads, Worker& caller, uint8_t* taken,
             std::vector<int>* trace) {
    CandidateList list;
    auto confirm = [&](int slot) {
        if (trace != nullptr) trace->push_back(slot);
        return kind.confirm(caller, slot);
    };
    // Applies one outcome in slot order: 0 go on, otherwise the pass's result.
    auto walk = [&](int slot, const Outcome& o) -> int {
        if (o.mark >= 0 && taken != nullptr) taken[slot] = static_cast<uint8_t>(o.mark);
        if (o.action == Outcome::kEnd) return o.value == 0 ? kEndNothing : o.value;
        if (o.action != Outcome::kScore || o.value <= 0) return 0;
        if (o.value >= kImmediateScore && confirm(slot)) return slot + 1;
        list.insert(o.value, slot);
        return 0;
    };

    int result = 0;
    if (pass_threads(wantedThreads, slots) <= 1) {
        for (int i = 0; i < slots && result == 0; ++i) {
            Outcome o;
            if (kind.screen(i, o)) kind.examine(caller, i, o);
            result = walk(i, o);
        }
    } else {
        result = run_parallel(kind, slots, wantedThreads, caller, walk);
    }
    if (result == kEndNothing) return 0;
    if (result != 0) return result;
    for (int k = 0; k < kListSize; ++k) {
        if (list.score(k) <= 0) break;
        if (confirm(list.slot(k))) return list.slot(k) + 1;
    }
    return 0;
}

}  // namespace search

#endif
