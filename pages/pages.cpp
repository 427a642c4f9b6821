// The C interface: each routine checks its arguments, calls the document
// and turns the outcome into a code and a message.  Nothing thrown inside
// leaves a routine: std::bad_alloc becomes PCXPAGES_ERROR_MEMORY, anything
// else PCXPAGES_ERROR_INTERNAL.
#include "pcxfilter/pages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "document.h"
#include "row_formats.h"

// What the opaque C handle points to. openStatus is settled once by the open, while message is
// rewritten by each later call that goes through Guarded().
struct pcxpages_document {
    pcxpages::Document document;
    pcxpages_status openStatus = PCXPAGES_OK;
    std::string message;
};

namespace {

// The least a caller's record may hold: the size field and module_path for options, the size field
// with width and height for page info. Where size_t and pointers take 8 bytes, both come to 16.
// Raising these when a record grows would turn away callers built with the shorter one.
constexpr size_t kFirstOptionsSize = sizeof(size_t) + sizeof(const char *);
constexpr size_t kFirstInfoSize = sizeof(size_t) + 2 * sizeof(uint32_t);

// Runs `call` (answering an Outcome) on `handle`, keeping its message.
template <typename Call> pcxpages_status Guarded(pcxpages_document *handle, Call call) {
    if (handle == nullptr)
        return PCXPAGES_ERROR_ARGUMENT;
    // Returns before the message is touched, so a failed open's reason survives later calls.
    // During the open itself openStatus is still PCXPAGES_OK, which lets that first call through.
    if (handle->openStatus != PCXPAGES_OK)
        return handle->openStatus;
    pcxpages::Outcome outcome;
    try {
        outcome = call(handle->document);
    } catch (const std::bad_alloc &) {
        outcome = {PCXPAGES_ERROR_MEMORY, "out of memory"};
    } catch (const std::exception &error) {
        outcome = {PCXPAGES_ERROR_INTERNAL, error.what()};
    } catch (...) {
        outcome = {PCXPAGES_ERROR_INTERNAL, "an unknown failure"};
    }
    // Building the text can itself run out of memory. The message is then left empty, but the
    // caller still gets the status of the call.
    try {
        handle->message.clear();
        // PCXPAGES_TRUNCATED is not PCXPAGES_OK either, so a read that filled missing rows leaves
        // a message too, although its code is positive.
        if (outcome.status != PCXPAGES_OK) {
            handle->message = pcxpages_error_text(outcome.status);
            if (!outcome.detail.empty())
                handle->message += ": " + outcome.detail;
        }
    } catch (...) {
        handle->message.clear();
    }
    return outcome.status;
}

// Shared by the three opens. The handle is stored in *document before `open` runs, so the caller
// holds a document, and can ask for its message, even when the open fails. It is null only when
// the allocation failed.
template <typename Open>
pcxpages_status Opened(const pcxpages_options *options, pcxpages_document **document, Open open) {
    if (document == nullptr)
        return PCXPAGES_ERROR_ARGUMENT;
    *document = nullptr;
    pcxpages_document *handle = new (std::nothrow) pcxpages_document;
    if (handle == nullptr)
        return PCXPAGES_ERROR_MEMORY;
    *document = handle;
    handle->openStatus = Guarded(handle, [&](pcxpages::Document &opened) {
        // Checked inside the guarded call rather than before it, so that the refusal also reaches
        // the handle's message.
        if (options != nullptr && options->size < kFirstOptionsSize)
            return pcxpages::Outcome{PCXPAGES_ERROR_ARGUMENT, "the options' size field is too small"};
        return open(opened);
    });
    return handle->openStatus;
}

} // namespace

extern "C" {

const char *pcxpages_error_text(pcxpages_status status) {
    switch (status) {
    case PCXPAGES_OK:
        return "no error";
    case PCXPAGES_TRUNCATED:
        return "some rows are not in the file";
    case PCXPAGES_ERROR_ARGUMENT:
        return "an argument is not valid";
    case PCXPAGES_ERROR_MEMORY:
        return "out of memory";
    case PCXPAGES_ERROR_MODULE:
        return "the filter module cannot be used";
    case PCXPAGES_ERROR_IO:
        return "the file cannot be read";
    case PCXPAGES_ERROR_NOT_IMAGE:
        return "not a PCX, DCX or Ami Pro Snapshot file";
    case PCXPAGES_ERROR_NO_PAGE:
        return "no such page";
    case PCXPAGES_ERROR_UNREADABLE:
        return "the page holds no picture";
    case PCXPAGES_ERROR_LIMIT:
        return "a limit is reached";
    case PCXPAGES_ERROR_FORMAT:
        return "the page cannot be given in that format";
    case PCXPAGES_ERROR_INTERNAL:
        return "a fault of the page reader";
    }
    // Reached for a number that is no code, which a C caller can pass; the switch has no default.
    return "an unknown result";
}

// Value-initialising leaves module_path null and kind 0, which is PCXPAGES_KIND_AUTO, so only the
// size and the two limits need setting.
void pcxpages_options_init(pcxpages_options *options) {
    if (options == nullptr)
        return;
    *options = pcxpages_options{};
    options->size = sizeof *options;
    options->page_pixels = PCXPAGES_DEFAULT_PAGE_PIXELS;
    options->pages = PCXPAGES_DEFAULT_PAGES;
}

pcxpages_status pcxpages_open_path(const char *path, const pcxpages_options *options, pcxpages_document **document) {
    return Opened(options, document, [&](pcxpages::Document &opened) { return opened.OpenPath(path, options); });
}

pcxpages_status pcxpages_open_memory(const void *bytes, size_t size, const pcxpages_options *options,
                                     pcxpages_document **document) {
    return Opened(options, document,
                  [&](pcxpages::Document &opened) { return opened.OpenMemory(bytes, size, options); });
}

pcxpages_status pcxpages_open_io(const pcxpages_io *io, const pcxpages_options *options, pcxpages_document **document) {
    return Opened(options, document, [&](pcxpages::Document &opened) {
        // The record must reach through the three callbacks; `user` may be missing. With 8-byte
        // size_t and pointers the least size is 32.
        if (io == nullptr || io->size < sizeof(size_t) + 3 * sizeof(void (*)(void)))
            return pcxpages::Outcome{PCXPAGES_ERROR_ARGUMENT, "no callbacks, or their size field is too small"};
        pcxpages_io copy{};
        // Copies no more than both sides have: a shorter record leaves `user` null from the zeroed
        // copy, and a longer one is cut at the fields known here. The copy's size field still
        // holds the caller's value.
        std::memcpy(&copy, io, std::min(io->size, sizeof copy));
        return opened.OpenIo(copy, options);
    });
}

// A null document is fine here, as deleting null does nothing.
void pcxpages_close(pcxpages_document *document) { delete document; }

// The pointer leads into the handle's own string, which the next call through Guarded() clears or
// rewrites, so a caller who needs the text longer copies it.
const char *pcxpages_last_message(const pcxpages_document *document) {
    return document == nullptr ? "no document" : document->message.c_str();
}

// Does not go through Guarded(), so asking for the kind leaves the last message as it was. The
// kind is tested for presence before it is dereferenced.
pcxpages_kind pcxpages_document_kind(const pcxpages_document *document) {
    if (document == nullptr || document->openStatus != PCXPAGES_OK || !document->document.kind())
        return PCXPAGES_KIND_AUTO;
    switch (*document->document.kind()) {
    case pcxhost::FileKind::Pcx:
        return PCXPAGES_KIND_PCX;
    case pcxhost::FileKind::Dcx:
        return PCXPAGES_KIND_DCX;
    case pcxhost::FileKind::Snapshot:
        return PCXPAGES_KIND_SNAPSHOT;
    }
    return PCXPAGES_KIND_AUTO;
}

pcxpages_status pcxpages_page_count(pcxpages_document *document, int *count) {
    return Guarded(document, [&](pcxpages::Document &opened) {
        if (count == nullptr)
            return pcxpages::Outcome{PCXPAGES_ERROR_ARGUMENT, "no place for the count"};
        return opened.PageCount(count);
    });
}

pcxpages_status pcxpages_get_page_info(pcxpages_document *document, int page, pcxpages_page_info *info) {
    return Guarded(document, [&](pcxpages::Document &opened) {
        // Only the smallest size is checked here; PageInfo() gets the record with the caller's
        // size still in it.
        if (info == nullptr || info->size < kFirstInfoSize)
            return pcxpages::Outcome{PCXPAGES_ERROR_ARGUMENT, "no info record, or its size field is too small"};
        return opened.PageInfo(page, info);
    });
}

pcxpages_status pcxpages_palette(pcxpages_document *document, int page, uint8_t *rgb, size_t capacity,
                                 uint32_t *entries) {
    return Guarded(document, [&](pcxpages::Document &opened) {
        // A null `rgb` passes only with capacity 0, the way to ask for the count alone; `entries`
        // is needed in both cases.
        if (entries == nullptr || (rgb == nullptr && capacity > 0))
            return pcxpages::Outcome{PCXPAGES_ERROR_ARGUMENT, "no place for the colours or their count"};
        return opened.PaletteOf(page, rgb, capacity, entries);
    });
}

// Takes no document, so there is no message to set and a format without a row size shows only as
// 0.
size_t pcxpages_row_bytes(uint32_t width, pcxpages_format format) { return pcxpages::RowBytes(width, format); }

pcxpages_status pcxpages_read_rows(pcxpages_document *document, int page, uint32_t y0, uint32_t y1,
                                   pcxpages_format format, void *buffer, size_t stride) {
    return Guarded(document, [&](pcxpages::Document &opened) {
        // Only the buffer is checked here; page, row range, format and stride go on to ReadRows(),
        // whose outcome becomes the status and message.
        if (buffer == nullptr)
            return pcxpages::Outcome{PCXPAGES_ERROR_ARGUMENT, "no buffer"};
        return opened.ReadRows(page, y0, y1, format, static_cast<uint8_t *>(buffer), stride);
    });
}

} // extern "C"
