/*
 * Serves a page's size, resolution, palette and pixels to WIC clients. Size, resolution and pixel
 * format are fixed at construction, so asking for them takes no lock; palette and pixels come from
 * the decoder's document through DocumentAccess, which lets one caller in at a time. CopyPixels
 * checks the rectangle and the caller's buffer, then CopyArea reads batches of whole page rows and
 * CopySpan cuts out and packs the wanted columns.
 */
#include "frame.h"

#include <algorithm>
#include <new>
#include <vector>

#include "decoder.h"
#include "frame_pixels.h"
#include "com_object.h"
#include "status_codes.h"

namespace pcxwic {

namespace {

// Rows of the page reader's format held at a time while pixels are copied.
constexpr size_t kCopyBufferBytes = size_t{1} << 20;

class Frame final : public ComObject<IWICBitmapFrameDecode, IWICBitmapSource> {
public:
    Frame(IWICBitmapDecoder *decoder, int page, const pcxpages_page_info &info, const FramePixels &pixels)
        : decoder_(decoder), page_(page), width_(info.width), height_(info.height), dpi_x_(info.dpi_x),
          dpi_y_(info.dpi_y), pixels_(pixels) {
        // DocumentAccess uses the decoder's lock and document, so both must outlive the frame.
        decoder_->AddRef();
    }
    ~Frame() { decoder_->Release(); }

    HRESULT STDMETHODCALLTYPE GetSize(UINT *width, UINT *height) override {
        if (!width || !height)
            return E_INVALIDARG;
        *width = width_;
        *height = height_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID *format) override {
        if (!format)
            return E_INVALIDARG;
        *format = pixels_.format;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetResolution(double *dpi_x, double *dpi_y) override {
        if (!dpi_x || !dpi_y)
            return E_INVALIDARG;
        *dpi_x = dpi_x_;
        *dpi_y = dpi_y_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette *palette) override {
        if (!palette)
            return E_INVALIDARG;
        if (!pixels_.indexed)
            return WINCODEC_ERR_PALETTEUNAVAILABLE;
        uint8_t rgb[256 * 3];
        uint32_t entries = 0;
        pcxpages_status status;
        {
            // The braces end the lock before InitializeCustom calls into the client's palette
            // object.
            DocumentAccess access(decoder_);
            status = pcxpages_palette(access.document(), page_, rgb, 256, &entries);
        }
        if (status != PCXPAGES_OK)
            return ResultOf(status);
        WICColor colours[256];
        // WICColor is alpha, red, green, blue from the top byte down, here with full alpha: red
        // 0x12, green 0x34, blue 0x56 gives 0xFF123456.
        for (uint32_t i = 0; i < entries; ++i)
            colours[i] = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
        return palette->InitializeCustom(colours, entries);
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect *rect, UINT stride, UINT size, BYTE *buffer) override {
        WICRect area = {0, 0, static_cast<INT>(width_), static_cast<INT>(height_)};
        if (rect)
            area = *rect;
        // Signs come first, as a negative value would turn into a huge one in uint64_t. The 64-bit
        // sums cannot wrap, so X + Width compares correctly with the page's width.
        if (area.X < 0 || area.Y < 0 || area.Width < 0 || area.Height < 0 ||
            uint64_t(area.X) + uint64_t(area.Width) > width_ || uint64_t(area.Y) + uint64_t(area.Height) > height_)
            return E_INVALIDARG;
        // An empty area succeeds with any buffer, even none, and CopyArea is spared a width or
        // height of 0.
        if (area.Width == 0 || area.Height == 0)
            return S_OK;
        const size_t row_bytes = FrameRowBytes(pixels_, static_cast<uint32_t>(area.Width));
        if (!buffer || stride < row_bytes)
            return E_INVALIDARG;
        // The last row needs no full stride: 10 rows of 90 bytes at stride 100 fit in 9 * 100 + 90
        // = 990 bytes.
        if (uint64_t{stride} * uint64_t(area.Height - 1) + row_bytes > size)
            return WINCODEC_ERR_INSUFFICIENTBUFFER;
        // The row buffer's allocation may throw, and no exception may cross a COM call.
        try {
            return CopyArea(area, stride, buffer);
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader **reader) override {
        if (reader)
            *reader = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    // None: the pixels are device colours.
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext **, UINT *count) override {
        if (!count)
            return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource **thumbnail) override {
        if (thumbnail)
            *thumbnail = nullptr;
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    }

private:
    // The area's rows, a buffer of whole page rows at a time, each packed
    // into the caller's buffer.
    HRESULT CopyArea(const WICRect &area, UINT stride, BYTE *buffer) {
        const size_t source_bytes = pcxpages_row_bytes(width_, pixels_.source);
        // At least one row, however wide, and no more than the area has. Source rows of 3000 bytes
        // give 1048576 / 3000 = 349 rows, so an area of 1000 rows is read as 349, 349 and 302.
        const uint32_t batch = static_cast<uint32_t>(
            std::min<size_t>(static_cast<size_t>(area.Height), std::max<size_t>(1, kCopyBufferBytes / source_bytes)));
        std::vector<uint8_t> rows(source_bytes * batch);
        // Held for the whole loop, so other frames of this decoder wait until the copy ends.
        DocumentAccess access(decoder_);
        for (uint32_t y = 0; y < static_cast<uint32_t>(area.Height); y += batch) {
            const uint32_t count = std::min<uint32_t>(batch, static_cast<uint32_t>(area.Height) - y);
            const uint32_t top = static_cast<uint32_t>(area.Y) + y;
            const pcxpages_status status = pcxpages_read_rows(access.document(), page_, top, top + count,
                                                              pixels_.source, rows.data(), source_bytes);
            // Positive statuses go on: their rows are copied like those of PCXPAGES_OK.
            if (status < 0)
                return ResultOf(status);
            for (uint32_t i = 0; i < count; ++i)
                CopySpan(pixels_, rows.data() + source_bytes * i, static_cast<uint32_t>(area.X),
                         static_cast<uint32_t>(area.Width), buffer + size_t{stride} * (y + i));
        }
        return S_OK;
    }

    IWICBitmapDecoder *decoder_;
    int page_;
    uint32_t width_, height_, dpi_x_, dpi_y_;
    FramePixels pixels_;
};

}  // namespace

HRESULT CreateFrame(IWICBitmapDecoder *decoder, int page, const pcxpages_page_info &info,
                    IWICBitmapFrameDecode **frame) {
    FramePixels pixels{};
    if (!PixelsOfPage(info, &pixels))
        return WINCODEC_ERR_BADIMAGE;
    auto *created = new (std::nothrow) Frame(decoder, page, info, pixels);
    if (!created)
        return E_OUTOFMEMORY;
    *frame = created;
    return S_OK;
}

}  // namespace pcxwic
