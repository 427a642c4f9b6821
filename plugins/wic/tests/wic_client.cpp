// A WIC client as viewers and thumbnail makers are: it asks the imaging
// factory for a decoder of each file, which WIC chooses by the registered
// patterns, and reads every frame whole, in rectangles out of order, and
// converted to 32bppBGRA.  It knows nothing of the codec but its container
// format.
//
//   wic_client OUTDIR FILE...   writes STEM.native.ppm and STEM.bgra.ppm per
//                               frame (STEM-N for the frames of a file of
//                               several, N from 1, as pcxconv names pages)
//                               and reports each file
//   wic_client --refuse FILE... every file must be refused, by the factory
//                               and by the codec's Initialize
// Exit status 1 when anything is not as it should be.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <wincodec.h>

namespace {

// The codec's container format (plugins/wic/codec_ids.h).
const GUID kPcxContainer = {0x5550d605, 0xabd5, 0x473e, {0xbe, 0xfd, 0xd9, 0x11, 0x33, 0xc6, 0xdd, 0x6d}};

// Created by main before any file is handled and released there after the last one; the helpers
// below use it without taking a reference of their own.
IWICImagingFactory *g_factory = nullptr;

// Reports a failure and answers true, so calls can be chained with && or || and the first one that
// fails is printed and stops the chain.
bool Failed(HRESULT hr, const std::string &what) {
    if (SUCCEEDED(hr))
        return false;
    std::printf("FAIL: %s: 0x%08lx\n", what.c_str(), static_cast<unsigned long>(hr));
    return true;
}

// Accepts null and leaves null behind, so clean-up code can release whatever was obtained, and a
// pointer can be passed to the next creating call without keeping a stale value.
template <typename T> void Release(T *&object) {
    if (object)
        object->Release();
    object = nullptr;
}

// Uses the ANSI code page, in which a narrow main receives its arguments. The length of -1 makes
// the count include the terminator: "a.pcx" converts to 6 units and is cut back to 5. A failed
// conversion gives an empty string.
std::wstring Wide(const std::string &text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return wide;
}

// Text whose UTF-8 form does not fit into 512 bytes makes the conversion return 0 and comes back
// empty rather than cut short.
std::string Narrow(const wchar_t *text) {
    char buffer[512];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return length > 0 ? std::string(buffer) : std::string();
}

// Only a label for the report; frames of any container are read, whichever name it gets here.
std::string ContainerName(const GUID &container) {
    if (container == kPcxContainer)
        return "pcxfilter";
    if (container == GUID_ContainerFormatPng)
        return "png";
    return "other";
}

struct FormatName {
    const GUID *format;
    const char *name;
};

// The formats ReadFrame accepts; any other fails the frame. A format added here needs its branch
// in Rgb, whose last case takes a pixel as a palette index, and a place in ReadFrame's test for
// indexed formats if it has a palette.
const FormatName kFormats[] = {
    {&GUID_WICPixelFormatBlackWhite, "BlackWhite"}, {&GUID_WICPixelFormat1bppIndexed, "1bppIndexed"},
    {&GUID_WICPixelFormat2bppIndexed, "2bppIndexed"}, {&GUID_WICPixelFormat4bppIndexed, "4bppIndexed"},
    {&GUID_WICPixelFormat8bppIndexed, "8bppIndexed"}, {&GUID_WICPixelFormat8bppGray, "8bppGray"},
    {&GUID_WICPixelFormat24bppBGR, "24bppBGR"},     {&GUID_WICPixelFormat32bppBGR, "32bppBGR"},
    {&GUID_WICPixelFormat32bppBGRA, "32bppBGRA"},
};

const char *NameOf(const GUID &format) {
    for (const FormatName &entry : kFormats)
        if (*entry.format == format)
            return entry.name;
    return nullptr;
}

// Asks WIC's own description of the format instead of keeping the depths in kFormats. The result
// stays 0 when any step of the lookup fails.
UINT BitsPerPixel(const GUID &format) {
    IWICComponentInfo *info = nullptr;
    IWICPixelFormatInfo *pixel = nullptr;
    UINT bits = 0;
    if (SUCCEEDED(g_factory->CreateComponentInfo(format, &info)) &&
        SUCCEEDED(info->QueryInterface(__uuidof(IWICPixelFormatInfo), reinterpret_cast<void **>(&pixel))))
        pixel->GetBitsPerPixel(&bits);
    Release(pixel);
    Release(info);
    return bits;
}

// The pixels of one frame in its own format, rows `stride` bytes apart.
struct Pixels {
    // CopyArea derives the stride from `bits`, so that must be set before it is called; width and
    // height too, unless a rectangle supplies them.
    UINT width = 0, height = 0, bits = 0, stride = 0;
    std::vector<BYTE> bytes;

    // From 8 bits up, a pixel's bytes are joined with the first one highest: the bytes 10 20 30 FF
    // (hex) of a BGRA pixel give 0x102030FF, so alpha is the low byte. This serves comparison; Rgb
    // reads the colour bytes itself.
    unsigned Value(UINT x, UINT y) const {
        const BYTE *row = bytes.data() + size_t{stride} * y;
        if (bits >= 8) {
            unsigned value = 0;
            for (UINT i = 0; i < bits / 8; ++i)
                value = value << 8 | row[x * (bits / 8) + i];
            return value;
        }
        // Below 8 bits the leftmost pixel sits in the highest bits of its byte. At 2 bits per
        // pixel, x = 5 starts at bit 10: byte 1, bit 2 from the top, so the byte is shifted right
        // by 8 - 2 - 2 = 4 and masked with 3.
        const size_t bit = size_t{x} * bits;
        return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
};

// With a null `rect` the whole source is copied, and the caller has filled in width and height
// from GetSize. With a rectangle, its own size replaces them.
bool CopyArea(IWICBitmapSource *source, const WICRect *rect, Pixels *pixels) {
    if (rect) {
        pixels->width = static_cast<UINT>(rect->Width);
        pixels->height = static_cast<UINT>(rect->Height);
    }
    // A stride longer than the row, as bitmaps in memory have.
    pixels->stride = ((pixels->width * pixels->bits + 7) / 8 + 7) & ~3u;
    // Bytes the source leaves unwritten stay 0xA5 instead of looking like black or zero. In a
    // converted frame such a pixel has alpha 0xA5 and fails the opacity test in WriteConverted.
    // The stride above adds 4 to 7 bytes: a row of 2 bytes gets 8, a row of 5 gets 12.
    pixels->bytes.assign(size_t{pixels->stride} * pixels->height, 0xA5);
    return !Failed(source->CopyPixels(rect, pixels->stride, static_cast<UINT>(pixels->bytes.size()),
                                      pixels->bytes.data()),
                   "CopyPixels");
}

// The frame read in tiles from its last to its first, each compared with the
// whole frame.  The columns start where a byte boundary does not divide a
// row of fewer than 8 bits per pixel, but for `aligned` (wine's own codecs
// copy such rectangles only from byte boundaries on).
bool TilesMatch(IWICBitmapSource *frame, const Pixels &whole, bool aligned) {
    // The cuts between three columns. A width of 100 gives 0, 33, 67, 100, and with `aligned` 0,
    // 32, 64, 100; multiples of 8 pixels fall on byte boundaries at every depth, 1 bit per pixel
    // included.
    UINT xs[] = {0, whole.width / 3, whole.width / 3 + (whole.width - whole.width / 3) / 2 + 1, whole.width};
    if (aligned) {
        xs[1] &= ~7u;
        xs[2] &= ~7u;
    }
    const UINT ys[] = {0, whole.height / 4 + 1, whole.height / 2 + 3, whole.height};
    for (int row = 2; row >= 0; --row) {
        for (int column = 2; column >= 0; --column) {
            // Tiles that are empty or would pass the frame's edge are left out, as small frames
            // produce them. A height of 1 gives the cuts 0, 1, 3, 1, so only the top row of tiles
            // is read.
            if (xs[column] >= xs[column + 1] || ys[row] >= ys[row + 1] || xs[column + 1] > whole.width ||
                ys[row + 1] > whole.height)
                continue;
            const WICRect rect = {static_cast<INT>(xs[column]), static_cast<INT>(ys[row]),
                                  static_cast<INT>(xs[column + 1] - xs[column]),
                                  static_cast<INT>(ys[row + 1] - ys[row])};
            Pixels tile;
            // A tile has the frame's depth; its width, height and stride come from the rectangle
            // in CopyArea.
            tile.bits = whole.bits;
            if (!CopyArea(frame, &rect, &tile))
                return false;
            for (UINT y = 0; y < tile.height; ++y)
                for (UINT x = 0; x < tile.width; ++x)
                    if (tile.Value(x, y) != whole.Value(rect.X + x, rect.Y + y)) {
                        std::printf("FAIL: the rectangle at (%d,%d) differs from the whole frame at (%u,%u)\n",
                                    rect.X, rect.Y, rect.X + x, rect.Y + y);
                        return false;
                    }
        }
    }
    return true;
}

// WIC fills a palette object that the caller supplies, so an empty one is created first. The count
// is asked before the colours to size the vector; if CopyPalette fails, the count is still 0 and
// `colours` ends up empty.
bool Palette(IWICBitmapSource *frame, std::vector<WICColor> *colours) {
    IWICPalette *palette = nullptr;
    if (Failed(g_factory->CreatePalette(&palette), "CreatePalette"))
        return false;
    UINT count = 0;
    bool good = !Failed(frame->CopyPalette(palette), "CopyPalette") &&
                !Failed(palette->GetColorCount(&count), "GetColorCount");
    colours->assign(count, 0);
    if (good && count > 0)
        good = !Failed(palette->GetColors(count, colours->data(), &count), "GetColors");
    Release(palette);
    return good;
}

// One pixel as red, green and blue.
bool Rgb(const GUID &format, const Pixels &pixels, const std::vector<WICColor> &palette, UINT x, UINT y,
         BYTE rgb[3]) {
    const unsigned value = pixels.Value(x, y);
    if (format == GUID_WICPixelFormatBlackWhite) {
        rgb[0] = rgb[1] = rgb[2] = value ? 255 : 0;
    } else if (format == GUID_WICPixelFormat8bppGray) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<BYTE>(value);
    } else if (format == GUID_WICPixelFormat24bppBGR || format == GUID_WICPixelFormat32bppBGR ||
               format == GUID_WICPixelFormat32bppBGRA) {
        // The blue byte comes first in memory, so the three are taken in reverse. The step of bits
        // / 8 bytes passes over the fourth byte of the 32-bit formats.
        const BYTE *bgr = pixels.bytes.data() + size_t{pixels.stride} * y + size_t{x} * (pixels.bits / 8);
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
    } else if (value < palette.size()) {
        // A WICColor is 0xAARRGGBB: 0xFF102030 gives red 0x10, green 0x20 and blue 0x30, and the
        // alpha is dropped.
        rgb[0] = static_cast<BYTE>(palette[value] >> 16);
        rgb[1] = static_cast<BYTE>(palette[value] >> 8);
        rgb[2] = static_cast<BYTE>(palette[value]);
    } else {
        // An index with no colour is an error of the frame, not something to paint black; it ends
        // WritePpm as well.
        std::printf("FAIL: index %u beyond the palette's %zu colours\n", value, palette.size());
        return false;
    }
    return true;
}

bool WritePpm(const std::string &path, const GUID &format, const Pixels &pixels,
              const std::vector<WICColor> &palette) {
    // All pixels are converted before the file is opened, so a bad palette index leaves no partial
    // file behind.
    std::vector<BYTE> rgb(size_t{pixels.width} * pixels.height * 3);
    for (UINT y = 0; y < pixels.height; ++y)
        for (UINT x = 0; x < pixels.width; ++x)
            if (!Rgb(format, pixels, palette, x, y, &rgb[(size_t{y} * pixels.width + x) * 3]))
                return false;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::printf("FAIL: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(file, "P6\n%u %u\n255\n", pixels.width, pixels.height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered bytes may only fail to reach the disk then.
    return std::fclose(file) == 0 && written;
}

// As a thumbnail consumer sees the frame: converted to 32bppBGRA, opaque.
bool WriteConverted(IWICBitmapSource *frame, const std::string &path) {
    IWICBitmapSource *converted = nullptr;
    if (Failed(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted), "WICConvertBitmapSource"))
        return false;
    Pixels pixels;
    // Fixed by the format asked for in the conversion, and needed by CopyArea for the stride.
    pixels.bits = 32;
    bool good = !Failed(converted->GetSize(&pixels.width, &pixels.height), "GetSize") &&
                CopyArea(converted, nullptr, &pixels);
    for (UINT y = 0; good && y < pixels.height; ++y)
        for (UINT x = 0; good && x < pixels.width; ++x)
            if ((pixels.Value(x, y) & 0xFF) != 0xFF) {
                std::printf("FAIL: %s: pixel (%u,%u) is not opaque\n", path.c_str(), x, y);
                good = false;
            }
    good = good && WritePpm(path, GUID_WICPixelFormat32bppBGRA, pixels, {});
    Release(converted);
    return good;
}

// Checks and writes one frame, both in its own format and converted. `ours` says that the
// pcxfilter codec made it, which selects the stricter tiles that may start inside a byte.
bool ReadFrame(IWICBitmapDecoder *decoder, UINT index, const std::string &stem, bool ours) {
    IWICBitmapFrameDecode *frame = nullptr;
    if (Failed(decoder->GetFrame(index, &frame), stem + ": GetFrame"))
        return false;
    Pixels whole;
    GUID format{};
    double dpi_x = 0, dpi_y = 0;
    bool good = !Failed(frame->GetSize(&whole.width, &whole.height), "GetSize") &&
                !Failed(frame->GetPixelFormat(&format), "GetPixelFormat") &&
                !Failed(frame->GetResolution(&dpi_x, &dpi_y), "GetResolution");
    const char *name = NameOf(format);
    if (good && !name) {
        std::printf("FAIL: %s: a pixel format this client does not know\n", stem.c_str());
        good = false;
    }
    whole.bits = good ? BitsPerPixel(format) : 0;
    std::vector<WICColor> palette;
    const bool indexed = format == GUID_WICPixelFormat1bppIndexed || format == GUID_WICPixelFormat2bppIndexed ||
                         format == GUID_WICPixelFormat4bppIndexed || format == GUID_WICPixelFormat8bppIndexed;
    // The order matters: the whole copy is what the tiles are compared with, and the palette must
    // be loaded before WritePpm looks up indices. The first failure skips the rest.
    good = good && CopyArea(frame, nullptr, &whole) && TilesMatch(frame, whole, !ours) &&
           (!indexed || Palette(frame, &palette)) && WritePpm(stem + ".native.ppm", format, whole, palette) &&
           WriteConverted(frame, stem + ".bgra.ppm");
    if (good)
        std::printf("  frame %u: %u x %u, %s, %g x %g dpi%s\n", index + 1, whole.width, whole.height, name, dpi_x,
                    dpi_y, indexed ? (", " + std::to_string(palette.size()) + " colours").c_str() : "");
    Release(frame);
    return good;
}

// The codec's own view of the content, through its class as WIC lists it.
void ReportCodec(IWICBitmapDecoder *decoder, const std::wstring &path) {
    IWICBitmapDecoderInfo *info = nullptr;
    wchar_t text[256];
    UINT length = 0;
    if (!Failed(decoder->GetDecoderInfo(&info), "GetDecoderInfo") &&
        !Failed(info->GetMimeTypes(256, text, &length), "GetMimeTypes"))
        std::printf("  decoder: %s\n", Narrow(text).c_str());
    Release(info);
    // A second decoder, created by container format, is asked for the capability, because the one
    // passed in is already initialized with the file. It gets a newly opened stream of its own.
    IWICBitmapDecoder *fresh = nullptr;
    IWICStream *stream = nullptr;
    DWORD capability = 0;
    if (!Failed(g_factory->CreateDecoder(kPcxContainer, nullptr, &fresh), "CreateDecoder") &&
        !Failed(g_factory->CreateStream(&stream), "CreateStream") &&
        !Failed(stream->InitializeFromFilename(path.c_str(), GENERIC_READ), "InitializeFromFilename") &&
        !Failed(fresh->QueryCapability(stream, &capability), "QueryCapability"))
        std::printf("  capability: %s\n", capability == (WICBitmapDecoderCapabilityCanDecodeAllImages |
                                                         WICBitmapDecoderCapabilityCanDecodeSomeImages)
                                              ? "all images"
                                              : std::to_string(capability).c_str());
    Release(stream);
    Release(fresh);
}

// The directory goes first, so a dot in it cannot be taken for the extension: "v1.2/page" gives
// "page". Inputs that share a stem write to the same output names.
std::string Stem(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find_last_of('.'));
}

bool ReadFile(const std::string &out, const std::string &path) {
    IWICBitmapDecoder *decoder = nullptr;
    const std::wstring wide = Wide(path);
    if (Failed(g_factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &decoder),
               path + ": CreateDecoderFromFilename"))
        return false;
    GUID container{};
    UINT frames = 0;
    bool good = !Failed(decoder->GetContainerFormat(&container), "GetContainerFormat") &&
                !Failed(decoder->GetFrameCount(&frames), "GetFrameCount");
    if (good) {
        std::printf("%s: container %s, %u frames\n", path.c_str(), ContainerName(container).c_str(), frames);
        if (container == kPcxContainer)
            ReportCodec(decoder, wide);
    }
    // The last frame first: a frame is reached without its predecessors.
    for (UINT i = frames; good && i-- > 0;) {
        // The loop condition tests i before lowering it, so the body sees frames - 1 down to 0,
        // and a count of 0 runs no pass although i is unsigned.
        std::string stem = out + "/" + Stem(path);
        if (frames > 1) {
            // Numbered as pcxconv numbers pages: all of one width.
            const std::string number = std::to_string(i + 1);
            // Pads with zeros to the width of the frame count: of 12 frames, the third is "-03"
            // and the twelfth "-12".
            stem += "-" + std::string(std::to_string(frames).size() - number.size(), '0') + number;
        }
        good = ReadFrame(decoder, i, stem, container == kPcxContainer);
    }
    Release(decoder);
    return good;
}

// Tries the file in two ways, since the factory's choice depends on the registered patterns while
// Initialize reaches the codec directly. The file passes only when both fail.
bool Refused(const std::string &path) {
    const std::wstring wide = Wide(path);
    IWICBitmapDecoder *decoder = nullptr;
    HRESULT chosen = g_factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                          WICDecodeMetadataCacheOnDemand, &decoder);
    Release(decoder);
    IWICStream *stream = nullptr;
    // From here `own` keeps the first failure, as each later step runs only while the earlier ones
    // succeeded. `decoder` can be reused because Release has set it to null.
    HRESULT own = g_factory->CreateDecoder(kPcxContainer, nullptr, &decoder);
    if (SUCCEEDED(own))
        own = g_factory->CreateStream(&stream);
    if (SUCCEEDED(own))
        own = stream->InitializeFromFilename(wide.c_str(), GENERIC_READ);
    if (SUCCEEDED(own))
        own = decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand);
    Release(stream);
    Release(decoder);
    std::printf("%s: factory 0x%08lx, Initialize 0x%08lx\n", path.c_str(), static_cast<unsigned long>(chosen),
                static_cast<unsigned long>(own));
    if (SUCCEEDED(chosen) || SUCCEEDED(own)) {
        std::printf("FAIL: %s was not refused\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wic_client OUTDIR FILE... | wic_client --refuse FILE...\n");
        return 2;
    }
    // COM must be initialized before the factory can be created; the || keeps CoCreateInstance
    // from running when that failed.
    if (Failed(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "CoInitializeEx") ||
        Failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IWICImagingFactory), reinterpret_cast<void **>(&g_factory)),
               "CoCreateInstance(CLSID_WICImagingFactory)"))
        return 1;
    const std::string first = argv[1];
    bool good = true;
    for (int i = 2; i < argc; ++i)
        good = (first == "--refuse" ? Refused(argv[i]) : ReadFile(first, argv[i])) && good;
    // The factory has to go before CoUninitialize, which may unload the DLL its code lives in.
    Release(g_factory);
    CoUninitialize();
    return good ? 0 : 1;
}
