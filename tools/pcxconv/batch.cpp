#include "batch.h"

#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pcxconv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

class OrderedPrinter {
public:
    OrderedPrinter(size_t count, Progress &progress) : outcomes_(count), progress_(progress) {}

    void Done(size_t index, Outcome outcome) {
        std::lock_guard<std::mutex> guard(mutex_);
        outcomes_[index] = std::move(outcome);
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
            std::fflush(stdout);
            progress_.Erase();
            std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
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
        return Outcome{true, {}, std::string("pcxconv: ") + error.what() + "\n"};
    }
}

}  // namespace

Progress::Progress(bool enabled, size_t inputs) : enabled_(enabled), inputs_(inputs), start_(Clock::now()) {}

void Progress::PageDone() {
    ++pages_;
    Update();
}

void Progress::InputDone() {
    ++inputsDone_;
    Update();
}

void Progress::Erase() {
    std::lock_guard<std::mutex> guard(mutex_);
    EraseLocked();
}

void Progress::Update() {
    if (!enabled_)
        return;
    std::unique_lock<std::mutex> guard(mutex_, std::try_to_lock);
    const Clock::time_point now = Clock::now();
    if (!guard.owns_lock() || now - start_ < kQuietStart || now - lastDraw_ < kRedrawEvery)
        return;
    lastDraw_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rpcxconv: %zu of %zu inputs, %zu pages\033[K", inputsDone_.load(), inputs_,
                 pages_.load());
    std::fflush(stderr);
}

void Progress::EraseLocked() {
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

bool ErrorsGoToTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

bool RunInputs(size_t count, unsigned jobs, const std::function<Outcome(size_t)> &work, Progress &progress) {
    OrderedPrinter printer(count, progress);
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t index = next++; index < count; index = next++) {
            Outcome outcome = Guarded(work, index);
            progress.InputDone();
            printer.Done(index, std::move(outcome));
        }
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < std::min<size_t>(jobs, count); ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread &thread : threads)
        thread.join();
    progress.Erase();
    return !printer.anyFailed();
}

}  // namespace pcxconv
