/*
 * Spreads the inputs of a batch over worker threads and prints their outcomes in input order.
 * RunInputs hands out indexes through one atomic counter, and each worker gives its outcome to a
 * shared OrderedPrinter, which holds it until all earlier ones are printed. The failure flag is
 * read without the lock, so only after the threads have joined.
 */
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "messages.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pcxconv {

namespace {

class OrderedPrinter {
public:
    OrderedPrinter(size_t count, Progress &progress) : outcomes_(count), progress_(progress) {}

    void Done(size_t index, Outcome outcome) {
        std::lock_guard<std::mutex> guard(mutex_);
        outcomes_[index] = std::move(outcome);
        // If 1 and 2 finish before 0, they wait in their slots; when 0 arrives, the loop prints
        // all three and empties the slots to free their text.
        while (printed_ < outcomes_.size() && outcomes_[printed_]) {
            Print(*outcomes_[printed_]);
            outcomes_[printed_].reset();
            ++printed_;
        }
    }

    bool anyFailed() const { return anyFailed_; }

private:
    void Print(const Outcome &outcome) {
        anyFailed_ = anyFailed_ || outcome.failed;
        std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
        if (!outcome.err.empty()) {
            // Without the flush, buffered output could appear after a message that belongs behind
            // it.
            std::fflush(stdout);
            progress_.WriteMessage(outcome.err);
        }
    }

    std::mutex mutex_;
    std::vector<std::optional<Outcome>> outcomes_;
    size_t printed_ = 0;
    bool anyFailed_ = false;
    Progress &progress_;
};

// An input whose work throws (out of memory, say) fails alone.
Outcome Guarded(const std::function<Outcome(size_t)> &work, size_t index) {
    try {
        return work(index);
    } catch (const std::exception &error) {
        return Outcome{true, {}, MessageLine(error.what())};
    }
}

}  // namespace

bool ErrorsGoToTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

bool RunInputs(size_t count, unsigned jobs, const std::function<Outcome(size_t)> &work, Progress &progress) {
    OrderedPrinter printer(count, progress);
    progress.Start();
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t index = next++; index < count; index = next++) {
            Outcome outcome = Guarded(work, index);
            progress.InputDone();
            printer.Done(index, std::move(outcome));
        }
    };
    std::vector<std::thread> threads;
    // The calling thread works too, so 4 jobs start 3 threads, or 1 for 2 inputs.
    for (size_t t = 1; t < std::min<size_t>(jobs, count); ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread &thread : threads)
        thread.join();
    progress.Stop();
    return !printer.anyFailed();
}

}  // namespace pcxconv
