// Where the pages of one input go when they make one document (a
// multi-page TIFF, a PDF): each page through a PageWriter, in page order.
#pragma once

#include <cstdint>
#include <string>

#include "pcxfilter/hostkit/page_writer.h"

namespace pcxhost {

struct DocumentInfo {
    std::string name;      // the document's name, as a file name
    std::string software;  // the program that wrote it, with its version
    uint32_t pages = 0;    // the pages it will hold, for their numbers; 0 when not known
};

class DocumentWriter : public FirstFailure {
public:
    virtual ~DocumentWriter() = default;
    // The writer of the next page; it stays valid until the next call of
    // NextPage or Finish.  Null once writing has failed.
    virtual PageWriter *NextPage() = 0;
    // After the last page: the document is complete and handed to the
    // stream.  False when writing failed; error() says why.
    virtual bool Finish() = 0;
    // The pages finished so far.
    virtual uint32_t pagesWritten() const = 0;
};

}  // namespace pcxhost
