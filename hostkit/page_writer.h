// Where a page's pixels go: an image file written row by row as the lines
// arrive, or nowhere.  Writers read lines only through hostkit/pixels.h.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "pcxfilter/hostkit/pixels.h"
#include "pcxfilter/hostkit/resolution.h"

namespace pcxhost {

struct PageFormat {
    PixelLayout layout;
    Palette palette;
    uint32_t height;  // at least 1
    // What the page's header says, when plausible, or what the host chose;
    // nothing leaves the file without one.
    std::optional<Resolution> resolution;
};

// The first failure of a writer, kept for error().
class FirstFailure {
public:
    const std::string &error() const { return error_; }

protected:
    // Keeps `reason` unless a failure came first; false, for returning.
    bool Fail(std::string reason) {
        if (error_.empty())
            error_ = std::move(reason);
        return false;
    }

private:
    std::string error_;
};

class PageWriter : public FirstFailure {
public:
    virtual ~PageWriter() = default;
    // Each step answers false once writing has failed; error() says why.
    virtual bool Begin(const PageFormat &format) = 0;
    // One line as the module delivered it, top to bottom, `height` in all.
    virtual bool WriteLine(const uint8_t *line) = 0;
    // After the last line; everything is handed to the stream.
    virtual bool Finish() = 0;
};

// Decodes into nothing: the pixels are dropped as they arrive.
class NullWriter : public PageWriter {
public:
    bool Begin(const PageFormat &) override { return true; }
    bool WriteLine(const uint8_t *) override { return true; }
    bool Finish() override { return true; }
};

// Which Netpbm file a page becomes: the one its kind needs (PBM for
// bilevel, PGM for grey, PPM for palette and RGB pages), or always the one
// named.  A page is widened losslessly (bilevel and grey as PPM, bilevel as
// PGM), never narrowed: a page the file cannot hold fails in Begin.
enum class PnmFile { ByKind, Pbm, Pgm, Ppm };

// Netpbm files, 8 bits per sample, each page by its kind.  `out` stays the
// caller's; Finish flushes it.
std::unique_ptr<PageWriter> MakePnmWriter(std::FILE *out);
// The same, always into `file`.
std::unique_ptr<PageWriter> MakePnmWriterOf(std::FILE *out, PnmFile file);

// The file name extension of the Netpbm file for `kind`: ".pbm", ".pgm" or
// ".ppm".
const char *PnmExtension(PixelKind kind);

}  // namespace pcxhost
