// --report FILE: one line of JSON for each input as it finishes, so that a
// batch that was stopped tells what it did.  The lines follow schema 1 of
// docs/report-jsonl.md; each is written whole with one write and flushed,
// whatever the number of jobs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_kind.h"

namespace pcxconv {

enum class InputStatus { Converted, Truncated, Failed, Skipped, Suspect };

struct PageRecord {
    int number = 0;  // from 1
    int32_t width = 0, height = 0;
    std::string kind;       // bilevel, grey, palette, rgb
    InputStatus status = InputStatus::Converted;
    uint32_t lines = 0;     // delivered whole
    std::string output;     // the file written, "-" for standard output; empty for none
    std::string problem;    // as the failure line says it
};

// What became of one input.
struct InputRecord {
    std::string input;
    std::optional<FileKind> kind;  // nothing when it could not be opened
    InputStatus status = InputStatus::Converted;
    std::vector<PageRecord> pages;      // those selected and read
    std::vector<std::string> outputs;   // every file written, or for a skipped input found
    std::vector<std::string> warnings;
    std::string reason;                 // of a failure or a truncation
};

// The record as one line of JSON, with its newline.
std::string ReportLine(const InputRecord &record);

class Report {
public:
    // Opens `path` for appending; a last line cut short (a run killed
    // mid-write) is ended first.  Null, with the system's message, when it
    // cannot be opened.
    static std::unique_ptr<Report> Open(const std::string &path, std::string *error);
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Safe on any thread.
    void Write(const InputRecord &record);
    // Closes the file: false, with the system's message, when a line could
    // not be written.
    bool Close(std::string *error);

private:
    explicit Report(std::FILE *file) : file_(file) {}

    std::mutex mutex_;
    std::FILE *file_;
    int writeErrno_ = 0;  // of the first line that could not be written
};

}  // namespace pcxconv
