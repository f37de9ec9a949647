// The search's helper pool and per-thread working state.
#include "match/search_pass.h"

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace search {

namespace {

// How long (microseconds) an idle helper watches for a new job before it
// sleeps: longer than the idle end of a search's last second look, so that
// the next search of a program that searches often finds its helpers awake.
constexpr int kWatch = 2000;

uint8_t* new_scratch(std::unique_ptr<uint8_t[]>& own) {
    if (!own) own.reset(new (std::nothrow) uint8_t[kScratchSize]);
    return own.get();
}

}  // namespace

// ---------------------------------------------------------------- Worker

Worker::Worker(uint8_t* verifyScratch) : verify_(verifyScratch) {}

uint8_t* Worker::scratch() {
    if (verify_ == nullptr) verify_ = new_scratch(ownVerify_);
    return verify_;
}

uint8_t* Worker::preloaded(uint64_t job, const Ops& ops, const uint8_t* probe04) {
    Preload* hit = nullptr;
    Preload* victim = &cache_[0];
    for (Preload& p : cache_) {
        if (p.job == job && std::memcmp(p.probe04, probe04, kRecordSize) == 0) {
            hit = &p;
            break;
        }
        if (p.used < victim->used) victim = &p;
    }
    if (hit == nullptr) {
        hit = victim;
        hit->job = 0;
        if (hit->lent || hit->scratch == nullptr) {
            hit->lent = false;
            hit->scratch = new_scratch(hit->own);
            if (hit->scratch == nullptr) return nullptr;
        }
        hit->refused = ops.load(ops.ctx, probe04, hit->scratch) != 1;
        std::memcpy(hit->probe04, probe04, kRecordSize);
        hit->job = job;
    }
    hit->used = ++clock_;
    return hit->refused ? nullptr : hit->scratch;
}

void Worker::lend_preload(uint64_t job, const uint8_t* probe04) {
    uint8_t* s = scratch();
    if (s == nullptr) return;
    Preload& p = cache_[0];
    p.job = job;
    p.used = ++clock_;
    p.refused = false;
    p.lent = true;
    p.scratch = s;
    std::memcpy(p.probe04, probe04, kRecordSize);
}

void Worker::verifying() {
    for (Preload& p : cache_)
        if (p.lent) p.job = 0;
}

// ---------------------------------------------------------------- Pool

Pool& Pool::instance() {
    static Pool pool;
    return pool;
}

Pool::Pool() {
    const unsigned hw = std::thread::hardware_concurrency();
    const unsigned n = hw <= 1 ? 0 : (hw - 1 > 63 ? 63 : hw - 1);
    for (unsigned i = 0; i < n; ++i) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;  // fewer helpers: the calling threads do the rest
        }
    }
}

Pool::~Pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Pool::offer(Job* job, int n) {
    if (n <= 0 || threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t stamp = offers_.load(std::memory_order_relaxed) + 1;
        jobs_.push_back(Entry{job, n, 0, stamp, false});
        offers_.store(stamp, std::memory_order_relaxed);
    }
    if (n == 1)
        wake_.notify_one();
    else
        wake_.notify_all();
}

void Pool::withdraw(Job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (jobs_[i].job != job) continue;
        jobs_[i].wanted = 0;
        jobs_[i].closed = true;
        left_.wait(lock, [&] {
            for (const Entry& e : jobs_)
                if (e.job == job) return e.inside == 0;
            return true;
        });
        for (std::size_t k = 0; k < jobs_.size(); ++k)
            if (jobs_[k].job == job) {
                jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        return;
    }
}

bool Pool::newer(uint64_t& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : jobs_)
        if (e.stamp > stamp && e.wanted > 0) return true;
    stamp = offers_.load(std::memory_order_relaxed);
    return false;
}

void Pool::serve() {
    // Each helper keeps its working state, preload scratches included,
    // from one job to the next.
    std::unique_ptr<Worker> worker(new (std::nothrow) Worker);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Entry* e = nullptr;
        // The newest job that wants a helper: a later pass's verifications
        // are wanted before more screening of earlier work.
        auto pick = [&] {
            if (quitting_) return true;
            for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it)
                if (it->wanted > 0) {
                    e = &*it;
                    return true;
                }
            return false;
        };
        if (!pick()) {
            // A search offers its phases one after another, and searches
            // often follow each other: a helper that just finished a job
            // watches for the next a little while before it sleeps, which
            // spares the wake-up (about 0.1 ms here, with every helper
            // waking at its own pace).
            const uint64_t seen = offers_.load(std::memory_order_relaxed);
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kWatch);
            for (int spin = 1; offers_.load(std::memory_order_relaxed) == seen; ++spin) {
                if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
                std::this_thread::yield();
            }
            lock.lock();
            wake_.wait(lock, pick);
        }
        if (quitting_) return;
        if (!worker) {
            // Without memory this helper cannot work; it declines.
            e->wanted = 0;
            continue;
        }
        --e->wanted;
        ++e->inside;
        Job* job = e->job;
        const uint64_t stamp = offers_.load(std::memory_order_relaxed);
        lock.unlock();
        const bool unfinished = job->run(*worker, stamp);
        lock.lock();
        for (Entry& j : jobs_) {
            if (j.job != job) continue;
            // A helper that left for a newer job comes back when one is free;
            // a job without work left gets no more helpers.
            if (j.closed || !unfinished) {
                j.closed = true;
                j.wanted = 0;
            } else {
                ++j.wanted;
            }
            if (--j.inside == 0) left_.notify_all();
        }
    }
}

uint64_t next_job_id() {
    static std::atomic<uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

int helpers_for(int wantedThreads, int items, int perHelper) {
    if (wantedThreads == 1 || items < 2 * perHelper) return 0;
    const int pool = Pool::instance().size();
    int h = wantedThreads <= 0 ? pool : wantedThreads - 1;
    if (h > pool) h = pool;
    if (h > items / perHelper) h = items / perHelper;
    return h;
}

}  // namespace search
