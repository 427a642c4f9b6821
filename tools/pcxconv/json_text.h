// JSON text for what pcxconv writes for scripts (info --json, --report).
#pragma once

#include <string>
#include <vector>

namespace pcxconv {

// `text` as a JSON string, quoted, with control characters escaped.
std::string JsonString(const std::string &text);
// The same, or null for empty text.
std::string JsonOrNull(const std::string &text);
// A JSON array of strings.
std::string JsonStrings(const std::vector<std::string> &texts);

}  // namespace pcxconv
