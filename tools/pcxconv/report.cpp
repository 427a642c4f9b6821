/*
 * Turns the record of one finished input into a line of JSON and appends it to a file that several
 * threads may share. The line is built in full before the mutex is taken, so the lock covers
 * little more than the write itself. A failed write does not stop the run: the first error number
 * is kept until Close turns it into a message.
 */
#include "report.h"

#include <cerrno>
#include <cstring>

#include "json_text.h"

namespace pcxconv {

namespace {

constexpr int kSchema = 1;

// Skipped leaves the switch to share the last return, so a value outside the enumeration also gets
// a name.
const char *StatusName(InputStatus status) {
    switch (status) {
    case InputStatus::Converted:
        return "converted";
    case InputStatus::Truncated:
        return "truncated";
    case InputStatus::Failed:
        return "failed";
    case InputStatus::Suspect:
        return "suspect";
    case InputStatus::Skipped:
        break;
    }
    return "skipped";
}

std::string PageJson(const PageRecord &page) {
    return "{\"page\": " + std::to_string(page.number) + ", \"width\": " + std::to_string(page.width) +
           ", \"height\": " + std::to_string(page.height) + ", \"kind\": " + JsonString(page.kind) +
           ", \"status\": \"" + StatusName(page.status) + "\", \"lines\": " + std::to_string(page.lines) +
           ", \"output\": " + JsonOrNull(page.output) + ", \"problem\": " + JsonOrNull(page.problem) + "}";
}

// Whether the file's last byte is a newline, or it is empty.
bool EndsWithWholeLine(std::FILE *file) {
    // An empty file has no byte before its end, so this seek fails and a new report does not start
    // with a blank line.
    if (std::fseek(file, -1, SEEK_END) != 0)
        return true;
    const int last = std::fgetc(file);
    // On a stream open for update, a read must be followed by a seek before the next write.
    std::fseek(file, 0, SEEK_END);
    return last == '\n' || last == EOF;
}

}  // namespace

std::string ReportLine(const InputRecord &record) {
    std::string pages;
    for (const PageRecord &page : record.pages)
        pages += (pages.empty() ? "" : ", ") + PageJson(page);
    return "{\"schema\": " + std::to_string(kSchema) + ", \"input\": " + JsonString(record.input) +
           ", \"kind\": " + (record.kind ? JsonString(TypeName(*record.kind)) : "null") + ", \"status\": \"" +
           StatusName(record.status) + "\", \"pages\": [" + pages + "], \"outputs\": " +
           JsonStrings(record.outputs) + ", \"warnings\": " + JsonStrings(record.warnings) +
           ", \"reason\": " + JsonOrNull(record.reason) + "}\n";
}

std::unique_ptr<Report> Report::Open(const std::string &path, std::string *error) {
    // Append mode sends each write to the end wherever the read position is; the plus lets the
    // last byte be read back.
    std::FILE *file = std::fopen(path.c_str(), "a+b");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return nullptr;
    }
    // Unbuffered: each line goes out in one write, which an interrupt does
    // not split.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (!EndsWithWholeLine(file))
        std::fputc('\n', file);
    return std::unique_ptr<Report>(new Report(file));
}

Report::~Report() {
    std::string ignored;
    Close(&ignored);
}

void Report::Write(const InputRecord &record) {
    const std::string line = ReportLine(record);
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_ != nullptr && std::fwrite(line.data(), 1, line.size(), file_) != line.size() && writeErrno_ == 0)
        writeErrno_ = errno;
}

bool Report::Close(std::string *error) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_ == nullptr)
        return true;
    // An error from closing counts only when no write failed earlier, so the message names the
    // first cause.
    if (std::fclose(file_) != 0 && writeErrno_ == 0)
        writeErrno_ = errno;
    // With the pointer null, a later Write does nothing and the destructor's Close does not close
    // the file twice.
    file_ = nullptr;
    if (writeErrno_ != 0)
        *error = std::strerror(writeErrno_);
    return writeErrno_ == 0;
}

}  // namespace pcxconv
