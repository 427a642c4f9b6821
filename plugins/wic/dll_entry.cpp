// The in-process server's exported routines and its class factory.
#include <new>

#include <windows.h>

#include "codec_ids.h"
#include "decoder.h"
#include "registration.h"
#include "com_object.h"

namespace pcxwic {

namespace {

HMODULE g_module = nullptr;
// Raised and lowered by ComObject's constructor and destructor, so frames and class factories keep
// the DLL loaded as well as decoders.
LONG g_objects = 0;
LONG g_locks = 0;

class ClassFactory final : public ComObject<IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CreateDecoder(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Qualified, because the member of the same name hides the namespace's function.
        pcxwic::LockServer(lock != FALSE);
        return S_OK;
    }
};

}  // namespace

void ObjectCreated() { InterlockedIncrement(&g_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_objects); }
void LockServer(bool lock) { lock ? InterlockedIncrement(&g_locks) : InterlockedDecrement(&g_locks); }
// Exchanging 0 for 0 changes nothing and serves as an atomic read of each count.
bool ServerInUse() { return InterlockedCompareExchange(&g_objects, 0, 0) != 0 || InterlockedCompareExchange(&g_locks, 0, 0) != 0; }
HMODULE ThisModule() { return g_module; }

}  // namespace pcxwic

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept for ModulePath, which registers the path of this DLL and not of the process's
        // program.
        pcxwic::g_module = instance;
        // DllMain acts on process attach alone, so the thread notifications can be turned off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (clsid != pcxwic::kDecoderClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto *factory = new (std::nothrow) pcxwic::ClassFactory;
    if (!factory)
        return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference and Release drops the one from construction, so a
    // refused iid deletes the factory and leaves *object null.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return pcxwic::ServerInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return pcxwic::RegisterCodec(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return pcxwic::UnregisterCodec(); }
