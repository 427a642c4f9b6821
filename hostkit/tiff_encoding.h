// libtiff behind the host kit's TIFF and PDF writers: a TIFF over a stream
// of the kit's own (a file or memory) whose errors are kept, not printed,
// and one page's fields and rows.  Not installed: the writers' own.
#pragma once

#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pcxfilter/hostkit/page_writer.h"
#include "pcxfilter/hostkit/tiff_writer.h"

namespace pcxhost::tiffkit {

// Where a TIFF's bytes go and come from.
class TiffStream {
public:
    virtual ~TiffStream() = default;
    virtual tmsize_t Read(void *data, tmsize_t bytes) = 0;
    virtual tmsize_t Write(const void *data, tmsize_t bytes) = 0;
    virtual toff_t Seek(toff_t offset, int whence) = 0;  // (toff_t)-1 on failure
    virtual toff_t Size() = 0;
};

// A stdio stream that can seek; it stays the caller's.
class FileStream : public TiffStream {
public:
    explicit FileStream(std::FILE *file) : file_(file) {}
    tmsize_t Read(void *data, tmsize_t bytes) override;
    tmsize_t Write(const void *data, tmsize_t bytes) override;
    toff_t Seek(toff_t offset, int whence) override;
    toff_t Size() override;

private:
    std::FILE *file_;
};

class MemoryStream : public TiffStream {
public:
    tmsize_t Read(void *data, tmsize_t bytes) override;
    tmsize_t Write(const void *data, tmsize_t bytes) override;
    toff_t Seek(toff_t offset, int whence) override;
    toff_t Size() override { return bytes_.size(); }
    // Back to the start, for reading what was written.
    void Rewind() { at_ = 0; }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

// An open TIFF; libtiff's first error message is kept for error().
class Tiff {
public:
    // `mode` as TIFFOpen's ("w", "r"); null with libtiff's reason.
    static std::unique_ptr<Tiff> Open(TiffStream &stream, const char *mode, std::string *error);
    ~Tiff();
    Tiff(const Tiff &) = delete;
    Tiff &operator=(const Tiff &) = delete;

    TIFF *get() const { return tiff_; }
    const std::string &error() const { return error_; }
    // Writes what libtiff still holds and closes; false on an error.
    bool Close();

private:
    Tiff() = default;
    static int OnError(TIFF *, void *self, const char *module, const char *format, va_list arguments);

    TIFF *tiff_ = nullptr;
    std::string error_;
};

struct PageFields {
    TiffCompression compression = TiffCompression::Default;
    size_t stripBytes = TiffOptions::kDefaultStripBytes;  // 0: the page in one strip
    size_t groupFourStripBytes = TiffOptions::kDefaultGroupFourStripBytes;  // the same for Group 4
    uint32_t pageNumber = 0;                               // from 0
    uint32_t pages = 0;                                    // 0: not known
    std::string software, documentName;                    // left out when empty
};

// One page into the TIFF's current directory, row by row; Finish writes the
// directory, after which the next page can begin.
class TiffPageWriter : public PageWriter {
public:
    TiffPageWriter(Tiff &tiff, PageFields fields) : tiff_(tiff), fields_(std::move(fields)) {}

    bool Begin(const PageFormat &format) override;
    bool WriteLine(const uint8_t *line) override;
    bool Finish() override;

    // A page whose lines stopped coming: the rows left blank (0 bytes, as
    // the image sink fills them), then finished.  libtiff cannot take back
    // a directory whose strips it has begun.
    bool CompleteWithBlankRows();
    bool begun() const { return begun_; }
    bool finished() const { return finished_; }

private:
    bool SetFields();
    bool TiffFailed(const char *what);

    Tiff &tiff_;
    const PageFields fields_;
    PageFormat format_{};
    std::vector<uint8_t> row_;
    uint32_t rowsWritten_ = 0;
    bool begun_ = false, finished_ = false;
};

}  // namespace pcxhost::tiffkit
