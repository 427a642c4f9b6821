// The gdk-pixbuf loader: PCX, DCX and Ami Pro Snapshot files for every
// program that loads images through gdk-pixbuf.  The module reads through a
// seekable file, so the incremental path gathers the bytes and decodes when
// they are all in; only the size is answered early, from the header, so
// that gdk_pixbuf_get_file_info decodes no lines.  A DCX file shows its
// first page; every pixbuf carries its file's page count in the option
// "x-pcx-pages", and a truncated one says so in "x-pcx-truncated".
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "common/picture.h"
#include "pcxfilter/hostkit/stored_headers.h"

namespace {

using pcxplug::FileKind;

// The bytes of a file that can be gathered at all: the module reads 32-bit
// DCX offsets, and nothing this large is a picture a viewer could show.
constexpr size_t kMostBytes = size_t{1} << 30;
constexpr const char *kNotOurs = "not a PCX, DCX or Ami Pro Snapshot file";

// Header bytes the module needs to tell a page's size, by kind.
constexpr size_t kPcxHeader = 128;
constexpr size_t kSnapshotHeader = 18;

struct Context {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer user = nullptr;
    std::vector<uint8_t> bytes;
    bool sized = false;     // the size function has been told
    bool sizeOnly = false;  // it asked for no pixels (width or height 0)
};

void SetError(GError **error, GdkPixbufError code, const std::string &message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
}

const pcxhost::EntryRoutines *Routines(GError **error) {
    std::string reason;
    const pcxhost::EntryRoutines *routines = pcxplug::ModuleRoutines(reinterpret_cast<const void *>(&Routines), &reason);
    if (routines == nullptr)
        SetError(error, GDK_PIXBUF_ERROR_FAILED, reason);
    return routines;
}

// The header bytes needed before the size can be told, or 0 while the
// gathered bytes do not yet say.
size_t HeaderBytes(FileKind kind, const std::vector<uint8_t> &bytes) {
    switch (kind) {
    case FileKind::Pcx:
        return kPcxHeader;
    case FileKind::Snapshot:
        return kSnapshotHeader;
    case FileKind::Dcx: {
        const std::vector<uint64_t> first = pcxhost::DcxPageOffsets(bytes.data(), bytes.size(), 1);
        return first.empty() ? 0 : static_cast<size_t>(first[0]);
    }
    }
    return 0;
}

class PixbufCanvas : public pcxplug::RgbCanvas {
public:
    ~PixbufCanvas() override {
        if (pixbuf_ != nullptr)
            g_object_unref(pixbuf_);
    }
    uint8_t *Allocate(int width, int height, size_t *stride) override {
        pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        if (pixbuf_ == nullptr)
            return nullptr;
        *stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf_));
        return gdk_pixbuf_get_pixels(pixbuf_);
    }
    // The pixbuf, handed over with its reference.
    GdkPixbuf *Take() {
        GdkPixbuf *pixbuf = pixbuf_;
        pixbuf_ = nullptr;
        return pixbuf;
    }

private:
    GdkPixbuf *pixbuf_ = nullptr;
};

// Tells the size function the first page's size once the header is in;
// false when the size cannot be told from these bytes.
bool TellSize(Context &context, FileKind kind, const pcxhost::EntryRoutines &routines, std::string *reason) {
    const std::optional<pcxplug::PageSize> size =
        pcxplug::ReadPageSize(routines, kind, context.bytes.data(), context.bytes.size(), 0, reason);
    if (!size)
        return false;
    int width = size->width, height = size->height;
    context.sized = true;
    if (context.sizeFunc != nullptr) {
        context.sizeFunc(&width, &height, context.user);
        context.sizeOnly = width == 0 || height == 0;
    }
    return true;
}

// The first page of the gathered bytes, with the size function told first
// when it has not been.  Null with *error set when it cannot be read; null
// without an error when only the size was wanted.
GdkPixbuf *Decode(Context &context, GError **error) {
    const std::vector<uint8_t> &bytes = context.bytes;
    const std::optional<FileKind> kind = pcxplug::KindOf(bytes.data(), bytes.size());
    if (!kind) {
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, kNotOurs);
        return nullptr;
    }
    const pcxhost::EntryRoutines *routines = Routines(error);
    if (routines == nullptr)
        return nullptr;
    std::string reason;
    if (!context.sized && !TellSize(context, *kind, *routines, &reason)) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, reason);
        return nullptr;
    }
    if (context.sizeOnly)
        return nullptr;
    PixbufCanvas canvas;
    const pcxplug::PageResult page = pcxplug::ReadPage(*routines, *kind, bytes.data(), bytes.size(), 0, canvas);
    if (!page.ok) {
        const bool memory = page.error.find("memory") != std::string::npos ||
                            page.error.find("too large") != std::string::npos;
        SetError(error, memory ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY : GDK_PIXBUF_ERROR_CORRUPT_IMAGE, page.error);
        return nullptr;
    }
    GdkPixbuf *pixbuf = canvas.Take();
    const std::string pages = std::to_string(pcxplug::PageCount(*kind, bytes.data(), bytes.size()));
    gdk_pixbuf_set_option(pixbuf, "x-pcx-pages", pages.c_str());
    if (page.truncated) {
        const std::string lines = std::to_string(page.wholeLines) + " of " + std::to_string(page.size.height);
        gdk_pixbuf_set_option(pixbuf, "x-pcx-truncated", lines.c_str());
    }
    return pixbuf;
}

bool Gather(Context &context, const guchar *buffer, size_t size, GError **error) {
    if (size > kMostBytes - context.bytes.size()) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "the file is too large");
        return false;
    }
    try {
        context.bytes.insert(context.bytes.end(), buffer, buffer + size);
    } catch (const std::bad_alloc &) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "out of memory for the file");
        return false;
    }
    return true;
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer user, GError **) {
    Context *context = new (std::nothrow) Context;
    if (context != nullptr) {
        context->sizeFunc = sizeFunc;
        context->preparedFunc = preparedFunc;
        context->updatedFunc = updatedFunc;
        context->user = user;
    }
    return context;
}

gboolean LoadIncrement(gpointer data, const guchar *buffer, guint size, GError **error) {
    Context &context = *static_cast<Context *>(data);
    if (context.sizeOnly)
        return TRUE;
    if (!Gather(context, buffer, size, error))
        return FALSE;
    if (context.sized || context.bytes.size() < pcxplug::kSniffBytes)
        return TRUE;
    const std::optional<FileKind> kind = pcxplug::KindOf(context.bytes.data(), context.bytes.size());
    if (!kind) {
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, kNotOurs);
        return FALSE;
    }
    const size_t header = HeaderBytes(*kind, context.bytes);
    // A DCX page's header follows at the page's offset.
    const size_t needed = *kind == FileKind::Dcx ? header + kPcxHeader : header;
    if (header == 0 || header > kMostBytes || context.bytes.size() < needed)
        return TRUE;
    const pcxhost::EntryRoutines *routines = Routines(error);
    if (routines == nullptr)
        return FALSE;
    // A header the module rejects is reported once all bytes are in.
    std::string ignored;
    TellSize(context, *kind, *routines, &ignored);
    return TRUE;
}

gboolean StopLoad(gpointer data, GError **error) {
    Context *context = static_cast<Context *>(data);
    gboolean ok = TRUE;
    if (!context->sizeOnly) {
        GdkPixbuf *pixbuf = Decode(*context, error);
        if (pixbuf != nullptr) {
            if (context->preparedFunc != nullptr)
                context->preparedFunc(pixbuf, nullptr, context->user);
            if (context->updatedFunc != nullptr)
                context->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                                     context->user);
            g_object_unref(pixbuf);
        } else if (!context->sizeOnly) {
            ok = FALSE;
        }
    }
    delete context;
    return ok;
}

GdkPixbuf *Load(FILE *file, GError **error) {
    Context context;
    guchar buffer[64 * 1024];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        if (!Gather(context, buffer, count, error))
            return nullptr;
    if (std::ferror(file)) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, "the file cannot be read");
        return nullptr;
    }
    return Decode(context, error);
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
    // Every read has its own filter instance and reader.
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = kLicense;
}

}  // extern "C"
