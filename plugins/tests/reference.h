// pcxconv's PNG pages of a file, the reference every plug-in's pixels are
// held to.
#pragma once

#include <string>
#include <vector>

#include "testkit/image_writer.h"

namespace pcxplugtest {

// Writes `bytes` as `name` into a fresh folder under the test's temporary
// folder, converts it with pcxconv and returns the paths of the PNG pages in
// order (empty when pcxconv wrote none).
std::vector<std::string> PcxconvPages(const std::string &name, const pcxtest::Bytes &bytes);

// Points gdk-pixbuf, the MIME database and Qt at the build folder's
// plug-ins, before anything loads them.
void SetDesktopEnvironment();

// A temporary folder of the test's own.
std::string ScratchFolder(const std::string &name);

}  // namespace pcxplugtest
