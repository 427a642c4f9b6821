#include "tests/tool/run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char **environ;

namespace pcxtest {

namespace {

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string OutPath(const std::string &folder) { return folder + "/.stdout"; }
std::string ErrPath(const std::string &folder) { return folder + "/.stderr"; }

StartedTool Start(std::vector<std::string> words, const std::string &workingFolder) {
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, OutPath(workingFolder).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, ErrPath(workingFolder).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    StartedTool tool;
    tool.workingFolder = workingFolder;
    if (posix_spawn(&tool.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        tool.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return tool;
}

}  // namespace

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
    return WaitFor(Start({"/bin/sh", "-c", "PCXCONV='" PCXCONV_PATH "'; " + command}, workingFolder));
}

}  // namespace pcxtest
