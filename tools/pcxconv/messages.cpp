/*
 * Builds prefixed message lines and writes them to standard error; UsageError joins its two lines
 * into a single write.
 */
#include "messages.h"

#include <cstdio>

namespace pcxconv {

std::string MessageLine(const std::string &text) { return kMessagePrefix + text + "\n"; }

void PrintMessage(const std::string &text) { std::fputs(MessageLine(text).c_str(), stderr); }

int UsageError(const std::string &message) {
    std::fputs((MessageLine(message) + "Try 'pcxconv --help'.\n").c_str(), stderr);
    return kExitUsage;
}

}  // namespace pcxconv
