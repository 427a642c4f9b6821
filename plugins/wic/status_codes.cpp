/*
 * Turns each status of the page reader into an HRESULT through one switch that keeps no state, so
 * a caller can return the result as it stands.
 */
#include "status_codes.h"

#include <wincodec.h>

namespace pcxwic {

HRESULT ResultOf(pcxpages_status status) {
    switch (status) {
    case PCXPAGES_OK:
    case PCXPAGES_TRUNCATED:
        return S_OK;
    case PCXPAGES_ERROR_ARGUMENT:
        return E_INVALIDARG;
    case PCXPAGES_ERROR_MEMORY:
        return E_OUTOFMEMORY;
    case PCXPAGES_ERROR_MODULE:
        return WINCODEC_ERR_COMPONENTINITIALIZEFAILURE;
    case PCXPAGES_ERROR_IO:
        return WINCODEC_ERR_STREAMREAD;
    case PCXPAGES_ERROR_NOT_IMAGE:
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case PCXPAGES_ERROR_NO_PAGE:
        return WINCODEC_ERR_FRAMEMISSING;
    case PCXPAGES_ERROR_UNREADABLE:
        return WINCODEC_ERR_BADIMAGE;
    case PCXPAGES_ERROR_LIMIT:
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    case PCXPAGES_ERROR_FORMAT:
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // A status without a case of its own becomes a failure, so a value added later cannot pass for
    // success.
    default:
        return WINCODEC_ERR_INTERNALERROR;
    }
}

}  // namespace pcxwic
