/*
 * Delays the choice of a page's output layout until its pixels have shown which one fits. Begin
 * sets up a one-bit row buffer, and each WriteLine packs its row into it while AsBits finds only
 * black and white. If that holds to the end, Finish replays the buffer to the inner writer as a
 * bilevel page. Otherwise PassThroughFrom begins the inner page in its own layout, rebuilds the
 * kept rows, and through_ sends all later calls directly on.
 */
#include "pcxfilter/hostkit/bilevel_pages.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pcxhost {

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Sets pixel x of a 1, 4 or 8-bit line to `value`, as PixelValue reads it.
void SetPixelValue(const PixelLayout &layout, uint8_t *line, uint32_t x, uint32_t value) {
    const uint32_t bits = layout.bitsPerPixel;
    const size_t bit = size_t{x} * bits;
    // Pixels fill a byte from its high bits down: with 4 bits, x = 3 starts at bit 12, so byte 1,
    // shift 0, mask 0x0F. The neighbouring pixel in that byte is kept.
    const int shift = static_cast<int>(8 - bits - bit % 8);
    const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
    line[bit / 8] = static_cast<uint8_t>((line[bit / 8] & ~mask) | ((value << shift) & mask));
}

class BlackAndWhiteToBilevel : public PageWriter {
public:
    explicit BlackAndWhiteToBilevel(PageWriter &inner) : inner_(inner) {}

    // Outside the pass-through case the inner writer is not begun here, so its refusal of the page
    // surfaces only from a later WriteLine or from Finish.
    bool Begin(const PageFormat &format) override {
        format_ = format;
        through_ = format.layout.kind == PixelKind::Bilevel;
        if (through_)
            return Passed(inner_.Begin(format));
        bilevel_ = PixelLayout{PixelKind::Bilevel, 1, format.layout.width};
        rowBytes_ = bilevel_.LineBytes();
        // Taken at once, before a line: the bits of the whole page.
        bits_.reserve(rowBytes_ * format.height);
        row_.assign(rowBytes_, 0);
        return true;
    }

    bool WriteLine(const uint8_t *line) override {
        if (through_)
            return Passed(inner_.WriteLine(line));
        if (AsBits(line)) {
            bits_.insert(bits_.end(), row_.begin(), row_.end());
            return true;
        }
        return PassThroughFrom(line);
    }

    bool Finish() override {
        if (through_)
            return Passed(inner_.Finish());
        PageFormat bilevel = format_;
        bilevel.layout = bilevel_;
        // The rows now hold 1 for white and 0 for black, no longer indexes into the page's
        // palette.
        bilevel.palette = Palette{};
        if (!Passed(inner_.Begin(bilevel)))
            return false;
        for (size_t at = 0; at < bits_.size(); at += rowBytes_)
            if (!Passed(inner_.WriteLine(bits_.data() + at)))
                return false;
        return Passed(inner_.Finish());
    }

private:
    enum class Tone { Black, White, Other };

    bool Passed(bool ok) { return ok || Fail(inner_.error()); }

    Tone ToneOf(Rgb colour) const {
        return colour == kBlack ? Tone::Black : colour == kWhite ? Tone::White : Tone::Other;
    }

    // Not const: on a palette page it records the first index seen for black and for white.
    Tone ToneAt(const uint8_t *line, uint32_t x) {
        const PixelLayout &layout = format_.layout;
        if (layout.kind == PixelKind::Rgb)
            return ToneOf(Rgb{line[3 * x], line[3 * x + 1], line[3 * x + 2]});
        const uint32_t value = PixelValue(layout, line, x);
        if (layout.kind == PixelKind::Grey)
            return value == 0 ? Tone::Black : value == layout.Levels() - 1 ? Tone::White : Tone::Other;
        const Tone tone = ToneOf(format_.palette.entries[value]);
        if (tone == Tone::Other)
            return tone;
        // One index a tone, so that the rows can be given back index for
        // index; a second one counts as another colour.
        std::optional<uint32_t> &index = tone == Tone::Black ? blackIndex_ : whiteIndex_;
        // If entries 0 and 7 are both black and 0 is met first, 7 yields Other and the page keeps
        // its own layout.
        if (!index)
            index = value;
        return *index == value ? tone : Tone::Other;
    }

    // The line into row_, 1 = white; false at a pixel of another colour.
    bool AsBits(const uint8_t *line) {
        // Bits are only ever set below, so what the previous row left must go first. Pixel 10, if
        // white, sets 0x20 in byte 1.
        std::fill(row_.begin(), row_.end(), 0);
        for (uint32_t x = 0; x < format_.layout.width; ++x) {
            const Tone tone = ToneAt(line, x);
            if (tone == Tone::Other)
                return false;
            if (tone == Tone::White)
                row_[x / 8] = static_cast<uint8_t>(row_[x / 8] | (0x80 >> (x % 8)));
        }
        return true;
    }

    // The rows kept, in the page's layout, then `line`; every line after it
    // goes straight through.
    bool PassThroughFrom(const uint8_t *line) {
        // Set first, so that WriteLine and Finish go directly to the inner writer from now on.
        through_ = true;
        if (!Passed(inner_.Begin(format_)))
            return false;
        std::vector<uint8_t> restored(format_.layout.LineBytes());
        for (size_t at = 0; at < bits_.size(); at += rowBytes_) {
            Restore(bits_.data() + at, restored.data());
            if (!Passed(inner_.WriteLine(restored.data())))
                return false;
        }
        // Swapping with an empty vector releases the memory, where clear() would keep the capacity
        // for the rest of the page.
        std::vector<uint8_t>().swap(bits_);
        return Passed(inner_.WriteLine(line));
    }

    void Restore(const uint8_t *bits, uint8_t *line) const {
        const PixelLayout &layout = format_.layout;
        for (uint32_t x = 0; x < layout.width; ++x) {
            const bool white = PixelValue(bilevel_, bits, x) != 0;
            if (layout.kind == PixelKind::Rgb)
                std::fill_n(line + 3 * size_t{x}, 3, white ? 255 : 0);
            else if (layout.kind == PixelKind::Grey)
                SetPixelValue(layout, line, x, white ? layout.Levels() - 1 : 0);
            else
                SetPixelValue(layout, line, x, white ? *whiteIndex_ : *blackIndex_);
        }
    }

    PageWriter &inner_;
    PageFormat format_{};
    PixelLayout bilevel_{PixelKind::Bilevel, 1, 1};
    size_t rowBytes_ = 0;
    bool through_ = false;
    std::vector<uint8_t> bits_;  // the rows so far, rowBytes_ each
    std::vector<uint8_t> row_;
    // Held across rows, as Restore needs the same indexes for the whole page; Begin resets neither
    // these nor bits_, so a writer serves one page.
    std::optional<uint32_t> blackIndex_, whiteIndex_;
};

}  // namespace

std::unique_ptr<PageWriter> MakeBilevelWhereBlackAndWhite(PageWriter &inner) {
    return std::make_unique<BlackAndWhiteToBilevel>(inner);
}

}  // namespace pcxhost
