// Threads that run the compression of many writers at once: one pool for a
// whole run, so that several inputs converted side by side share the
// processors instead of each starting a thread per processor.  The memory
// that tasks in flight hold is bounded in bytes across the pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pcxhost {

class WorkPool {
public:
    class Task {
    public:
        virtual ~Task() = default;
        // On one of the pool's threads; must not throw.
        virtual void Run() = 0;

    private:
        friend class WorkPool;
        bool done_ = false;  // under the pool's mutex
    };

    // `threads` workers; with none, each task runs on the thread that
    // submits it, there and then.  `budgetBytes` bounds what Reserve admits.
    WorkPool(unsigned threads, size_t budgetBytes);
    ~WorkPool();
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
    size_t budget() const { return budget_; }

    // Takes `bytes` of the budget when they fit, or always when `evenOver`
    // (a writer with nothing in flight must be able to go on, or writers
    // holding finished work while they wait would wait for each other).
    bool Reserve(size_t bytes, bool evenOver);
    void Release(size_t bytes);

    // The task stays the caller's; it must outlive Wait.
    void Submit(Task *task);
    bool Done(Task *task);
    void Wait(Task *task);

    // The processors this process may run on (its affinity, where the
    // system has one), at least 1.
    static unsigned AvailableProcessors();

private:
    void Work();

    const size_t budget_;
    std::mutex mutex_;
    std::condition_variable queued_, finished_;
    std::deque<Task *> queue_;
    size_t reserved_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace pcxhost
