/*
 * Shows a status line on stderr from a thread of its own while other threads convert. Start
 * launches that thread, which rebuilds the text at intervals from atomic counters and the list of
 * inputs in flight; Stop ends it and erases the line. One mutex guards the list, the stopping flag
 * and what is on screen, so messages and redraws do not mix. A LineCounter enters an input in the
 * list, wraps its page writers to count lines as they pass, and takes the input out again when
 * destroyed.
 */
#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "messages.h"
#include "output_file.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace pcxconv {

namespace {

// A run that ends within this time draws nothing.
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// The terminal's width; a line as wide would wrap, and \r could not take
// it away.
size_t TerminalColumns() {
#if !defined(_WIN32)
    struct winsize size {};
    if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

// Integer division rounds down: 1200 of 6600 gives 18. The cap holds the figure at 100 if `done`
// is read ahead of `total`.
std::string LinesText(uint64_t done, uint64_t total) {
    const uint64_t percent = total == 0 ? 0 : std::min<uint64_t>(done * 100 / total, 100);
    return std::to_string(done) + " of " + std::to_string(total) + " lines, " + std::to_string(percent) + "%";
}

}  // namespace

Progress::Progress(bool enabled, size_t inputs) : enabled_(enabled), inputs_(inputs) {}

Progress::~Progress() { Stop(); }

void Progress::Start() {
    if (!enabled_ || drawer_.joinable())
        return;
    // Measured once, before the thread that reads it exists; a later change of the terminal's size
    // is not followed.
    columns_ = TerminalColumns();
    // Runs on the interrupt's thread. Setting stopping_ under the mutex keeps the drawer from
    // putting the line back after it is erased.
    SetInterruptHook([this] {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        EraseLocked();
    });
    drawer_ = std::thread([this] { Draw(); });
}

void Progress::Stop() {
    if (!drawer_.joinable())
        return;
    // Must come first and without mutex_ held. SetInterruptHook waits for a running hook, and that
    // hook waits for mutex_, so holding it here could deadlock. Afterwards nothing calls into this
    // object from an interrupt.
    SetInterruptHook(nullptr);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined with the mutex released, because the drawer has to take it again to leave its wait.
    drawer_.join();
    std::lock_guard<std::mutex> guard(mutex_);
    EraseLocked();
}

void Progress::PageDone() { ++pages_; }

void Progress::InputDone() { ++inputsDone_; }

// The line is erased first so the text starts in column one, and the drawer puts it back on its
// next round. Text without a final newline would be overwritten then.
void Progress::WriteMessage(const std::string &text) {
    std::lock_guard<std::mutex> guard(mutex_);
    EraseLocked();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Null when progress is off, which End and LineCounter accept. The entry stays at its address
// until End, so the caller may update its counters without the mutex.
Progress::InputLines *Progress::Begin(const std::string &name) {
    if (!enabled_)
        return nullptr;
    std::lock_guard<std::mutex> guard(mutex_);
    countsLines_ = true;
    InputLines &lines = inFlight_.emplace_back();
    lines.name = std::filesystem::path(name).filename().string();
    return &lines;
}

void Progress::End(InputLines *lines) {
    if (lines == nullptr)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    // Matched by address, as two inputs in different folders may have the same file name.
    inFlight_.remove_if([lines](const InputLines &each) { return &each == lines; });
}

void Progress::Draw() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto stopping = [this] { return stopping_; };
    // The wait releases the mutex while it sleeps, so messages and new inputs are not held up.
    if (wake_.wait_for(lock, kQuietStart, stopping))
        return;
    do {
        std::string text = Text();
        text.resize(std::min(text.size(), columns_ - 1));
        // `continue` goes to the loop's condition, so an empty text still waits for the next round
        // instead of spinning.
        if (text.empty()) {
            EraseLocked();
            continue;
        }
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        shown_ = true;
    } while (!wake_.wait_for(lock, kRedrawEvery, stopping));
}

// "1 of 3 inputs; fax.dcx: 1200 of 6600 lines, 18%": with several inputs
// in flight (-j) their lines together, and the name left out when the line
// is too wide.  info counts pages, not lines.  Empty while there is nothing
// to tell.  With the mutex held.
std::string Progress::Text() const {
    std::string inputs =
        inputs_ > 1 ? std::to_string(inputsDone_.load()) + " of " + std::to_string(inputs_) + " inputs" : std::string();
    // The counters move while they are summed, so the sums are only approximate, which is enough
    // for display.
    uint64_t done = 0, total = 0;
    for (const InputLines &lines : inFlight_) {
        done += lines.done.load(std::memory_order_relaxed);
        total += lines.total.load(std::memory_order_relaxed);
    }
    std::string work, named;
    if (total > 0) {
        work = LinesText(done, total);
        named = inFlight_.size() > 1    ? std::to_string(inFlight_.size()) + " in progress: " + work
                : inputs_ > 1           ? inFlight_.front().name + ": " + work
                                        : work;
    } else if (!countsLines_ && pages_ > 0) {
        work = named = std::to_string(pages_.load()) + " pages";
    }
    if (inputs.empty() && work.empty())
        return {};
    const auto joined = [&](const std::string &part) {
        return kMessagePrefix + inputs + (inputs.empty() || part.empty() ? "" : "; ") + part;
    };
    // A text of exactly columns_ characters already counts as too wide. If the shorter form is too
    // wide as well, Draw cuts it.
    const std::string text = joined(named);
    return text.size() < columns_ ? text : joined(work);
}

// The caller holds the mutex. Without a line on screen nothing is written, so stderr gets no stray
// escape codes.
void Progress::EraseLocked() {
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

uint64_t AnnouncedLines(const std::vector<pcxhost::StoredPage> &stored) {
    uint64_t lines = 0;
    // Both ends are inclusive: yMin 0 and yMax 1099 make 1100 lines. A page without a header or
    // with its ends reversed adds none.
    for (const pcxhost::StoredPage &page : stored)
        if (page.pcx && page.pcx->yMax >= page.pcx->yMin)
            lines += static_cast<uint64_t>(page.pcx->yMax - page.pcx->yMin) + 1;
    return lines;
}

// Counts into the input's lines, then hands each line on.
class LineCounter::Writer : public pcxhost::PageWriter {
public:
    Writer(Progress::InputLines &lines, uint64_t before, pcxhost::PageWriter *next)
        : lines_(lines), before_(before), next_(next) {}

    bool Begin(const pcxhost::PageFormat &format) override { return Passed(next_->Begin(format)); }
    bool WriteLine(const uint8_t *line) override {
        // Stores an absolute figure, the lines of earlier pages plus this page's, so PageEnded can
        // later correct it.
        lines_.done.store(before_ + ++count_, std::memory_order_relaxed);
        return Passed(next_->WriteLine(line));
    }
    bool Finish() override { return Passed(next_->Finish()); }

private:
    // Passes the next writer's error on to Fail, since the caller deals only with this wrapper.
    bool Passed(bool ok) { return ok || Fail(next_->error()); }

    Progress::InputLines &lines_;
    const uint64_t before_;
    pcxhost::PageWriter *const next_;
    uint64_t count_ = 0;
};

// `progress` may be null; otherwise it must outlive this object, whose destructor calls End on it.
LineCounter::LineCounter(Progress *progress, const std::string &name, uint64_t announcedLines)
    : progress_(progress), lines_(progress == nullptr ? nullptr : progress->Begin(name)) {
    if (lines_ != nullptr)
        lines_->total.store(announcedLines, std::memory_order_relaxed);
}

LineCounter::~LineCounter() {
    if (progress_ != nullptr)
        progress_->End(lines_);
}

// The wrapper belongs to this object and lasts until the next call replaces it. When nothing is
// counted the caller gets its own writer back.
pcxhost::PageWriter *LineCounter::Counting(pcxhost::PageWriter *writer, uint32_t height) {
    if (lines_ == nullptr || writer == nullptr)
        return writer;
    // A page the stored headers did not tell of (a Snapshot's, one cut short).
    if (lines_->total.load(std::memory_order_relaxed) < before_ + height)
        lines_->total.store(before_ + height, std::memory_order_relaxed);
    writer_ = std::make_unique<Writer>(*lines_, before_, writer);
    return writer_.get();
}

void LineCounter::PageEnded(int32_t height) {
    if (lines_ == nullptr)
        return;
    before_ += static_cast<uint64_t>(std::max<int32_t>(height, 0));
    lines_->done.store(before_, std::memory_order_relaxed);
    if (lines_->total.load(std::memory_order_relaxed) < before_)
        lines_->total.store(before_, std::memory_order_relaxed);
}

}  // namespace pcxconv
