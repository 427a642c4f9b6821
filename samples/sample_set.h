// The sample files of samples/: small PCX, DCX and Ami Pro Snapshot images
// made with the project's own writer, one for each layout a person is likely
// to meet, with the pixels each page shows.  make-samples writes them; the
// tests check the committed files against this list and convert them.
#pragma once

#include <string>
#include <vector>

#include "testkit/image_writer.h"

namespace pcxsamples {

struct ExpectedPage {
    int width = 0, height = 0;
    std::string kind;           // "bilevel", "grey", "palette" or "rgb"
    int bitsPerPixel = 0;       // as the section announces it
    std::vector<uint8_t> rgb;   // red, green, blue per pixel, top row first
};

struct Sample {
    std::string fileName;
    std::string description;
    pcxtest::Bytes bytes;
    std::vector<ExpectedPage> pages;
};

std::vector<Sample> SampleSet();

}  // namespace pcxsamples
