// pcxconv info: each page as stored beside what the module delivers, the
// --json document against its documented schema, and why a page cannot be
// read, said alike by info and convert.
#include <filesystem>
#include <fstream>

#include "tests/tool/tool_fixture.h"

namespace {

using pcxtest::Bytes;
using pcxtest::ToolRun;
using Pcxconv = pcxtest::Pcxconv;
namespace fs = std::filesystem;

// A PCX header of `fields` with `dataBytes` literal zero bytes behind it.
Bytes PcxWithData(const pcxtest::PcxFields &fields, size_t dataBytes) {
    Bytes file = pcxtest::PcxHeader(fields);
    // Zero bytes are literals because a PCX run starts with a byte whose top two bits are set. The
    // size is added to the header's own, so the header stays as built.
    file.resize(file.size() + dataBytes, 0);
    return file;
}

// The fields come in by value and the changed copy goes back, so a call nests straight into
// PcxWithData. The values are signed, which lets a test store -1.
pcxtest::PcxFields WithDpi(pcxtest::PcxFields fields, int16_t horizontal, int16_t vertical) {
    fields.hDpi = horizontal;
    fields.vDpi = vertical;
    return fields;
}

// A DCX file whose directory lists `offsets` and whose bytes behind the
// directory are `body`, so that pages may lie anywhere, even nowhere.
Bytes DcxWithDirectory(const std::vector<uint32_t> &offsets, const Bytes &body) {
    // The DCX identifier 0x3ADE68B1, low byte first.
    Bytes file = {0xB1, 0x68, 0xDE, 0x3A};
    for (const uint32_t offset : offsets)
        pcxtest::AppendDwordLe(file, offset);
    // A zero entry ends the directory, so the body starts at byte 4 + 4 * (n + 1) for n offsets:
    // byte 20 for three. Callers work out their offsets from this, and nothing here checks them.
    pcxtest::AppendDwordLe(file, 0);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Compares the whole standard output of info for six files. In each page's text the first line is
// what the module delivers and the second what the header stores, so the two may differ: a 2-bit
// page is delivered with 4 bits per pixel. Windows include both corners, which is why
// (0,0)-(60,32) is 61 x 33.
TEST_F(Pcxconv, DescribesEachPageAsStoredBesideWhatTheModuleDelivers) {
    Copy("pages.dcx");
    Copy("four-colours.pcx");
    Copy("eight-colours.pcx");
    Copy("snapshot-16.snap");
    // Two data bytes are the one line of an 8 x 1 bilevel page, whose expected text gives 2 bytes
    // per line. Neither 0 nor 30000 counts as a given resolution, so the stored part says "dpi not
    // given" for both directions at once.
    Put("no-dpi.pcx", PcxWithData(WithDpi(pcxtest::PcxGeometry(8, 1, 1, 1), 0, 30000), 2));
    // One usable direction is not enough: the header's 300 is reported as stored, but the page
    // still gets the assumed 200x200 for both directions.
    Put("one-dpi.pcx", PcxWithData(WithDpi(pcxtest::PcxGeometry(8, 1, 1, 1), 300, -1), 2));
    struct Case {
        std::string file, out;
    };
    // In the no-dpi text, "0x30000" is 0 by 30000 written as horizontal x vertical, not a
    // hexadecimal number. The assumed resolution depends on the format: 200x200 for the PCX files
    // here, 96x96 for the Snapshot, which stores none.
    const std::vector<Case> cases = {
        {"pages.dcx",
         "pages.dcx: DCX, 3 pages\n"
         "  page 1: 61 x 33, palette, 4 bits per pixel, 16 palette entries\n"
         "    stored at byte 20: 4 planes x 1 bit, version 5, encoding 1, palette information 1, "
         "window (0,0)-(60,32), 8 bytes per line, 72 x 72 dpi; dpi 72x72 (stored)\n"
         "  page 2: 80 x 60, palette, 8 bits per pixel, 256 palette entries\n"
         "    stored at byte 1153: 1 plane x 8 bits, version 5, encoding 1, palette information 1, "
         "window (0,0)-(79,59), 80 bytes per line, 72 x 72 dpi; dpi 72x72 (stored)\n"
         "  page 3: 101 x 61, bilevel, 1 bit per pixel\n"
         "    stored at byte 7747: 1 plane x 1 bit, version 5, encoding 1, palette information 1, "
         "window (0,0)-(100,60), 14 bytes per line, 72 x 72 dpi; dpi 72x72 (stored)\n"},
        // The module delivers both as 4 bits per pixel; the file says more.
        {"four-colours.pcx",
         "four-colours.pcx: PCX, 1 page\n"
         "  page 1: 45 x 20, palette, 4 bits per pixel, 16 palette entries\n"
         "    stored: 1 plane x 2 bits, version 5, encoding 1, palette information 1, window (0,0)-(44,19), "
         "12 bytes per line, 72 x 72 dpi; dpi 72x72 (stored)\n"},
        {"eight-colours.pcx",
         "eight-colours.pcx: PCX, 1 page\n"
         "  page 1: 40 x 21, palette, 4 bits per pixel, 8 palette entries\n"
         "    stored: 3 planes x 1 bit, version 5, encoding 1, palette information 1, window (0,0)-(39,20), "
         "6 bytes per line, 72 x 72 dpi; dpi 72x72 (stored)\n"},
        {"snapshot-16.snap",
         "snapshot-16.snap: Ami Pro Snapshot, 1 page\n"
         "  page 1: 32 x 16, palette, 4 bits per pixel, 16 palette entries\n"
         "    stored: 4 planes x 1 bit, 32 x 16 pixels, 4 bytes per line, lines stored raw; dpi 96x96 (assumed; none stored)\n"},
        {"no-dpi.pcx",
         "no-dpi.pcx: PCX, 1 page\n"
         "  page 1: 8 x 1, bilevel, 1 bit per pixel\n"
         "    stored: 1 plane x 1 bit, version 5, encoding 1, palette information 1, window (0,0)-(7,0), "
         "2 bytes per line, dpi not given; dpi 200x200 (assumed; stored 0x30000, not given)\n"},
        {"one-dpi.pcx",
         "one-dpi.pcx: PCX, 1 page\n"
         "  page 1: 8 x 1, bilevel, 1 bit per pixel\n"
         "    stored: 1 plane x 1 bit, version 5, encoding 1, palette information 1, window (0,0)-(7,0), "
         "2 bytes per line, dpi 300 x not given; dpi 200x200 (assumed; stored 300x-1, not given)\n"},
    };
    // The checks are EXPECTs, so one wrong file does not hide the results of those after it.
    for (const Case &c : cases) {
        const ToolRun run = Run({"info", c.file});
        EXPECT_EQ(run.status, 0) << c.file << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.file;
        EXPECT_EQ(run.err, "") << c.file;
    }
}

// The pages of a DCX file whose directory names one page 32,767 times are
// described from their headers up to the page limit, as convert would read
// them; no line is decoded, so this stays quick however large the page.
TEST_F(Pcxconv, DescribesADirectoryOfRepeatedPagesUpToThePageLimit) {
    // Each of the 32,767 entries holds 131076, the first byte behind the directory: 4 identifier
    // bytes, then 32,768 dwords counting the ending zero. If the number of entries changes, the
    // offset must change with it.
    std::vector<uint32_t> offsets(32767, 4 + 4 * 32768);
    Put("many.dcx", DcxWithDirectory(offsets, Read(Copy("rings.pcx"))));
    const ToolRun run = Run({"info", "many.dcx"});
    // Reaching the limit is a failure in the exit status, although the pages before it are still
    // described.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pcxconv: many.dcx: stopped: the file has more pages than the limit of 4096 (see --limit)\n");
    // The line breaks at both ends pin the whole line, so page 4096 must be described in full as
    // the last page before the stop.
    EXPECT_NE(run.out.find("\n  page 4096: 101 x 61, bilevel, 1 bit per pixel\n"),
              std::string::npos);
    EXPECT_EQ(run.out.find("page 4097"), std::string::npos);
}

// Every field of the document is one docs/info-json.md names, of the type
// it gives there, and every field it names is present; the values are
// those of each fixture.
TEST_F(Pcxconv, DescribesEveryPageInJsonAsItsSchemaSays) {
    // The check runs a Python script by this exact path, so without that interpreter the test is
    // skipped rather than failed.
    if (!fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no python3 to read the JSON";
    const std::vector<std::string> samples = {"rings.pcx",         "four-colours.pcx", "eight-colours.pcx",
                                              "header-palette.pcx", "photo.pcx",        "truecolour.pcx",
                                              "snapshot-16.snap"};
    std::vector<std::string> arguments = {"info", "--json"};
    for (const std::string &sample : samples)
        arguments.push_back(Copy(sample));
    // Read takes rings.pcx from the test's folder, where the loop above has copied it, so this
    // must come after the loop. grey.pcx is copied for its bytes alone and is not an argument
    // itself.
    arguments.push_back(Put("two.dcx", pcxtest::DcxFile({Read("rings.pcx"), Read(Copy("grey.pcx"))})));
    // 128 header bytes and 2 of data. A run takes two bytes and can cover a 14-byte line, so 2
    // data bytes hold at most 1 line, the number the script expects.
    arguments.push_back(Put("cut.pcx", pcxtest::Truncated(Read("rings.pcx"), 130)));
    // This name is never created; the document must still have an entry for it, with null type, no
    // pages and the system's error text.
    arguments.push_back("missing.pcx");
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 1) << "the cut and the missing file fail";
    // The document must be complete even though the run failed, since the script loads it whole.
    Put("info.json", Bytes(run.out.begin(), run.out.end()));
    // The schema is read from the documentation itself. If its table changes form and the script's
    // pattern no longer matches a row, that row's field is reported as not documented.
    fs::copy_file(fs::path(SOURCE_DIR) / "docs/info-json.md", folder_ / "info-json.md");
    // check() walks the document with paths such as files[].pages[].stored. and compares both
    // ways: each field against the table, then the table's names at that level against the fields.
    // A null object is not entered, so a Snapshot's null window needs no xMin. Types are compared
    // exactly because Python's bool is a kind of int. In two.dcx the first page lies at 16: 4
    // identifier bytes, two offsets and the ending zero. The raw literal ends at the first closing
    // parenthesis followed by a double quote, so the script must not contain that pair.
    const std::string script = R"(import json, os, re, sys
document = json.load(open('info.json'))

# The schema: "| `path` | type | meaning |" rows of the document's table.
schema = {}
for line in open('info-json.md'):
    row = re.match(r'\| `([^`]+)` \| ([a-z ]+) \|', line)
    if row:
        schema[row.group(1)] = row.group(2)
types = {'integer': lambda v: type(v) is int, 'string': lambda v: type(v) is str,
         'boolean': lambda v: type(v) is bool, 'object': lambda v: type(v) is dict,
         'array of objects': lambda v: type(v) is list and all(type(e) is dict for e in v),
         'array of strings': lambda v: type(v) is list and all(type(e) is str for e in v)}
problems = []

def check(value, path):
    for key, field in value.items():
        name = path + key
        kind = schema.get(name)
        if kind is None:
            problems.append(name + ' is not documented')
            continue
        if not (field is None and kind.endswith(' or null') or types[kind.replace(' or null', '')](field)):
            problems.append(name + ' is ' + repr(field) + ', not ' + kind)
        if type(field) is dict:
            check(field, name + '.')
        elif type(field) is list and field and type(field[0]) is dict:
            for element in field:
                check(element, name + '[].')
    for name in schema:
        if name.startswith(path) and '.' not in name[len(path):].replace('[]', '') and \
                name[len(path):] not in value:
            problems.append(name + ' is missing')

check(document, '')

# What each fixture's pages are: delivered kind, bits per pixel and palette
# entries; stored planes x bits, version, bytes per line; problem.
expected = {
    'rings.pcx': [('bilevel', 1, 0, 1, 1, 5, 14, None)],
    'four-colours.pcx': [('palette', 4, 16, 1, 2, 5, 12, None)],
    'eight-colours.pcx': [('palette', 4, 8, 3, 1, 5, 6, None)],
    'header-palette.pcx': [('palette', 4, 16, 4, 1, 5, 8, None)],
    'photo.pcx': [('palette', 8, 256, 1, 8, 5, 80, None)],
    'truecolour.pcx': [('rgb', 24, 0, 3, 8, 5, 50, None)],
    'snapshot-16.snap': [('palette', 4, 16, 4, 1, None, 4, None)],
    'two.dcx': [('bilevel', 1, 0, 1, 1, 5, 14, None), ('grey', 8, 0, 1, 8, 5, 64, None)],
    'cut.pcx': [('bilevel', 1, 0, 1, 1, 5, 14, 'truncated: the file holds at most 1 of its 61 lines')],
}
files = {f['file']: f for f in document['files']}
if document['schema'] != 2:
    problems.append('schema %r' % document['schema'])
if [f['file'] for f in document['files']] != sys.argv[1:]:
    problems.append('files out of order')
for name, pages in expected.items():
    got = [(p['kind'], p['bitsPerPixel'], p['paletteEntries'], p['stored']['planes'], p['stored']['bitsPerPlane'],
            p['stored']['version'], p['stored']['bytesPerLine'], p['problem']) for p in files[name]['pages']]
    if got != pages:
        problems.append('%s: %r' % (name, got))
two = files['two.dcx']
if [p['offset'] for p in two['pages']] != [16, 16 + os.path.getsize('rings.pcx')]:
    problems.append('two.dcx offsets %r' % [p['offset'] for p in two['pages']])
ring = files['rings.pcx']['pages'][0]
if (ring['offset'], ring['width'], ring['height'], ring['unreadable'], ring['truncated'], ring['warnings'],
        ring['stored']['window'], ring['stored']['dpi'], ring['stored']['encoding'], ring['stored']['width']) != \
        (0, 101, 61, False, False, [], {'xMin': 0, 'yMin': 0, 'xMax': 100, 'yMax': 60},
         {'horizontal': 72, 'vertical': 72}, 1, None):
    problems.append('rings.pcx: %r' % ring)
snapshot = files['snapshot-16.snap']
if (snapshot['format'], snapshot['fileId'], snapshot['pages'][0]['stored']['width'],
        snapshot['pages'][0]['stored']['height'], snapshot['pages'][0]['stored']['window'],
        snapshot['pages'][0]['stored']['dpi']) != ('Ami Pro Snapshot', 5002, 32, 16, None, None):
    problems.append('snapshot-16.snap: %r' % snapshot)
cut = files['cut.pcx']
if (cut['bytes'], cut['error'], cut['pages'][0]['truncated']) != (130, None, True):
    problems.append('cut.pcx: %r' % cut)
missing = files['missing.pcx']
if (missing['type'], missing['pages'], missing['error']) != (None, [], 'No such file or directory'):
    problems.append('missing.pcx: %r' % missing)
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)";
    Put("check.py", Bytes(script.begin(), script.end()));
    // The script opens its files and measures rings.pcx by bare name, so it has to run inside the
    // test's folder.
    std::string command = "cd '" + folder_.string() + "' && /usr/bin/python3 check.py";
    // Starts at 2 to leave out "info" and "--json"; the script then gets the file names in the
    // order info got them and checks that the document keeps it.
    for (size_t i = 2; i < arguments.size(); ++i)
        command += " '" + arguments[i] + "'";
    // The script prints its problems and exits with 1 if there are some, so 0 means that it ran
    // and found none.
    EXPECT_EQ(std::system(command.c_str()), 0) << run.out;
}

// Why a page cannot be read, as its stored header shows it: the same words
// from convert (on standard error) and from info (on the page's line),
// with a DCX file's pages in page order.
TEST_F(Pcxconv, SaysWhyAPageCannotBeReadAlikeInConvertAndInfo) {
    const Bytes rings = Read(Copy("rings.pcx"));
    pcxtest::PcxFields narrow = pcxtest::PcxGeometry(8, 2, 1, 1);
    // The right edge lies left of the left edge, so the window (10,0)-(5,1) is empty although its
    // two rows are in order.
    narrow.xMin = 10;
    narrow.xMax = 5;
    pcxtest::PcxFields foreign = pcxtest::PcxGeometry(8, 2, 1, 1);
    // A PCX header begins with 10; with 0 there the second page of foreign.dcx is not taken for a
    // PCX image.
    foreign.manufacturer = 0;
    // 64 data bytes are more than the 3 x 4 x 2 = 24 that the pixels take, so the four 8-bit
    // planes are what stops the page, not missing data.
    const Bytes deep = PcxWithData(pcxtest::PcxGeometry(3, 2, 4, 8), 64);
    // Page 1 lies at the end of the file, cut short; page 2, before it,
    // cannot be read; page 3 lies beyond the end.
    const uint32_t body = 4 + 4 * 4;
    // 12 data bytes behind the header: at two bytes a line at the least, info can promise no more
    // than 6 of the 61 lines.
    const Bytes cutRings = pcxtest::Truncated(rings, 140);
    // Page 2 goes first, at byte 20, and page 1 last, so that page 1 is cut by the end of the
    // file. With 192 and 140 bytes, end is 352, page 1 starts at 212 and page 3 would start at
    // 452.
    Bytes damagedBody = deep;
    damagedBody.insert(damagedBody.end(), cutRings.begin(), cutRings.end());
    const uint32_t end = body + static_cast<uint32_t>(damagedBody.size());
    struct Case {
        std::string name;
        Bytes bytes;
        // An empty infoSays means that info must use convertSays.
        std::string convertSays, infoSays;  // the same phrase unless info cannot know it
    };
    const std::string unreadable = "the image cannot be read: ";
    // The two tools differ for the DCX files. For foreign.dcx, info is held only to the shorter
    // phrase, without the byte offset. For damaged.dcx, convert decodes page 1 and finds 0 whole
    // lines, while info works out an upper limit of 6 from the bytes present. convert must name
    // the pages as 1, 2, 3 although they are stored as 2, 1.
    const std::vector<Case> cases = {
        {"empty.pcx", {}, "empty file", ""},
        {"short.pcx", pcxtest::Truncated(rings, 4), unreadable + "its header is cut short after 4 of 128 bytes", ""},
        {"deep.pcx", deep, unreadable + "four 8-bit planes, 32 bits per pixel: not supported", ""},
        {"five.pcx", PcxWithData(pcxtest::PcxGeometry(8, 2, 5, 1), 64),
         unreadable + "five 1-bit planes: more than four planes are not supported", ""},
        // The module refuses these only once it decodes a line.
        {"two-planes.pcx", PcxWithData(pcxtest::PcxGeometry(3, 2, 2, 8), 64),
         unreadable + "two 8-bit planes: not supported", ""},
        {"twelve.pcx", PcxWithData(pcxtest::PcxGeometry(3, 2, 1, 12), 64), unreadable + "one 12-bit plane: not supported",
         ""},
        {"narrow.pcx", PcxWithData(narrow, 64), unreadable + "its window (10,0)-(5,1) holds no pixels", ""},
        {"foreign.dcx", pcxtest::DcxFile({rings, PcxWithData(foreign, 8)}),
         "page 2: " + unreadable + "no PCX header at byte " +
             std::to_string(pcxtest::DcxPageOffsets({rings, PcxWithData(foreign, 8)})[1]) + " (it begins with 0, not 10)",
         "  page 2: " + unreadable + "no PCX header"},
        {"damaged.dcx", DcxWithDirectory({end - static_cast<uint32_t>(cutRings.size()), body, end + 100}, damagedBody),
         "page 1: truncated: 0 of 61 lines whole; page 2: " + unreadable +
             "four 8-bit planes, 32 bits per pixel: not supported; page 3: " + unreadable +
             "it starts beyond the end of the file (at byte " + std::to_string(end + 100) + " of " +
             std::to_string(end) + ")",
         "  page 1: 101 x 61, bilevel, 1 bit per pixel; truncated: the file holds at most 6 of its 61 lines\n"},
    };
    for (const Case &c : cases) {
        Put(c.name, c.bytes);
        const ToolRun convert = Run({"convert", c.name, "-o", "out/"});
        EXPECT_EQ(convert.status, 1) << c.name;
        // An exact match, so a second message or a repeated one fails too.
        EXPECT_EQ(convert.err, "pcxconv: " + c.name + ": " + c.convertSays + "\n") << c.name;
        const ToolRun info = Run({"info", c.name});
        EXPECT_EQ(info.status, 1) << c.name;
        const std::string &infoSays = c.infoSays.empty() ? c.convertSays : c.infoSays;
        // Both outputs are searched together, because a reason may stand on a page's line or in an
        // error message; which of the two is not checked here.
        EXPECT_NE((info.out + info.err).find(infoSays), std::string::npos) << c.name << ":\n" << info.out << info.err;
    }
    // All cases write to the same out/ folder, so this is checked once, after the loop.
    EXPECT_FALSE(Exists("out/deep.png")) << "no picture of a page that cannot be read";
}

}  // namespace
