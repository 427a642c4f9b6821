// Files no sound writer makes, for every plug-in: headers with impossible
// fields, DCX directories pointing anywhere, files cut short, the fuzzer's
// regression inputs and damaged copies of the samples.  A plug-in must
// answer each with an error or an image, perhaps partial; never a crash, a
// hang or a leak.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testkit/image_writer.h"

namespace pcxplugtest {

struct NamedFile {
    std::string name;
    pcxtest::Bytes bytes;
};

inline void PrintTo(const NamedFile &file, std::ostream *os) { *os << file.name; }

// A test name for a file, as GoogleTest takes them: its name with every
// character but letters and digits as '_'.
std::string TestNameOf(const testing::TestParamInfo<NamedFile> &info);

// The sample files (samples/), whole.

std::vector<NamedFile> SampleFiles();

std::vector<NamedFile> HostileFiles();

pcxtest::Bytes ReadBytes(const std::string &path);

}  // namespace pcxplugtest
