/*
 * Runs submitted tasks on a fixed set of threads, taken in the order they were queued, and counts
 * reserved bytes against a budget. Reservations are not tied to tasks: the caller pairs Reserve
 * with Release itself, around Submit and Wait. One mutex guards the queue, the done flags, the
 * byte count and the stop flag.
 */
#include "pcxfilter/hostkit/work_pool.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace pcxhost {

WorkPool::WorkPool(unsigned threads, size_t budgetBytes) : budget_(budgetBytes) {
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { Work(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set under the mutex so that a worker about to sleep cannot miss the wake-up.
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
}

bool WorkPool::Reserve(size_t bytes, bool evenOver) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Reservations made with evenOver can push the total past the budget; ordinary ones are then
    // refused until enough is released.
    if (!evenOver && reserved_ + bytes > budget_)
        return false;
    reserved_ += bytes;
    return true;
}

void WorkPool::Release(size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    reserved_ -= bytes;
}

void WorkPool::Submit(Task *task) {
    if (workers_.empty()) {
        task->Run();
        std::lock_guard<std::mutex> guard(mutex_);
        task->done_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        task->done_ = false;
        queue_.push_back(task);
    }
    queued_.notify_one();
}

bool WorkPool::Done(Task *task) {
    std::lock_guard<std::mutex> guard(mutex_);
    return task->done_;
}

void WorkPool::Wait(Task *task) {
    std::unique_lock<std::mutex> guard(mutex_);
    finished_.wait(guard, [task] { return task->done_; });
}

void WorkPool::Work() {
    std::unique_lock<std::mutex> guard(mutex_);
    for (;;) {
        queued_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // Tasks still queued at the end are run: their writers wait for them.
        if (queue_.empty())
            return;
        Task *task = queue_.front();
        queue_.pop_front();
        // Unlocked so that other tasks can run meanwhile. Once done_ is set the owner may destroy
        // the task, so it is not touched again.
        guard.unlock();
        task->Run();
        guard.lock();
        task->done_ = true;
        // Several writers may wait, each for its own task.
        finished_.notify_all();
    }
}

unsigned WorkPool::AvailableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // May answer 0 when the number is unknown.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace pcxhost
