// A C++ host built against an installed pcxfilter: loads the module through
// the host kit and prints, per page of each image, its size and a checksum
// of its scan lines.
//
//   cxx_host IMAGE FILE_ID
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostkit/memory_file.h"
#include "hostkit/module.h"
#include "hostkit/session.h"

namespace {

// Sums each section's lines with FNV-1a over the bytes the header implies.
class PageSummary : public pcxhost::OutputHandler {
public:
    void OnSectionKind(uint32_t, uint32_t, uint32_t) override {}
    void OnAbort(uint32_t) override { aborted_ = true; }
    void OnBitmapHeader(const BitmapHeader &header) override {
        header_ = header;
        lines_ = 0;
        checksum_ = 2166136261u;
    }
    void OnPaletteBegin() override {}
    void OnPaletteEntry(uint8_t, uint8_t, uint8_t) override {}
    void OnPaletteEnd() override {}
    void OnScanLine(const uint8_t *line) override {
        ++lines_;
        for (uint64_t i = 0; i < pcxhost::ScanLineBytes(header_); ++i)
            checksum_ = (checksum_ ^ line[i]) * 16777619u;
    }
    uint32_t OnBreak(uint32_t code, uint32_t) override {
        lastBreak_ = code;
        return code == BreakLine ? 0 : 1;
    }

    void Print(int page) const {
        std::printf("page %d: %dx%d, %u bits per pixel, %d lines, checksum %08x%s\n", page, header_.imageWidth,
                    header_.imageHeight, header_.bitsPerPixel, lines_, checksum_, aborted_ ? ", unreadable" : "");
    }
    bool morePages() const { return lastBreak_ == BreakSection; }

private:
    BitmapHeader header_{};
    int lines_ = 0;
    uint32_t checksum_ = 0;
    uint32_t lastBreak_ = 0;
    bool aborted_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cxx_host IMAGE FILE_ID\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "cxx_host: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string error;
    auto module = pcxhost::Module::Load(PCXFILTER_MODULE_PATH, &error);
    if (module == nullptr) {
        std::fprintf(stderr, "cxx_host: %s\n", error.c_str());
        return 1;
    }

    pcxhost::MemoryFile file(std::vector<uint8_t>(std::istreambuf_iterator<char>(input), {}));
    PageSummary summary;
    pcxhost::Session session(module->routines(), file.hostFile(), &summary);
    if (!session.ok())
        return 1;
    std::printf("%s\n", session.Open(static_cast<uint16_t>(std::atoi(argv[2]))).formatName);
    for (int page = 1;; ++page) {
        session.Section();
        session.Read();
        summary.Print(page);
        if (!summary.morePages())
            return 0;
    }
}
