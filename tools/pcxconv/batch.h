// Working through many inputs: on several threads, each input with its own
// module instance, the outcomes printed in input order, and a progress line
// while the work is long.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>

#include "input_file.h"

namespace pcxconv {

// The progress line on standard error: drawn only on a terminal, once the
// work has taken a second, at most ten times a second.  Safe on any thread.
class Progress {
public:
    Progress(bool enabled, size_t inputs);
    void PageDone();
    void InputDone();
    // Before other text goes to standard error: takes the line away until
    // the next update.
    void Erase();

private:
    void Update();
    void EraseLocked();

    const bool enabled_;
    const size_t inputs_;
    std::atomic<size_t> pages_{0};
    std::atomic<size_t> inputsDone_{0};
    std::mutex mutex_;
    const std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool shown_ = false;
};

// True when standard error is a terminal.
bool ErrorsGoToTerminal();

// Runs `work` for inputs 0 to count - 1 on `jobs` threads and prints each
// outcome as soon as it and all before it are known, so the output is the
// same for every number of jobs.  True when no outcome failed.
bool RunInputs(size_t count, unsigned jobs, const std::function<Outcome(size_t)> &work, Progress &progress);

}  // namespace pcxconv
