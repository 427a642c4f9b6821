// Running pcxconv as a person would, with its output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pcxtest {

struct ToolRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out, err;
};

// Runs pcxconv with `arguments` in the folder `workingFolder`.
ToolRun RunPcxconv(const std::vector<std::string> &arguments, const std::string &workingFolder);

// Runs the shell command `command` in `workingFolder`, with $PCXCONV naming
// the program, for what needs redirections or limits.
ToolRun RunShell(const std::string &command, const std::string &workingFolder);

// Runs `words` (a program and its arguments) with standard error on a
// pseudo-terminal of 80 columns, whose output, byte for byte, becomes
// `err`; standard output goes to a file as for RunPcxconv.  With
// `interruptOn`, SIGINT is sent once the terminal has shown that text.  A
// run that has not ended after `seconds` is killed (status -1, signal
// SIGKILL).
ToolRun RunOnTerminal(const std::vector<std::string> &words, const std::string &workingFolder,
                      const std::string &interruptOn = "", int seconds = 120);

// pcxconv started and not waited for, for a signal to reach it mid-run.
struct StartedTool {
    pid_t pid = -1;
    std::string workingFolder;
};
StartedTool StartPcxconv(const std::vector<std::string> &arguments, const std::string &workingFolder);
ToolRun WaitFor(const StartedTool &tool);

}  // namespace pcxtest
