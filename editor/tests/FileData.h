/*
 * Lets drop-handling code run on a chosen list of paths without a real drag. GetData applies the
 * same check as QueryGetData, then builds a new memory block for each successful call. Whoever
 * creates the object owns it and must keep it alive while others hold its pointer; the public
 * counters can be read afterwards.
 */
#pragma once
// A data object of the tests that stands for a shell drag of files: it
// offers the paths as CF_HDROP (a DROPFILES block of wide texts), or, when
// told, nothing at all. It counts references and media handed out but is
// never deleted through Release.

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace editortest {

class FileData : public IDataObject {
public:
    explicit FileData(std::vector<std::wstring> paths, bool offerFiles = true)
        : paths_(std::move(paths)), offerFiles_(offerFiles) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // Counts one null per path plus one that ends the list. Paths of 4 and 5 characters need 1
        // + 5 + 6 = 12; no paths need 1.
        size_t characters = 1;
        for (const std::wstring& path : paths_) characters += path.size() + 1;
        // Zeroed memory supplies the list's final null, which the copying loop does not write.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + characters * sizeof(wchar_t));
        auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        auto* text = reinterpret_cast<wchar_t*>(drop + 1);
        for (const std::wstring& path : paths_) {
            std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
            text += path.size() + 1;
        }
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // A null pUnkForRelease makes the receiver responsible for freeing the block, normally
        // through ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        ++handedOut;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // tymed is a set of flags, so a request that allows other media besides HGLOBAL also
        // passes.
        return offerFiles_ && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                                            : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    // Starts at one for the creator, so balanced AddRef and Release calls bring it back to one.
    ULONG references = 1;
    int handedOut = 0;

private:
    std::vector<std::wstring> paths_;
    bool offerFiles_;
};

} // namespace editortest
