// One open document: its input, the module, what is known of each page and
// the stream of the page being read.  The C interface (pages.cpp) turns its
// results into codes; nothing here knows about the boundary.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page_stream.h"
#include "pcxfilter/hostkit/file_kind.h"
#include "pcxfilter/hostkit/module.h"
#include "pcxfilter/hostkit/page_problems.h"
#include "pcxfilter/hostkit/raw_lines_file.h"
#include "pcxfilter/pages.h"

namespace pcxpages {

// A result and the detail of a failure.
struct Outcome {
    pcxpages_status status = PCXPAGES_OK;
    std::string detail;
};

class Document {
public:
    Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    Outcome OpenPath(const char *path, const pcxpages_options *options);
    Outcome OpenMemory(const void *bytes, size_t size, const pcxpages_options *options);
    Outcome OpenIo(const pcxpages_io &io, const pcxpages_options *options);

    std::optional<pcxhost::FileKind> kind() const { return kind_; }

    Outcome PageCount(int *count);
    Outcome PageInfo(int page, pcxpages_page_info *info);
    Outcome PaletteOf(int page, uint8_t *rgb, size_t capacity, uint32_t *entries);
    Outcome ReadRows(int page, uint32_t y0, uint32_t y1, int format, uint8_t *buffer, size_t stride);

private:
    struct Limits {
        uint64_t pagePixels = PCXPAGES_DEFAULT_PAGE_PIXELS;
        uint64_t pages = PCXPAGES_DEFAULT_PAGES;
    };

    Outcome Start(std::unique_ptr<pcxhost::HostFileAdapter> source, const std::string &path,
                  const pcxpages_options *options);
    template <typename Read> Outcome Reading(Read read);
    Outcome PageCountRead(int *count);
    Outcome PageInfoRead(int page, pcxpages_page_info *info);
    Outcome PaletteOfRead(int page, uint8_t *rgb, size_t capacity, uint32_t *entries);
    Outcome ReadRowsRead(int page, uint32_t y0, uint32_t y1, int format, uint8_t *buffer, size_t stride);
    Outcome ReadLayout();
    Outcome Probed(int page, PageRecord **record);
    Outcome PageStatus(const PageRecord &record) const;
    Outcome StreamAt(int page, PageRecord &record, uint32_t row);
    void Describe(int page, PageRecord &record);

    std::unique_ptr<pcxhost::HostFileAdapter> source_;
    std::unique_ptr<pcxhost::RawLinesFile> view_; // made with the page count
    std::unique_ptr<pcxhost::Module> module_;
    std::optional<pcxhost::FileKind> kind_;
    Limits limits_;
    std::optional<pcxhost::StoredInput> stored_;
    bool morePagesThanLimit_ = false;
    std::vector<std::unique_ptr<PageRecord>> pages_;
    std::unique_ptr<PageStream> stream_;
};

} // namespace pcxpages
