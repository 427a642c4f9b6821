/*
 * Starts programs with posix_spawn and turns how they ended, with what they printed, into a
 * ToolRun. Start sets up the child: standard input from /dev/null, output into files of fixed
 * names in the working folder, or standard error on a pseudo-terminal. The caller then reaps the
 * process before reading the files, so that they are complete. As the names are fixed, two runs at
 * one time in one folder would overwrite each other's output. A process that could not be started
 * has pid -1 and gives a ToolRun with status -1 and signal 0.
 */
#include "tests/tool/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

extern char **environ;

namespace pcxtest {

namespace {

// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string OutPath(const std::string &folder) { return folder + "/.stdout"; }
std::string ErrPath(const std::string &folder) { return folder + "/.stderr"; }

// `words` is a copy because posix_spawn takes writable argument pointers; argv points into it, so
// it must not change before the spawn.
StartedTool Start(std::vector<std::string> words, const std::string &workingFolder, int errorDescriptor = -1) {
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order added, so later relative paths start from
    // workingFolder. It has to be absolute, or the output paths built from it would resolve
    // differently in the child and here.
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, OutPath(workingFolder).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The duplicate does not inherit close-on-exec, so the child keeps it as standard error while
    // the original closes at the exec.
    if (errorDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorDescriptor, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, ErrPath(workingFolder).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // As a person's shell starts it: interrupts and a closed pipe take their
    // default course, whatever this test program inherited (a CI run under
    // nohup, in the background of a script or from Python ignores SIGINT,
    // SIGHUP or SIGPIPE), and none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupts, none;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&interrupts, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &interrupts);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the spawn ignores both signal sets above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    StartedTool tool;
    tool.workingFolder = workingFolder;
    // posix_spawn does not search PATH, so the first word must be a path.
    if (posix_spawn(&tool.pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        tool.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return tool;
}

// A pseudo-terminal whose other side passes bytes as written (no newline
// translation), 80 columns wide.
struct Terminal {
    int master = -1, slave = -1;

    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        // Held open here for the whole run, so the child's end does not hang up the master before
        // its last output is read.
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        termios settings{};
        if (slave >= 0 && tcgetattr(slave, &settings) == 0) {
            // Otherwise "\n" would arrive as "\r\n", and the progress test takes each "\r" for the
            // start of a redrawn line.
            cfmakeraw(&settings);
            tcsetattr(slave, TCSANOW, &settings);
        }
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ioctl(slave, TIOCSWINSZ, &size);
    }
    ~Terminal() {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }

    // Whatever the terminal has been sent, waiting up to `milliseconds`.
    std::string Take(int milliseconds) const {
        std::string taken;
        pollfd ready{master, POLLIN, 0};
        char buffer[4096];
        // Only the first poll waits; once bytes have come, the rest is drained without waiting.
        while (poll(&ready, 1, milliseconds) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            taken.append(buffer, static_cast<size_t>(got));
            milliseconds = 0;
        }
        return taken;
    }
};

}  // namespace

ToolRun RunOnTerminal(const std::vector<std::string> &words, const std::string &workingFolder,
                      const std::string &interruptOn, int seconds) {
    const Terminal terminal;
    ToolRun run;
    if (terminal.slave < 0)
        return run;
    const StartedTool tool = Start(words, workingFolder, terminal.slave);
    if (tool.pid <= 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string shown;
    bool interrupted = false;
    int status = 0;
    // The 50 ms wait in Take paces this loop. Reading while the child runs also keeps it from
    // blocking on a full terminal buffer.
    while (waitpid(tool.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(tool.pid, SIGKILL);
            waitpid(tool.pid, &status, 0);
            break;
        }
        shown += terminal.Take(50);
        // All the text so far is searched, so a match split between two reads is found.
        if (!interruptOn.empty() && !interrupted && shown.find(interruptOn) != std::string::npos) {
            kill(tool.pid, SIGINT);
            interrupted = true;
        }
    }
    // Fetches what the child wrote between the last Take and its end.
    shown += terminal.Take(0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = Slurp(OutPath(workingFolder));
    run.err = shown;
    return run;
}

StartedTool StartPcxconv(const std::vector<std::string> &arguments, const std::string &workingFolder) {
    std::vector<std::string> words = {PCXCONV_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Start(words, workingFolder);
}

ToolRun WaitFor(const StartedTool &tool) {
    ToolRun run;
    if (tool.pid > 0) {
        int status = 0;
        waitpid(tool.pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    run.out = Slurp(OutPath(tool.workingFolder));
    run.err = Slurp(ErrPath(tool.workingFolder));
    return run;
}

ToolRun RunPcxconv(const std::vector<std::string> &arguments, const std::string &workingFolder) {
    return WaitFor(StartPcxconv(arguments, workingFolder));
}

ToolRun RunShell(const std::string &command, const std::string &workingFolder) {
    // PCXCONV is set as a variable of this shell, so the command writes $PCXCONV; the status is
    // that of the shell.
    return WaitFor(Start({"/bin/sh", "-c", "PCXCONV='" PCXCONV_PATH "'; " + command}, workingFolder));
}

}  // namespace pcxtest
