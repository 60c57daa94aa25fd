// bands.cpp - work over rows in bands on worker threads kept for the
// process.
//
// A call cuts its rows into a few bands a thread and posts itself where the
// workers look; the calling thread starts on the bands at once, and each
// worker that wakes takes bands too until none is left. A worker that the
// system schedules late (a busy machine) so costs nothing but the share it
// did not take. The workers are started by the first call that wants them
// and then wait for the next call, so a relayout starts no threads. Calls
// from several threads at once are served side by side, and a band may make
// a call of its own.
#include "mapdata/bands.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace {

constexpr long long PixelsPerThread = 65536;  // the least work a thread is woken for
constexpr int MaxThreads = 16;
constexpr int BandsPerThread = 4;             // so that an early thread takes a late one's share
constexpr int MaxJobs = 8;                    // calls served at once; more run on their own thread

// One call: its bands, taken in turn by whoever is free.
struct Job {
    void (*work)(void* context, int firstRow, int rowCount);
    void* context;
    int rows, bands;
    int helpers;             // workers that may join
    int joined;              // workers that have joined (under the pool's lock)
    int inside;              // workers at work on it now (under the lock)
    std::atomic<int> next;   // the next band to take
};

struct Pool {
    std::mutex lock;
    std::condition_variable wake;   // a job was posted
    std::condition_variable left;   // a worker left a job
    Job* jobs[MaxJobs] = {};
    int jobCount = 0;
    int workers = 0;                // started
};

std::atomic<int> ThreadLimit{0};

// Made at the first call and never freed: the workers wait on it until the
// process ends.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

void TakeBands(Job* job) {
    for (;;) {
        const int k = job->next.fetch_add(1, std::memory_order_relaxed);
        if (k >= job->bands) return;
        const int first = int((long long)job->rows * k / job->bands);
        const int last = int((long long)job->rows * (k + 1) / job->bands);
        job->work(job->context, first, last - first);
    }
}

void Worker(Pool* pool) {
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        Job* job = nullptr;
        for (int i = 0; i < pool->jobCount && job == nullptr; ++i) {
            Job* j = pool->jobs[i];
            if (j->joined < j->helpers && j->next.load(std::memory_order_relaxed) < j->bands) job = j;
        }
        if (job == nullptr) {
            pool->wake.wait(hold);
            continue;
        }
        ++job->joined;
        ++job->inside;
        hold.unlock();
        TakeBands(job);
        hold.lock();
        if (--job->inside == 0) pool->left.notify_all();
    }
}

// The processors the process may run on (its affinity), or the machine's
// when that cannot be told.
int Processors() {
    uintptr_t mine = 0, all = 0;
    if (plat::GetProcessAffinityMask(plat::GetCurrentProcess(), &mine, &all) != 0 && mine != 0)
        return std::popcount(mine);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

// BandThreads - the threads one call of RunInBands may use, the calling one
// among them: the processors the process may run on, up to sixteen, or
// fewer as SetBandThreadLimit says.
int BandThreads() {
    const int cores = std::min(Processors(), MaxThreads);
    const int limit = ThreadLimit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, cores) : cores;
}

// RunInBands - work over rows split into bands on the worker threads.
//
// Given:
//    rows     rows 0..rows-1 to be worked
//    pixels   the work's size, for how many threads it is worth
//    work     called as work(context, firstRow, rowCount) once per band
//    meanwhile  null, or called as meanwhile(meanwhileContext) on the
//             calling thread before it takes any band: other work, which
//             the bands' may not depend on, done while the workers start
//
// Notes:
//    1. Up to sixteen threads share the work (SetBandThreadLimit), the
//       calling one among them, and only so many that each has at least
//       65536 pixels; with one, work is called once on the calling thread.
//       The rows are cut into four bands a thread, taken in turn. Returns
//       when every band is done.
//    2. The workers are started when first wanted and kept; when none can
//       be started the bands all run on the calling thread. work must give
//       the same result however the rows are split and whichever thread
//       runs a band, and may itself call RunInBands.
void RunInBands(int rows, long long pixels, void (*work)(void* context, int firstRow, int rowCount),
                void* context, void (*meanwhile)(void* context), void* meanwhileContext) {
    const int threads = int(std::min<long long>({(long long)BandThreads(), pixels / PixelsPerThread, (long long)rows}));
    if (threads <= 1) {
        if (meanwhile != nullptr) meanwhile(meanwhileContext);
        if (rows > 0) work(context, 0, rows);
        return;
    }
    Pool& pool = ThePool();
    Job job{work, context, rows, std::min(rows, threads * BandsPerThread), threads - 1, 0, 0, {0}};
    int posted = 0;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        while (pool.workers < threads - 1) {
            try {
                std::thread(Worker, &pool).detach();
            } catch (const std::system_error&) {
                break;  // no more threads to be had: those there are serve
            }
            ++pool.workers;
        }
        if (pool.jobCount < MaxJobs && pool.workers > 0) {
            pool.jobs[pool.jobCount++] = &job;
            posted = std::min(job.helpers, pool.workers);
        }
    }
    for (int k = 0; k < posted; ++k) pool.wake.notify_one();
    if (meanwhile != nullptr) meanwhile(meanwhileContext);
    TakeBands(&job);
    if (posted == 0) return;
    std::unique_lock<std::mutex> hold(pool.lock);
    Job** end = pool.jobs + pool.jobCount;
    std::remove(pool.jobs, end, &job);
    --pool.jobCount;
    pool.left.wait(hold, [&] { return job.inside == 0; });
}

// SetBandThreadLimit - the most threads one call of RunInBands uses.
//
// Given:
//    threads  1 or more: at most that many, the calling one among them
//             (1: every band on the calling thread); 0 as many as the
//             processors the process may run on, up to sixteen (the start)
void SetBandThreadLimit(int threads) { ThreadLimit.store(std::max(0, threads), std::memory_order_relaxed); }
