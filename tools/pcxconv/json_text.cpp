/*
 * Builds JSON text directly as strings, with JsonString doing the quoting for the other two
 * functions.
 */
#include "json_text.h"

#include <cstdio>

namespace pcxconv {

std::string JsonString(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
        // character without this cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string JsonOrNull(const std::string &text) { return text.empty() ? "null" : JsonString(text); }

std::string JsonStrings(const std::vector<std::string> &texts) {
    std::string array;
    for (const std::string &text : texts)
        array += (array.empty() ? "" : ", ") + JsonString(text);
    return "[" + array + "]";
}

}  // namespace pcxconv
