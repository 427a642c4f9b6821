// An output file that appears only when it is complete: the bytes go to a
// temporary file of its own in the folder where the output belongs, which
// is renamed into place once written whole and removed otherwise.  An
// interrupted run (SIGINT, SIGTERM, SIGHUP; Ctrl-C or closing the console on
// Windows) removes the temporaries then open before it ends, so an
// interrupt leaves every output either complete or absent.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pcxconv {

// Before any other thread starts: interrupts from here on remove the
// temporaries of the open outputs, then end the process as the signal would
// (status 130 for SIGINT, 143 for SIGTERM in a shell).
void RemoveTemporariesOnInterrupt();

// What an interrupt does once the temporaries are gone, before the process
// ends (the progress line taken away); empty for nothing.  Once this
// returns, an earlier hook is not running and never runs again.
void SetInterruptHook(std::function<void()> hook);

class OutputFile {
public:
    // Opens the file that becomes `path` once committed.  A name that is,
    // or links to, something other than a plain file (a device, a pipe) is
    // written directly, as there is nothing to put in its place.  Null,
    // with the system's message in *error, when it cannot be created.
    static std::unique_ptr<OutputFile> Create(const std::filesystem::path &path, std::string *error);

    // Removes the temporary unless committed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() const { return stream_; }

    // Closes the file and puts it in place; false, with the system's
    // message, when closing or renaming fails (the temporary is gone then).
    bool Commit(std::string *error);
    // Closes the file and removes the temporary.
    void Discard();

private:
    OutputFile(std::FILE *stream, std::filesystem::path temporary, std::filesystem::path final, int slot);
    bool CloseStream();

    std::FILE *stream_;
    std::filesystem::path temporary_;  // empty when written directly
    std::filesystem::path final_;
    int slot_;                         // in the list of temporaries; -1 for none
};

}  // namespace pcxconv
