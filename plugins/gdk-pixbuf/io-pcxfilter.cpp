// The gdk-pixbuf loader: PCX, DCX and Ami Pro Snapshot files for every
// program that loads images through gdk-pixbuf, read through the page
// reader.  A file is read where it lies; the incremental path keeps what it
// is fed in a spool, a little in memory and the rest in an anonymous
// temporary file, and tells the size as soon as the header is in, so that
// gdk_pixbuf_get_file_info decodes no lines.  A DCX file shows its first
// page; every pixbuf carries its file's page count in the option
// "x-pcx-pages", and a truncated one says so in "x-pcx-truncated".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "pcxfilter/pages.h"

namespace {

constexpr const char *kNotOurs = "not a PCX, DCX or Ami Pro Snapshot file";

// Images larger than this many pixels are refused rather than allocated:
// a few header bytes can claim 65,535 x 65,535.
constexpr uint64_t kMostPixels = uint64_t{1} << 26;

// Rows decoded between two updates of the pixbuf.
constexpr uint32_t kBandRows = 64;

// ------------------------------------------------------------------------
// What kind of file the first bytes begin

constexpr size_t kSniffBytes = 4;
constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kHighestPcxVersion = 5;
constexpr uint8_t kDcxIdentifier[4] = {0xB1, 0x68, 0xDE, 0x3A};

// A desktop offers the loader every kind of file, and a text file may well
// begin with the PCX manufacturer byte: a PCX header also needs a version
// of 0 to 5 and an encoding of 0 or 1.
std::optional<pcxpages_kind> KindOf(const uint8_t *bytes, size_t size) {
    if (size >= 4 && std::memcmp(bytes, kDcxIdentifier, 4) == 0)
        return PCXPAGES_KIND_DCX;
    if (size >= 3 && bytes[0] == kPcxManufacturer && bytes[1] <= kHighestPcxVersion && bytes[2] <= 1)
        return PCXPAGES_KIND_PCX;
    if (size >= 2 && bytes[0] == 'S' && bytes[1] == 'S')
        return PCXPAGES_KIND_SNAPSHOT;
    return std::nullopt;
}

// The bytes from the start of the file that hold the first page's header,
// or none while `head` does not say.
std::optional<uint64_t> FirstHeaderEnd(pcxpages_kind kind, const uint8_t *head, size_t size) {
    constexpr uint64_t kPcxHeader = 128, kSnapshotHeader = 18;
    if (kind == PCXPAGES_KIND_PCX)
        return kPcxHeader;
    if (kind == PCXPAGES_KIND_SNAPSHOT)
        return kSnapshotHeader;
    if (size < 8)
        return std::nullopt;
    const uint32_t first = head[4] | uint32_t{head[5]} << 8 | uint32_t{head[6]} << 16 | uint32_t{head[7]} << 24;
    if (first == 0)
        return std::nullopt;
    return uint64_t{first} + kPcxHeader;
}

// ------------------------------------------------------------------------
// The spool of an incremental load

// What the incremental path has been fed: the first bytes in memory, the
// rest in a temporary file with no name.  Blocks of zero bytes are not
// written but left as holes, so that a file padded with nothing costs no
// disk either.
class Spool {
public:
    Spool() = default;
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;
    ~Spool() {
        if (file_ != nullptr)
            std::fclose(file_);
    }

    bool Append(const uint8_t *bytes, size_t count, std::string *error) {
        const size_t inMemory = std::min(count, kMemoryBytes - memory_.size());
        memory_.insert(memory_.end(), bytes, bytes + inMemory);
        size_ += inMemory;
        return inMemory == count || ToFile(bytes + inMemory, count - inMemory, error);
    }

    uint64_t size() const { return size_; }
    const std::vector<uint8_t> &head() const { return memory_; }

    // Up to `want` bytes at `offset`; false when the file cannot be read.
    bool ReadAt(uint64_t offset, uint8_t *buffer, size_t want, size_t *got) const {
        *got = 0;
        if (offset >= size_)
            return true;
        want = static_cast<size_t>(std::min<uint64_t>(want, size_ - offset));
        if (offset < memory_.size()) {
            const size_t part = std::min(want, memory_.size() - static_cast<size_t>(offset));
            std::memcpy(buffer, memory_.data() + offset, part);
            *got = part;
            offset += part;
        }
        while (*got < want) {
            const ssize_t read =
                pread(fileno(file_), buffer + *got, want - *got, static_cast<off_t>(offset - memory_.size()));
            if (read <= 0)
                return false;
            *got += static_cast<size_t>(read);
            offset += static_cast<uint64_t>(read);
        }
        return true;
    }

private:
    static constexpr size_t kMemoryBytes = size_t{1} << 20;
    static constexpr size_t kBlock = 4096;

    bool ToFile(const uint8_t *bytes, size_t count, std::string *error) {
        if (file_ == nullptr && (file_ = std::tmpfile()) == nullptr) {
            *error = std::string("no temporary file for the image: ") + std::strerror(errno);
            return false;
        }
        const int fd = fileno(file_);
        for (size_t at = 0; at < count; at += kBlock) {
            const size_t block = std::min(kBlock, count - at);
            const off_t where = static_cast<off_t>(size_ - memory_.size());
            if (!AllZero(bytes + at, block) && !WriteAll(fd, bytes + at, block, where)) {
                *error = std::string("the image cannot be kept in a temporary file: ") + std::strerror(errno);
                return false;
            }
            size_ += block;
        }
        // A hole at the end is the file's size, not a write.
        if (ftruncate(fd, static_cast<off_t>(size_ - memory_.size())) != 0) {
            *error = std::string("the image cannot be kept in a temporary file: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    static bool AllZero(const uint8_t *bytes, size_t count) {
        return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
    }

    static bool WriteAll(int fd, const uint8_t *bytes, size_t count, off_t where) {
        while (count > 0) {
            const ssize_t written = pwrite(fd, bytes, count, where);
            if (written <= 0)
                return false;
            bytes += written;
            count -= static_cast<size_t>(written);
            where += written;
        }
        return true;
    }

    std::vector<uint8_t> memory_;
    FILE *file_ = nullptr;
    uint64_t size_ = 0;
};

// ------------------------------------------------------------------------
// The page reader's inputs: a spool, a stdio file

struct SpoolInput {
    const Spool *spool;
    uint64_t position = 0;
};

int SpoolRead(void *user, void *buffer, size_t want, size_t *got) {
    SpoolInput &input = *static_cast<SpoolInput *>(user);
    if (!input.spool->ReadAt(input.position, static_cast<uint8_t *>(buffer), want, got))
        return 1;
    input.position += *got;
    return 0;
}

int SpoolSeek(void *user, uint64_t offset) {
    SpoolInput &input = *static_cast<SpoolInput *>(user);
    if (offset > input.spool->size())
        return 1;
    input.position = offset;
    return 0;
}

int SpoolSize(void *user, uint64_t *size) {
    *size = static_cast<SpoolInput *>(user)->spool->size();
    return 0;
}

int FileRead(void *user, void *buffer, size_t want, size_t *got) {
    FILE *file = static_cast<FILE *>(user);
    *got = std::fread(buffer, 1, want, file);
    return *got < want && std::ferror(file) ? 1 : 0;
}

int FileSeek(void *user, uint64_t offset) {
    return fseeko(static_cast<FILE *>(user), static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : 1;
}

int FileSize(void *user, uint64_t *size) {
    FILE *file = static_cast<FILE *>(user);
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        *size = static_cast<uint64_t>(status.st_size);
        return 0;
    }
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 1;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, here, SEEK_SET) != 0)
        return 1;
    *size = static_cast<uint64_t>(end);
    return 0;
}

struct CloseDocument {
    void operator()(pcxpages_document *document) const { pcxpages_close(document); }
};
using Document = std::unique_ptr<pcxpages_document, CloseDocument>;

// ------------------------------------------------------------------------
// Errors

void SetError(GError **error, GdkPixbufError code, const std::string &message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
}

void SetStatusError(GError **error, pcxpages_status status, const pcxpages_document *document) {
    switch (status) {
    case PCXPAGES_ERROR_NOT_IMAGE:
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, kNotOurs);
        return;
    case PCXPAGES_ERROR_UNREADABLE:
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the image cannot be read");
        return;
    case PCXPAGES_ERROR_NO_PAGE:
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file has no page");
        return;
    case PCXPAGES_ERROR_MEMORY:
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, pcxpages_last_message(document));
        return;
    default:
        SetError(error, GDK_PIXBUF_ERROR_FAILED, pcxpages_last_message(document));
        return;
    }
}

// A document of `kind` read through `io`; null with *error set when it
// cannot be read.
Document Open(const pcxpages_io &io, pcxpages_kind kind, GError **error) {
    pcxpages_options options;
    pcxpages_options_init(&options);
    options.kind = kind;
    options.page_pixels = kMostPixels;
    options.pages = PCXPAGES_NO_LIMIT;
    pcxpages_document *opened = nullptr;
    const pcxpages_status status = pcxpages_open_io(&io, &options, &opened);
    Document document(opened);
    if (status != PCXPAGES_OK) {
        SetStatusError(error, status, document.get());
        return nullptr;
    }
    return document;
}

// ------------------------------------------------------------------------
// The first page into a pixbuf

struct Context {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer user = nullptr;
    Spool spool;
    bool sizeTried = false; // the header has been asked for its size once
    bool sized = false;     // the size function has been told
    bool sizeOnly = false;  // it asked for no pixels (width or height 0)
};

// The first page's info; a page beyond the pixel limit has its size.
pcxpages_status FirstPageInfo(pcxpages_document *document, pcxpages_page_info *info) {
    info->size = sizeof *info;
    return pcxpages_get_page_info(document, 0, info);
}

// Why the first page, of `status` and `info`, holds no picture to show.
void SetPageError(GError **error, pcxpages_status status, const pcxpages_page_info &info,
                  const pcxpages_document *document) {
    if (status == PCXPAGES_ERROR_LIMIT)
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                 "the image is too large (" + std::to_string(info.width) + " x " + std::to_string(info.height) +
                     " pixels)");
    else
        SetStatusError(error, status, document);
}

bool HasSize(const pcxpages_page_info &info) { return info.width > 0 && info.height > 0; }

void TellSize(Context &context, const pcxpages_page_info &info) {
    int width = static_cast<int>(info.width), height = static_cast<int>(info.height);
    context.sized = true;
    if (context.sizeFunc != nullptr) {
        context.sizeFunc(&width, &height, context.user);
        context.sizeOnly = width == 0 || height == 0;
    }
}

void SetPageOptions(GdkPixbuf *pixbuf, pcxpages_document *document) {
    int pages = 1;
    pcxpages_page_count(document, &pages);
    gdk_pixbuf_set_option(pixbuf, "x-pcx-pages", std::to_string(pages).c_str());
}

void SetTruncation(GdkPixbuf *pixbuf, pcxpages_document *document) {
    pcxpages_page_info info{};
    info.size = sizeof info;
    pcxpages_get_page_info(document, 0, &info);
    const std::string lines = std::to_string(info.whole_rows) + " of " + std::to_string(info.height);
    gdk_pixbuf_set_option(pixbuf, "x-pcx-truncated", lines.c_str());
}

// The page's rows into `pixbuf`, band by band, each band shown to the
// caller as it is in.  A file cut short is no failure: its missing rows
// are filled as pcxconv fills them.
bool ReadRows(pcxpages_document *document, GdkPixbuf *pixbuf, const Context *context, GError **error) {
    const uint32_t width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const uint32_t height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
    bool truncated = false;
    for (uint32_t y = 0; y < height; y += kBandRows) {
        const uint32_t end = std::min(height, y + kBandRows);
        const pcxpages_status status =
            pcxpages_read_rows(document, 0, y, end, PCXPAGES_FORMAT_RGB24, pixels + y * stride, stride);
        if (status < 0) {
            SetStatusError(error, status, document);
            return false;
        }
        truncated = truncated || status == PCXPAGES_TRUNCATED;
        if (context != nullptr && context->updatedFunc != nullptr)
            context->updatedFunc(pixbuf, 0, static_cast<int>(y), static_cast<int>(width),
                                 static_cast<int>(end - y), context->user);
    }
    if (truncated)
        SetTruncation(pixbuf, document);
    return true;
}

// The document's first page, with the size function told first when it
// has not been.  Null with *error set when it cannot be read; null without
// an error when only the size was wanted.
GdkPixbuf *ReadFirstPage(pcxpages_document *document, Context *context, GError **error) {
    pcxpages_page_info info{};
    const pcxpages_status status = FirstPageInfo(document, &info);
    // A page too large to read still has its size, which may be all the
    // caller wants (gdk_pixbuf_get_file_info).
    if (context != nullptr && !context->sized && HasSize(info))
        TellSize(*context, info);
    if (context != nullptr && context->sizeOnly)
        return nullptr;
    if (status != PCXPAGES_OK) {
        SetPageError(error, status, info, document);
        return nullptr;
    }
    if (!HasSize(info)) {
        SetStatusError(error, PCXPAGES_ERROR_UNREADABLE, document);
        return nullptr;
    }
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(info.width),
                                       static_cast<int>(info.height));
    if (pixbuf == nullptr) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory for the image");
        return nullptr;
    }
    SetPageOptions(pixbuf, document);
    if (context != nullptr && context->preparedFunc != nullptr) {
        // The caller may show the pixbuf before its rows are in.
        gdk_pixbuf_fill(pixbuf, 0);
        context->preparedFunc(pixbuf, nullptr, context->user);
    }
    if (!ReadRows(document, pixbuf, context, error)) {
        g_object_unref(pixbuf);
        return nullptr;
    }
    return pixbuf;
}

// ------------------------------------------------------------------------
// The incremental path

std::optional<pcxpages_kind> SpooledKind(const Spool &spool, GError **error) {
    const std::vector<uint8_t> &head = spool.head();
    const std::optional<pcxpages_kind> kind = KindOf(head.data(), head.size());
    if (!kind)
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, kNotOurs);
    return kind;
}

pcxpages_io SpoolIo(SpoolInput &input) {
    pcxpages_io io{};
    io.size = sizeof io;
    io.read = SpoolRead;
    io.seek = SpoolSeek;
    io.get_size = SpoolSize;
    io.user = &input;
    return io;
}

// Tells the size function the first page's size once its header is in,
// trying once: a header the page reader rejects is reported when all bytes
// are in.
void TellSizeWhenKnown(Context &context, pcxpages_kind kind) {
    const std::vector<uint8_t> &head = context.spool.head();
    const std::optional<uint64_t> needed = FirstHeaderEnd(kind, head.data(), head.size());
    if (!needed || context.spool.size() < *needed)
        return;
    context.sizeTried = true;
    SpoolInput input{&context.spool};
    GError *ignored = nullptr;
    const Document document = Open(SpoolIo(input), kind, &ignored);
    g_clear_error(&ignored);
    pcxpages_page_info info{};
    if (document) {
        FirstPageInfo(document.get(), &info);
        if (HasSize(info))
            TellSize(context, info);
    }
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer user, GError **error) {
    Context *context = new (std::nothrow) Context;
    if (context == nullptr) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory for the loader");
        return nullptr;
    }
    context->sizeFunc = sizeFunc;
    context->preparedFunc = preparedFunc;
    context->updatedFunc = updatedFunc;
    context->user = user;
    return context;
}

gboolean LoadIncrement(gpointer data, const guchar *buffer, guint size, GError **error) {
    Context &context = *static_cast<Context *>(data);
    if (context.sizeOnly)
        return TRUE;
    std::string reason;
    bool kept = false;
    try {
        kept = context.spool.Append(buffer, size, &reason);
    } catch (const std::bad_alloc &) {
        reason = "out of memory for the image";
    }
    if (!kept) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, reason);
        return FALSE;
    }
    if (context.sizeTried || context.spool.size() < kSniffBytes)
        return TRUE;
    const std::optional<pcxpages_kind> kind = SpooledKind(context.spool, error);
    if (!kind)
        return FALSE;
    TellSizeWhenKnown(context, *kind);
    return TRUE;
}

GdkPixbuf *DecodeSpool(Context &context, GError **error) {
    const std::optional<pcxpages_kind> kind = SpooledKind(context.spool, error);
    if (!kind)
        return nullptr;
    SpoolInput input{&context.spool};
    const Document document = Open(SpoolIo(input), *kind, error);
    return document ? ReadFirstPage(document.get(), &context, error) : nullptr;
}

gboolean StopLoad(gpointer data, GError **error) {
    std::unique_ptr<Context> context(static_cast<Context *>(data));
    if (context->sizeOnly)
        return TRUE;
    GdkPixbuf *pixbuf = DecodeSpool(*context, error);
    if (pixbuf == nullptr)
        return context->sizeOnly;
    g_object_unref(pixbuf);
    return TRUE;
}

// ------------------------------------------------------------------------
// The whole file at once

GdkPixbuf *Load(FILE *file, GError **error) {
    uint8_t head[kSniffBytes];
    const size_t got = std::fread(head, 1, sizeof head, file);
    const std::optional<pcxpages_kind> kind = KindOf(head, got);
    if (!kind) {
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, kNotOurs);
        return nullptr;
    }
    if (fseeko(file, 0, SEEK_SET) != 0) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, "the file cannot be read");
        return nullptr;
    }
    pcxpages_io io{};
    io.size = sizeof io;
    io.read = FileRead;
    io.seek = FileSeek;
    io.get_size = FileSize;
    io.user = file;
    const Document document = Open(io, *kind, error);
    return document ? ReadFirstPage(document.get(), nullptr, error) : nullptr;
}

// Signatures for gdk-pixbuf builds that sniff by pattern rather than by the
// shared MIME database: a PCX header's first three bytes for each version
// and encoding ('z' marks a byte that must be 0, which a prefix cannot
// hold), the DCX identifier, the Snapshot's two letters.
char kPcxPrefixes[12][4];
char kPcxMasks[12][4];
char kDcxPrefix[] = "\xB1\x68\xDE\x3A";
char kDcxMask[] = "    ";
char kSnapshotPrefix[] = "SS";
char kSnapshotMask[] = "  ";
GdkPixbufModulePattern kSignatures[12 + 2 + 1];

void FillSignatures() {
    int at = 0;
    for (int version = 0; version <= 5; ++version) {
        for (int encoding = 0; encoding <= 1; ++encoding, ++at) {
            kPcxPrefixes[at][0] = '\x0A';
            kPcxPrefixes[at][1] = version == 0 ? 'x' : static_cast<char>(version);
            kPcxPrefixes[at][2] = encoding == 0 ? 'x' : static_cast<char>(encoding);
            kPcxMasks[at][0] = ' ';
            kPcxMasks[at][1] = version == 0 ? 'z' : ' ';
            kPcxMasks[at][2] = encoding == 0 ? 'z' : ' ';
            kSignatures[at] = {kPcxPrefixes[at], kPcxMasks[at], 80};
        }
    }
    kSignatures[at++] = {kDcxPrefix, kDcxMask, 100};
    kSignatures[at++] = {kSnapshotPrefix, kSnapshotMask, 30};
    kSignatures[at] = {nullptr, nullptr, 0};
}

char kName[] = "pcxfilter";
char kDescription[] = "PCX, DCX and Ami Pro Snapshot images";
char kLicense[] = "other";
char kPcxType[] = "image/vnd.zbrush.pcx", kPcxAlias[] = "image/x-pcx", kDcxType[] = "image/x-dcx",
     kSnapshotType[] = "image/x-ami-pro-snapshot";
gchar *kMimeTypes[] = {kPcxType, kPcxAlias, kDcxType, kSnapshotType, nullptr};
char kPcxExtension[] = "pcx", kDcxExtension[] = "dcx", kSnapshotExtension[] = "snap";
gchar *kExtensions[] = {kPcxExtension, kDcxExtension, kSnapshotExtension, nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
    module->load = Load;
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
    FillSignatures();
    info->name = kName;
    info->signature = kSignatures;
    info->description = kDescription;
    info->mime_types = kMimeTypes;
    info->extensions = kExtensions;
    // Every read has its own document of the page reader.
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = kLicense;
}

}  // extern "C"
