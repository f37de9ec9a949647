// The machinery of the 1:N search's passes: one pool of helper threads for
// the whole process, the per-thread working state, and the scan that
// examines a list of slots on the calling thread and the helpers while the
// calling thread consumes the results in its own order.
//
// The decision is always the serial one: the calling thread walks the slots
// in order and applies the route's rule to each slot's result; helpers only
// compute results ahead of it (quick scores, and the verdicts of a second
// look where the verification is a pure function of the two records). The
// walk never depends on which thread computed a result or when, so the
// answer and the order in which verifications count do not depend on the
// number of threads.
#ifndef FPALGO_MATCH_SEARCH_PASS_H
#define FPALGO_MATCH_SEARCH_PASS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "match/search_engine.h"

namespace search {

// What examining one slot gave.
struct Outcome {
    enum Action : int8_t { kNone, kScore, kEnd };
    enum Verdict : int8_t { kUnknown, kAccepted, kRejected };
    int32_t value = 0;  // quick score (kScore) or the search's result (kEnd)
    Action action = kNone;
    Verdict verdict = kUnknown;  // the verification, when it ran ahead
};

// The 16 best {score, slot} of a pass: by falling score, then slot order,
// with the verdict of a verification that already ran.
class CandidateList {
public:
    void insert(int score, int slot, Outcome::Verdict verdict) {
        for (int k = 0; k < kListSize; ++k) {
            if (score_[k] < score) {
                for (int m = kListSize - 1; m > k; --m) {
                    score_[m] = score_[m - 1];
                    slot_[m] = slot_[m - 1];
                    verdict_[m] = verdict_[m - 1];
                }
                score_[k] = score;
                slot_[k] = slot;
                verdict_[k] = verdict;
                return;
            }
        }
    }
    int size() const {
        int n = 0;
        while (n < kListSize && score_[n] > 0) ++n;
        return n;
    }
    int slot(int k) const { return slot_[k]; }
    Outcome::Verdict verdict(int k) const { return verdict_[k]; }

private:
    int32_t score_[kListSize] = {};
    int32_t slot_[kListSize] = {};
    Outcome::Verdict verdict_[kListSize] = {};
};

// The working state of one thread: buffers for the probe and the current
// candidate, a scratch for verifications, and a few scratches holding the
// probe preloaded as framed for recent candidates (a gallery of mixed frame
// sizes frames the probe in a few ways, and a preload costs more than a
// quick match).
class Worker {
public:
    explicit Worker(uint8_t* verifyScratch = nullptr);
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The scratch for verifications and framing; null when none could be had.
    uint8_t* scratch();
    // A scratch preloaded with probe04 by ops.load for the job, loading it
    // when needed; null when the preload is refused (or no memory).
    uint8_t* preloaded(uint64_t job, const Ops& ops, const uint8_t* probe04);
    // Lends the verification scratch, which already holds probe04's preload
    // for the job, to the preload cache until the next verification.
    void lend_preload(uint64_t job, const uint8_t* probe04);
    // A verification is about to use the scratch: a preload lent from it is gone.
    void verifying();
    // probe holds the job's probe record iso again: copied whole for a new
    // job, else only its frame fields (bytes 14..17, which framing rewrites).
    void restore_probe(uint64_t job, const uint8_t* iso) {
        if (probeJob_ != job) {
            std::memcpy(probe, iso, kRecordSize);
            probeJob_ = job;
        } else {
            std::memcpy(probe + 14, iso + 14, 4);
        }
    }
    // Puts into probe04 the job's probe encoded for the common frame
    // width x height (when copy is set): encode(probe04) on a copy of t04 the
    // first time, a copy of that result later. False when the encoding failed.
    template <class Encode>
    bool framed_probe(uint64_t job, int width, int height, const uint8_t* t04, bool copy, Encode encode) {
        for (Framing& e : framings_)
            if (e.job == job && e.width == width && e.height == height) {
                if (copy) std::memcpy(probe04, e.probe04, kRecordSize);
                return e.ok;
            }
        Framing& e = framings_[nextFraming_];
        nextFraming_ = (nextFraming_ + 1) % kFramings;
        std::memcpy(probe04, t04, kRecordSize);
        e.ok = encode(probe04);
        std::memcpy(e.probe04, probe04, kRecordSize);
        e.job = job;
        e.width = width;
        e.height = height;
        return e.ok;
    }

    alignas(8) uint8_t probe[kRecordSize];
    alignas(8) uint8_t probe04[kRecordSize];
    alignas(8) uint8_t candidate[kRecordSize];
    alignas(8) uint8_t candidate04[kRecordSize];
    alignas(8) uint8_t spare[kRecordSize];

private:
    static constexpr int kCached = 4;
    struct Preload {
        uint64_t job = 0;  // 0: empty
        uint64_t used = 0;
        bool refused = false;
        bool lent = false;  // the scratch is the verification scratch
        uint8_t* scratch = nullptr;
        std::unique_ptr<uint8_t[]> own;
        uint8_t probe04[kRecordSize];
    };
    static constexpr int kFramings = 4;
    struct Framing {
        uint64_t job = 0;
        int width = 0, height = 0;
        bool ok = false;
        uint8_t probe04[kRecordSize];
    };
    Framing framings_[kFramings];
    int nextFraming_ = 0;
    uint64_t probeJob_ = 0;
    uint8_t* verify_ = nullptr;
    std::unique_ptr<uint8_t[]> ownVerify_;
    Preload cache_[kCached];
    uint64_t clock_ = 0;
};

// A job the pool's helpers can work on: run() is called on a helper with its
// own Worker and returns when there is nothing more to do.
class Job {
public:
    virtual ~Job() = default;
    // stamp identifies the offer the helper took, for Pool::newer_waiting.
    // True when the helper left work undone for a newer job.
    virtual bool run(Worker& w, uint64_t stamp) = 0;
};

// Work a thread can take up in short pieces while it waits for something else.
class Chores {
public:
    virtual ~Chores() = default;
    // Does one short piece of the work on w; false when none is left.
    virtual bool do_one(Worker& w) = 0;
};

// The process's helper threads, created on first use (one fewer than the
// machine has cores) and kept for every later search. Several searches may
// use the pool at once; a job gets the helpers that are free.
class Pool {
public:
    static Pool& instance();
    int size() const { return static_cast<int>(threads_.size()); }
    // Asks up to n free helpers to run the job; returns at once.
    void offer(Job* job, int n);
    // No helper starts on the job any more; waits for those running it.
    void withdraw(Job* job);
    // True when a job offered after stamp still wants helpers: a helper
    // should then leave its job for it (and comes back later). Otherwise
    // stamp moves on to the latest offer, so the next question is cheap.
    bool newer_waiting(uint64_t& stamp) {
        return offers_.load(std::memory_order_relaxed) != stamp && newer(stamp);
    }
    ~Pool();

private:
    Pool();
    void serve();
    bool newer(uint64_t& stamp);
    struct Entry {
        Job* job;
        int wanted;
        int inside;
        uint64_t stamp;  // offer number
        bool closed;     // withdrawn, or no work left
    };
    std::mutex mutex_;
    std::condition_variable wake_, left_;
    std::vector<Entry> jobs_;
    std::vector<std::thread> threads_;
    bool quitting_ = false;
    std::atomic<uint64_t> offers_{0};
};

// A fresh identity for a job's preloads.
uint64_t next_job_id();

// Helpers a scan of n items asks for, given the caller's wish (0: all cores,
// 1: none): one for every perHelper items at most, so that small scans stay
// on the calling thread.
int helpers_for(int wantedThreads, int items, int perHelper);

// Examines items[0..count) on the calling thread and the pool's helpers.
// result(k) gives the outcome of item k as examine() gives it, computing it
// on the calling thread when no helper has (the caller helps with unclaimed
// items while it waits, and takes over an item a helper is slow with).
// examine(Worker&, int slot, Outcome&) must be safe on any thread with its
// own Worker. An examine that writes anywhere but its Outcome must not run
// twice at once: such a scan is made with mayRepeat false, and the caller
// then waits for a helper's item instead of taking it over.
template <class Examine>
class Scan final : public Job, public Chores {
public:
    // patience: how long the caller waits for a helper's item before it
    // computes the item itself (about a few items' worth of work).
    Scan(const Examine& examine, const int* items, int count, int wantedThreads, Worker& caller,
         int perHelper = 8, bool mayRepeat = true, std::chrono::microseconds patience = std::chrono::microseconds(200))
        : examine_(examine), items_(items), count_(count), caller_(caller), mayRepeat_(mayRepeat),
          patience_(patience),
          item_(new (std::nothrow) Item[static_cast<std::size_t>(count > 0 ? count : 1)]) {
        // Without memory for the outcomes every item is computed when asked for.
        if (!item_) return;
        helpers_ = helpers_for(wantedThreads, count_, perHelper);
        if (helpers_ > 0) Pool::instance().offer(this, helpers_);
    }
    ~Scan() override {
        stop_.store(true, std::memory_order_relaxed);
        if (helpers_ > 0) Pool::instance().withdraw(this);
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // Times the caller stopped waiting for a helper's item.
    int waits_given_up() const { return waitsGivenUp_; }

    // Work the caller does while it waits for a helper's item, instead of
    // only watching (the scan of a later pass, say).
    void meanwhile(Chores* chores) { meanwhile_ = chores; }

    // One run of unclaimed items, examined on w.
    bool do_one(Worker& w) override {
        int begin, end;
        if (!item_ || !claim(begin, end)) return false;
        work(w, begin, end);
        return true;
    }

    Outcome result(int k) {
        if (!item_) {
            Outcome o;
            examine_(caller_, items_[k], o);
            return o;
        }
        if (item_[k].done.load(std::memory_order_acquire)) return item_[k].out;
        // Work on the caller's own run, item by item, and on runs nobody has
        // claimed, until item k is done.
        for (;;) {
            if (own_ >= ownEnd_ && !claim(own_, ownEnd_)) break;
            const int item = own_++;
            examine_(caller_, items_[item], item_[item].out);
            item_[item].done.store(1, std::memory_order_release);
            if (item_[k].done.load(std::memory_order_acquire)) return item_[k].out;
        }
        // Everything is claimed. The rest of the run of a helper the caller
        // already found held back is computed here at once; otherwise wait a
        // little for the helper on item k, then compute it here and take the
        // rest of its run as held back too (so a helper the system holds back
        // costs one wait, not one for each item of its run).
        if (mayRepeat_ && k < heldUntil_) return examined_here(k);
        const auto until = std::chrono::steady_clock::now() + patience_;
        for (int spin = 1;; ++spin) {
            if (item_[k].done.load(std::memory_order_acquire)) return item_[k].out;
            const bool helped = meanwhile_ != nullptr && meanwhile_->do_one(caller_);
            if (mayRepeat_ && (helped || spin % 16 == 0) && std::chrono::steady_clock::now() > until) break;
            if (!helped) std::this_thread::yield();
        }
        ++waitsGivenUp_;
        const int runEnd = item_[k].runEnd.load(std::memory_order_relaxed);
        heldUntil_ = runEnd > k ? runEnd : k + 1;
        return examined_here(k);
    }

    bool run(Worker& w, uint64_t stamp) override {
        int begin, end;
        Pool& pool = Pool::instance();
        while (!stop_.load(std::memory_order_relaxed)) {
            if (pool.newer_waiting(stamp)) return next_.load(std::memory_order_relaxed) < count_;
            if (!claim(begin, end)) return false;
            work(w, begin, end);
        }
        return false;
    }

private:

    // The next run of unclaimed items: shorter towards the end, so that the
    // threads finish together.
    bool claim(int& begin, int& end) {
        const int threads = helpers_ + 1;
        int at = next_.load(std::memory_order_relaxed);
        for (;;) {
            if (at >= count_) return false;
            int size = (count_ - at) / (4 * threads);
            size = size < 1 ? 1 : (size > kMaxRun ? kMaxRun : size);
            if (next_.compare_exchange_weak(at, at + size, std::memory_order_relaxed)) {
                begin = at;
                end = at + size;
                return true;
            }
        }
    }
    // Item k computed on the caller; a helper may be computing it too, so the
    // result is not stored.
    Outcome examined_here(int k) {
        Outcome o;
        examine_(caller_, items_[k], o);
        return o;
    }
    void work(Worker& w, int begin, int end) {
        for (int k = begin; k < end; ++k) item_[k].runEnd.store(end, std::memory_order_relaxed);
        for (int k = begin; k < end; ++k) {
            if (stop_.load(std::memory_order_relaxed)) return;
            examine_(w, items_[k], item_[k].out);
            item_[k].done.store(1, std::memory_order_release);
        }
    }

    static constexpr int kMaxRun = 16;
    const Examine& examine_;
    const int* items_;
    const int count_;
    Worker& caller_;
    const bool mayRepeat_;
    const std::chrono::microseconds patience_;
    int helpers_ = 0;
    Chores* meanwhile_ = nullptr;
    // An item's outcome and its flag side by side: a thread finishing an
    // item writes one cache line, not also one shared with other threads' flags.
    struct Item {
        Outcome out;
        std::atomic<uint8_t> done{0};
        std::atomic<int> runEnd{0};  // end of the run that holds the item, once a helper claimed it
    };
    std::unique_ptr<Item[]> item_;
    // The claim counter, the stop flag and the caller's run each on a line of
    // their own: helpers read the flag for every item, the caller moves its
    // run for every item.
    alignas(64) std::atomic<int> next_{0};
    alignas(64) std::atomic<bool> stop_{false};
    alignas(64) int own_ = 0, ownEnd_ = 0;  // the caller's claimed items not yet examined
    int heldUntil_ = 0;  // items before this belong to a run the caller found held back
    int waitsGivenUp_ = 0;
};

}  // namespace search

#endif
