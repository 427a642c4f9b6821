// Instances share nothing: many threads, one instance each, decoding
// different and identical files at once see what a serial decode sees, and
// two instances driven call by call in turn see what each sees alone.  The
// CI stage 60-tsan runs this program under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "testkit/protocol_checker.h"
#include "testkit/memory_file.h"
#include "pcxfilter/hostkit/session.h"
#include "testkit/module_loader.h"
#include "tests/robustness/representative_files.h"
#include "tests/robustness/robust_host.h"

namespace {

using pcxrobust::Representative;
using pcxrobust::Trace;

constexpr int kThreads = 12;
constexpr int kRounds = 25;

void ExpectSameDecode(const Trace &want, const Trace &got) {
    EXPECT_EQ(got.faults, std::vector<std::string>{});
    ASSERT_EQ(got.sections.size(), want.sections.size());
    for (size_t s = 0; s < want.sections.size(); ++s) {
        EXPECT_EQ(got.sections[s].start, want.sections[s].start) << "section " << s;
        EXPECT_EQ(got.sections[s].lines, want.sections[s].lines) << "section " << s;
        EXPECT_EQ(got.sections[s].breaks, want.sections[s].breaks) << "section " << s;
    }
}

TEST(Concurrency, ThreadsDecodeAsASerialRunDoes) {
    const std::vector<Representative> files = pcxrobust::RepresentativeFiles();
    std::vector<Trace> serial;
    for (const Representative &file : files)
        serial.push_back(pcxrobust::DecodeFile(file.bytes, file.fileId));

    // Thread t starts at file t, so at any moment several threads decode the
    // same file and the others different ones.
    std::vector<std::vector<Trace>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < files.size() * kRounds; ++i) {
                const Representative &file = files[(t + i) % files.size()];
                results[t].push_back(pcxrobust::DecodeFile(file.bytes, file.fileId, {uint32_t(t % 3) * 5, t % 2 == 1}));
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < results[t].size(); ++i) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", decode " + std::to_string(i));
            ExpectSameDecode(serial[(t + i) % files.size()], results[t][i]);
        }
}

// One host's reading of one file: a section, then one line step per
// VwStreamRead, on to the next section after BreakSection.
class SteppedReader {
public:
    explicit SteppedReader(const Representative &file)
        : memory_(file.bytes), session_(pcxtest::Routines(), memory_.hostFile(), &checker_) {
        recorder_.breakAnswer = [](uint32_t) { return 1u; };
        session_.Open(file.fileId);
    }

    bool done() const { return done_; }
    const std::vector<pcxtest::Event> &events() const { return recorder_.events; }
    const std::vector<std::string> &faults() const { return checker_.faults(); }

    void Step() {
        if (needSection_) {
            checker_.Enter(pcxrobust::Call::Section);
            session_.Section();
            needSection_ = false;
        } else {
            checker_.Enter(pcxrobust::Call::Read);
            session_.Read();
            const uint32_t code = recorder_.events.back().a;
            needSection_ = code == BreakSection;
            done_ = code == BreakEnd;
        }
        checker_.Leave();
    }

private:
    pcxtest::EventRecorder recorder_;
    pcxrobust::ProtocolChecker checker_{&recorder_};
    pcxtest::MemoryFile memory_;
    pcxhost::Session session_;
    bool needSection_ = true;
    bool done_ = false;
};

std::vector<pcxtest::Event> AloneEvents(const Representative &file) {
    SteppedReader reader(file);
    while (!reader.done())
        reader.Step();
    return reader.events();
}

TEST(Concurrency, InterleavedInstancesSeeWhatEachSeesAlone) {
    const std::vector<Representative> files = pcxrobust::RepresentativeFiles();
    for (size_t a = 0; a < files.size(); ++a)
        for (size_t b = a; b < files.size(); ++b) {
            SCOPED_TRACE(files[a].name + " with " + files[b].name);
            SteppedReader first(files[a]);
            SteppedReader second(files[b]);
            while (!first.done() || !second.done()) {
                if (!first.done())
                    first.Step();
                if (!second.done())
                    second.Step();
            }
            EXPECT_EQ(first.faults(), std::vector<std::string>{});
            EXPECT_EQ(second.faults(), std::vector<std::string>{});
            EXPECT_EQ(first.events(), AloneEvents(files[a]));
            EXPECT_EQ(second.events(), AloneEvents(files[b]));
        }
}

}  // namespace
