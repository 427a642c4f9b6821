/*
 * Opens a paged image document over a client's stream and hands out its pages as frames.
 * Initialize opens the document and keeps it with the stream; GetFrameCount and GetFrame answer
 * from that state, so it has to succeed first. QueryCapability works on a temporary document
 * instead and puts the stream's position back. Frames come back for their pixels through
 * DocumentAccess, which holds the decoder's critical section while they read, since they share one
 * document and one stream.
 */
#include "decoder.h"

#include <new>

#include "codec_ids.h"
#include "frame.h"
#include "com_object.h"
#include "status_codes.h"
#include "stream_io.h"

namespace pcxwic {

namespace {

// A document over `stream`, read from its first byte, or the open's answer.
HRESULT OpenDocument(IStream *stream, pcxpages_document **document) {
    LARGE_INTEGER start{};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return WINCODEC_ERR_STREAMREAD;
    const pcxpages_io io = StreamInput(stream);
    const pcxpages_status status = pcxpages_open_io(&io, nullptr, document);
    if (status == PCXPAGES_OK)
        return S_OK;
    // Callers pass a null pointer in and get null back after a failed open. Initialize relies on
    // it: a document_ left set would make the next call answer WINCODEC_ERR_WRONGSTATE.
    pcxpages_close(*document);
    *document = nullptr;
    return ResultOf(status);
}

// The pages of a document, also when there are more than the reader's page
// limit (those below it are read).
int PageCount(pcxpages_document *document) {
    int count = 0;
    const pcxpages_status status = pcxpages_page_count(document, &count);
    return status == PCXPAGES_OK || status == PCXPAGES_ERROR_LIMIT ? count : 0;
}

// Whether page `page` holds a picture the reader delivers.
bool PageHasPixels(pcxpages_document *document, int page) {
    pcxpages_page_info info{};
    info.size = sizeof info;
    return pcxpages_get_page_info(document, page, &info) == PCXPAGES_OK;
}

class Decoder final : public ComObject<IWICBitmapDecoder> {
public:
    Decoder() { InitializeCriticalSection(&lock_); }
    ~Decoder() {
        // The document reads through the stream, so it is closed before the stream's reference
        // goes. Frames hold references to the decoder, so none can still want lock_ here.
        pcxpages_close(document_);
        if (stream_)
            stream_->Release();
        DeleteCriticalSection(&lock_);
    }

    // What the content allows, from a document of its own: the stream is
    // left where it stood.
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream *stream, DWORD *capability) override {
        if (!stream || !capability)
            return E_INVALIDARG;
        *capability = 0;
        ULARGE_INTEGER position{};
        if (!StreamPosition(stream, &position))
            return WINCODEC_ERR_STREAMREAD;
        pcxpages_document *document = nullptr;
        const HRESULT hr = OpenDocument(stream, &document);
        if (SUCCEEDED(hr)) {
            const int pages = PageCount(document);
            int readable = 0;
            for (int page = 0; page < pages; ++page)
                readable += PageHasPixels(document, page) ? 1 : 0;
            // With 3 of 5 pages readable the answer is CanDecodeSomeImages alone, with 5 of 5 both
            // flags. No pages gives neither, which is why readable > 0 is tested beside readable
            // == pages.
            if (readable > 0)
                *capability = WICBitmapDecoderCapabilityCanDecodeSomeImages;
            if (readable > 0 && readable == pages)
                *capability |= WICBitmapDecoderCapabilityCanDecodeAllImages;
            pcxpages_close(document);
        }
        SeekStream(stream, position);
        // An unknown format is an answer here, not an error: S_OK with a capability of 0.
        return hr == WINCODEC_ERR_UNKNOWNIMAGEFORMAT ? S_OK : hr;
    }

    // Fails unless some page holds a picture, so that a client learns at
    // once that the file cannot be shown.
    HRESULT STDMETHODCALLTYPE Initialize(IStream *stream, WICDecodeOptions) override {
        if (!stream)
            return E_INVALIDARG;
        EnterCriticalSection(&lock_);
        // Tested under the lock, so that two threads cannot both open a document.
        HRESULT hr = document_ ? WINCODEC_ERR_WRONGSTATE : OpenDocument(stream, &document_);
        if (SUCCEEDED(hr)) {
            pages_ = PageCount(document_);
            // A failing start value lets the loop run. No pages leaves BADHEADER, pages without
            // pixels end in BADIMAGE, and the first page with pixels stops the loop: if that is
            // page 1 of pages 0 to 2, page 2 is not asked for.
            hr = WINCODEC_ERR_BADHEADER;
            for (int page = 0; page < pages_ && FAILED(hr); ++page)
                hr = PageHasPixels(document_, page) ? S_OK : WINCODEC_ERR_BADIMAGE;
            if (SUCCEEDED(hr)) {
                stream_ = stream;
                stream_->AddRef();
            } else {
                pcxpages_close(document_);
                document_ = nullptr;
                pages_ = 0;
            }
        }
        LeaveCriticalSection(&lock_);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID *format) override {
        if (!format)
            return E_INVALIDARG;
        *format = kContainerFormat;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo **info) override {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        IWICImagingFactory *factory = nullptr;
        // WIC makes the info object from the codec's registry entries, so this works for a
        // registered DLL and on a thread where COM is initialized.
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IWICImagingFactory), reinterpret_cast<void **>(&factory));
        if (FAILED(hr))
            return hr;
        IWICComponentInfo *component = nullptr;
        hr = factory->CreateComponentInfo(kDecoderClsid, &component);
        if (SUCCEEDED(hr)) {
            hr = component->QueryInterface(__uuidof(IWICBitmapDecoderInfo), reinterpret_cast<void **>(info));
            component->Release();
        }
        factory->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette *) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader **reader) override {
        if (reader)
            *reader = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource **preview) override {
        if (preview)
            *preview = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext **, UINT *count) override {
        if (count)
            *count = 0;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource **thumbnail) override {
        if (thumbnail)
            *thumbnail = nullptr;
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    }

    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT *count) override {
        if (!count)
            return E_INVALIDARG;
        EnterCriticalSection(&lock_);
        const bool ready = document_ != nullptr;
        *count = static_cast<UINT>(pages_);
        LeaveCriticalSection(&lock_);
        return ready ? S_OK : WINCODEC_ERR_NOTINITIALIZED;
    }

    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode **frame) override {
        if (!frame)
            return E_INVALIDARG;
        *frame = nullptr;
        pcxpages_page_info info{};
        info.size = sizeof info;
        HRESULT hr = S_OK;
        EnterCriticalSection(&lock_);
        // Pages without pixels keep their index, so frame and page numbers agree; asking for such
        // a page returns the reader's failure.
        if (!document_)
            hr = WINCODEC_ERR_NOTINITIALIZED;
        else if (index >= static_cast<UINT>(pages_))
            hr = WINCODEC_ERR_FRAMEMISSING;
        else
            hr = ResultOf(pcxpages_get_page_info(document_, static_cast<int>(index), &info));
        LeaveCriticalSection(&lock_);
        if (FAILED(hr))
            return hr;
        // Outside the lock, as CreateFrame needs no more than the copied info and a reference to
        // this decoder.
        return CreateFrame(this, static_cast<int>(index), info, frame);
    }

    CRITICAL_SECTION lock_;
    pcxpages_document *document_ = nullptr;

private:
    IStream *stream_ = nullptr;
    int pages_ = 0;
};

}  // namespace

HRESULT CreateDecoder(REFIID iid, void **object) {
    auto *decoder = new (std::nothrow) Decoder;
    if (!decoder)
        return E_OUTOFMEMORY;
    // The object is born with one reference and QueryInterface adds the caller's. Release drops
    // the first, which deletes the decoder when iid was refused.
    const HRESULT hr = decoder->QueryInterface(iid, object);
    decoder->Release();
    return hr;
}

DocumentAccess::DocumentAccess(IWICBitmapDecoder *decoder) {
    // The cast holds for decoders made by CreateDecoder, which are what GetFrame passes to
    // CreateFrame.
    auto *ours = static_cast<Decoder *>(decoder);
    lock_ = &ours->lock_;
    EnterCriticalSection(lock_);
    document_ = ours->document_;
}

DocumentAccess::~DocumentAccess() { LeaveCriticalSection(lock_); }

}  // namespace pcxwic
