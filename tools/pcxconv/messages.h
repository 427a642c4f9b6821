// What pcxconv says on standard error, worded one way: every line begins
// with the program's name, and a usage error points to --help.
#pragma once

#include <string>

namespace pcxconv {

inline constexpr int kExitDone = 0;
inline constexpr int kExitSomeFailed = 1;  // some input failed, or the run could not start
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSuspect = 3;  // --strict: no input failed, but some page is suspect

// What begins every line of pcxconv's on standard error, the progress line too.
inline constexpr char kMessagePrefix[] = "pcxconv: ";

// "pcxconv: TEXT" and its newline.
std::string MessageLine(const std::string &text);
void PrintMessage(const std::string &text);

// Prints `message` as a usage error; its exit status.
int UsageError(const std::string &message);

}  // namespace pcxconv
