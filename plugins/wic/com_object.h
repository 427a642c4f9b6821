// The IUnknown every object of the server shares: one interface offered
// (and the ones it derives from, named in Bases), a count of references
// that deletes the object at its last Release, and the count of live
// objects that tells COM whether the DLL may unload.
#pragma once

#include <windows.h>

#include "server_state.h"

namespace pcxwic {

template <typename Interface, typename... Bases>
class ComObject : public Interface {
public:
    ComObject() { ObjectCreated(); }
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        if (!object)
            return E_INVALIDARG;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface) || ((iid == __uuidof(Bases)) || ...)) {
            *object = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

protected:
    virtual ~ComObject() { ObjectDestroyed(); }

private:
    LONG refs_ = 1;
};

}  // namespace pcxwic
