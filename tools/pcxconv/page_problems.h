// pcxconv says what went wrong with a page in the host kit's words
// (pcxfilter/hostkit/page_problems.h); here under the tool's own namespace,
// a limit's failure with the option that lifts it.
#pragma once

#include <string>

#include "file_kind.h"
#include "pcxfilter/hostkit/page_problems.h"

namespace pcxconv {

using pcxhost::EncodingWarning;
using pcxhost::LinesRefused;
using pcxhost::PagePrefix;
using pcxhost::PageProblem;
using pcxhost::PaletteWarning;
using pcxhost::ShortDataProblem;
using pcxhost::ShortPaletteWarning;
using pcxhost::StoredInput;
using pcxhost::StoredPageOf;
using pcxhost::UnreadableProblem;

// "stopped: " and the limit, and where to change it; or nothing.
inline std::string LimitProblem(const pcxhost::FileReport &report) {
    return report.limitStop ? pcxhost::LimitProblem(*report.limitStop) + " (see --limit)" : std::string();
}

// A mostly black page's warning, with the option that shows it the other way.
inline std::string MostlyBlackWarning(const pcxhost::PageReport &page) {
    const std::string warning = pcxhost::InkWarning(page);
    return warning.empty() ? warning : warning + "; --invert shows it the other way";
}

}  // namespace pcxconv
