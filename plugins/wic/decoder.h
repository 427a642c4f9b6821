// The WIC decoder: one document of the page reader over the client's
// stream, one frame per page.
#pragma once

#include <wincodec.h>

#include "pcxfilter/pages.h"

namespace pcxwic {

// A new decoder's interface `iid` into *object.
HRESULT CreateDecoder(REFIID iid, void **object);

// The document a decoder's frames read, one caller at a time: the objects
// may be used from any thread (ThreadingModel Both), the document by one at
// a time.
class DocumentAccess {
public:
    explicit DocumentAccess(IWICBitmapDecoder *decoder);
    ~DocumentAccess();
    DocumentAccess(const DocumentAccess &) = delete;
    DocumentAccess &operator=(const DocumentAccess &) = delete;

    pcxpages_document *document() const { return document_; }

private:
    CRITICAL_SECTION *lock_;
    pcxpages_document *document_;
};

}  // namespace pcxwic
