// The progress line on standard error: drawn only on a terminal, once the
// run has taken a second, at most five times a second, and taken away at
// the end, on an interrupt and before any other text goes to standard
// error.  The converting threads only count lines in memory; a thread of
// its own looks at the counts and draws, so a line costs no clock and no
// lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pcxfilter/hostkit/page_writer.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace pcxconv {

class Progress {
public:
    Progress(bool enabled, size_t inputs);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Starts the drawing thread; after the interrupt thread, so that it
    // inherits the blocked signals.
    void Start();
    // Stops drawing and takes the line away.
    void Stop();

    void PageDone();
    void InputDone();
    // Writes `text`, whole lines, to standard error, the line taken away
    // first.
    void WriteMessage(const std::string &text);

    // The lines of one input in progress: those of its pages so far and
    // those its headers announce.  Written by the thread that converts it.
    struct InputLines {
        std::string name;
        std::atomic<uint64_t> done{0};
        std::atomic<uint64_t> total{0};
    };
    // Null when the line is not drawn.
    InputLines *Begin(const std::string &name);
    void End(InputLines *lines);

private:
    void Draw();
    void EraseLocked();
    std::string Text() const;

    const bool enabled_;
    const size_t inputs_;
    std::atomic<size_t> pages_{0};
    std::atomic<size_t> inputsDone_{0};
    std::mutex mutex_;  // guards what follows and standard error
    std::condition_variable wake_;
    std::list<InputLines> inFlight_;
    std::thread drawer_;
    bool countsLines_ = false;  // inputs count lines (convert), not only pages
    bool stopping_ = false;
    bool shown_ = false;
    size_t columns_ = 80;
};

// The lines the stored headers announce, for pages whose header is whole.
uint64_t AnnouncedLines(const std::vector<pcxhost::StoredPage> &stored);

// Counts the lines of one input's pages for the progress line, from the
// announced total of its stored headers; does nothing when the line is not
// drawn.
class LineCounter {
public:
    LineCounter(Progress *progress, const std::string &name, uint64_t announcedLines);
    ~LineCounter();
    LineCounter(const LineCounter &) = delete;
    LineCounter &operator=(const LineCounter &) = delete;

    // A page of `height` lines begins: the writer that counts each line and
    // hands it on to `writer`.
    pcxhost::PageWriter *Counting(pcxhost::PageWriter *writer, uint32_t height);
    // A page has ended: its `height` lines are behind, written or not.
    void PageEnded(int32_t height);

private:
    class Writer;

    Progress *progress_;
    Progress::InputLines *lines_;
    uint64_t before_ = 0;  // the lines of the pages that have ended
    std::unique_ptr<Writer> writer_;
};

}  // namespace pcxconv
