// pcxconv's resolution and archive outputs, read back through the real
// libraries.
#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::DecodedImage;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;

// A small bilevel page whose header says `hDpi` x `vDpi`.
Bytes BilevelPageAt(int16_t hDpi, int16_t vDpi) {
    // Nine pixels a row need a second byte, of which only one bit is used.
    pcxtest::PcxImage image = pcxtest::MakePcxImage(9, 3, 1, 1, {{1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                                 {1, 1, 1, 1, 1, 1, 1, 1, 1}});
    // The field is signed, so a header word of 65535 is passed in as -1.
    image.fields.hDpi = hDpi;
    image.fields.vDpi = vDpi;
    return pcxtest::PcxFile(image);
}

// Each case is converted to PNG and to PBM, since the two carry the resolution differently: PNG as
// dots per metre, PNM as a comment in dpi. The metre figures are dpi / 0.0254 rounded to the
// nearest: 200 gives 7874.02, so 7874, and 150 gives 5905.51, so 5906.
TEST_F(Pcxconv, WritesAPlausibleResolutionIntoPngAndPnm) {
    struct Case {
        const char *name;
        int16_t hDpi, vDpi;
        const char *dpiOption;                // nothing: the header's
        uint32_t dotsPerMetreX, dotsPerMetreY;  // 0: no pHYs
        const char *comment;
    };
    // One unusable direction drops both, as 200 by 0 shows, and a header value above 10000 is
    // treated like an unset one. A single --dpi number stands for both directions, and the option
    // wins over the header.
    const Case cases[] = {
        {"fax resolution", 200, 200, nullptr, 7874, 7874, "# resolution 200x200 dpi\n"},
        {"two directions", 300, 150, nullptr, 11811, 5906, "# resolution 300x150 dpi\n"},
        {"unset", 0, 0, nullptr, 0, 0, ""},
        {"65535 as a word", -1, -1, nullptr, 0, 0, ""},
        {"beyond 10000", 20000, 20000, nullptr, 0, 0, ""},
        {"one direction unset", 200, 0, nullptr, 0, 0, ""},
        {"--dpi where the header has none", 0, 0, "204x196", 8031, 7717, "# resolution 204x196 dpi\n"},
        {"--dpi over the header's", 72, 72, "300", 11811, 11811, "# resolution 300x300 dpi\n"},
    };
    for (const Case &c : cases) {
        Put("page.pcx", BilevelPageAt(c.hDpi, c.vDpi));
        for (const char *output : {"page.png", "page.pbm"}) {
            std::vector<std::string> arguments = {"convert", "page.pcx", "-o", output};
            if (c.dpiOption != nullptr)
                arguments.insert(arguments.end(), {"--dpi", c.dpiOption});
            const ToolRun run = Run(arguments);
            // Ends the test at a failed run, as the files of the case before would otherwise be
            // read back below.
            ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        }
        const DecodedImage png = pcxtest::DecodePng(Read("page.png"));
        ASSERT_TRUE(png.ok) << c.name;
        EXPECT_EQ(png.dotsPerUnitX, c.dotsPerMetreX) << c.name;
        EXPECT_EQ(png.dotsPerUnitY, c.dotsPerMetreY) << c.name;
        // Where no resolution is expected, both figures must be 0 and the unit is not looked at.
        if (c.dotsPerMetreX != 0) {
            EXPECT_EQ(png.resolutionUnit, 1) << c.name << ": the unit is the metre";
        }
        const DecodedImage pbm = pcxtest::DecodePnm(Read("page.pbm"));
        ASSERT_TRUE(pbm.ok) << c.name;
        // Compared whole, so an extra comment fails the case just as a missing one does.
        EXPECT_EQ(pbm.pnmComments, c.comment) << c.name;
        EXPECT_EQ(pbm.rgb, png.rgb) << c.name;
    }
}

// The page's own 200 dpi is usable, so the refusal has to come from the option. 0 and 10001 lie
// just outside the two ends of the range, 300x0 has one good direction, and 300x and x300 each
// lack a half.
TEST_F(Pcxconv, RefusesAResolutionOutsideItsRange) {
    Put("page.pcx", BilevelPageAt(200, 200));
    for (const char *dpi : {"0", "10001", "300x", "x300", "300x0", "-5", "300y300", ""}) {
        const ToolRun run = Run({"convert", "page.pcx", "--dpi", dpi});
        // Status 2 is that of a refused command line; a conversion that fails gives 1.
        EXPECT_EQ(run.status, 2) << dpi;
        EXPECT_NE(run.err.find("--dpi takes N or HxV, each from 1 to 10000"), std::string::npos) << run.err;
    }
}

}  // namespace

namespace {

// Pages whose pixels are all black or white, as ImageMagick and netpbm write
// them (ImageMagick gives a DCX file's pages 24 bits), become Group 4 with
// --bilevel; a page with one other pixel, even in its last row, stays as it
// was.  tiffinfo, Pillow and pdfimages read the documents.
TEST_F(Pcxconv, WritesBlackAndWhitePagesOfAnyKindAsGroupFourWithBilevel) {
    // The tool's path is spliced in between two raw strings. The third page leaves black and white
    // only at (20, 8), the last pixel of its 21 by 9, so a check that stopped early would choose
    // Group 4 wrongly; the fourth is coloured throughout, its samples at most 20 * 12 = 240.
    // Splitting tiffinfo's text at the directory headings gives one piece per page, and after two
    // heading lines the ninth column of pdfimages names the encoding. The TIFF pages are compared
    // with the drawn ones as RGB, so that the way they are stored does not matter.
    EXPECT_TRUE(PythonPasses(R"(import subprocess
from PIL import Image
def run(*command):
    return subprocess.run(['timeout', '60'] + list(command), check=True, capture_output=True).stdout.decode()
def picture(width, height, pixel):
    image = Image.new('RGB', (width, height))
    image.putdata([pixel(x, y) for y in range(height) for x in range(width)])
    return image
black_white = lambda x, y: (255,) * 3 if (x // 3 + y // 2) % 3 else (0,) * 3
pages = [picture(40, 20, black_white).convert('1'), picture(33, 17, black_white).convert('1'),
         picture(21, 9, lambda x, y: (128,) * 3 if (x, y) == (20, 8) else black_white(x, y)),
         picture(21, 9, lambda x, y: (x * 12, y * 28, 200))]
names = ['p1.pbm', 'p2.pbm', 'p3.ppm', 'p4.ppm']
for page, name in zip(pages, names):
    page.save(name)
run('/usr/bin/convert', *names, 'dcx:magick.dcx')
open('netpbm.pcx', 'wb').write(subprocess.run(['timeout', '60', 'ppmtopcx', '-24bit', 'p2.pbm'], check=True,
                               capture_output=True).stdout)
open('netpbm-palette.pcx', 'wb').write(subprocess.run(['timeout', '60', 'ppmtopcx', 'p1.pbm'], check=True,
                                       capture_output=True).stdout)
pcxconv = ')" PCXCONV_PATH R"('
cases = [('magick.dcx', pages, [True, True, False, False]), ('netpbm.pcx', pages[1:2], [True]),
         ('netpbm-palette.pcx', pages[:1], [True])]
for input, expected, bilevel in cases:
    stem = input.split('.')[0]
    run(pcxconv, 'convert', '--bilevel', input, '-o', stem + '.tif')
    run(pcxconv, 'convert', '--bilevel', input, '-o', stem + '.pdf')
    directories = run('tiffinfo', stem + '.tif').split('TIFF Directory')[1:]
    assert len(directories) == len(expected), (input, len(directories))
    for number, (directory, group4) in enumerate(zip(directories, bilevel), 1):
        shown = 'Compression Scheme: CCITT Group 4' in directory
        assert shown == group4, (input, number, directory)
    images = run('pdfimages', '-list', stem + '.pdf').splitlines()[2:]
    assert [line.split()[8] == 'ccitt' for line in images] == bilevel, (input, images)
    with Image.open(stem + '.tif') as tiff:
        for number, page in enumerate(expected):
            tiff.seek(number)
            assert tiff.size == page.size and tiff.convert('RGB').tobytes() == page.convert('RGB').tobytes(), \
                (input, number + 1)
)"));
}

}  // namespace
