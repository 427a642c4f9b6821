// Small files that between them reach every palette source, the plane
// conversions, a DCX of three pages and an Ami Pro Snapshot: the inputs of
// the fault sweeps and the concurrency tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "testkit/image_writer.h"

namespace pcxrobust {

struct Representative {
    std::string name;  // usable as a test name
    pcxtest::Bytes bytes;
    uint16_t fileId;
    size_t sections;
};

std::vector<Representative> RepresentativeFiles();

inline void PrintTo(const Representative &file, std::ostream *os) { *os << file.name; }

}  // namespace pcxrobust
