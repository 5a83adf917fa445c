/*
 * Wraps an HtmlDocument in an automation object so it can be passed wherever an IDispatch is
 * expected, and recovers the document from such an object through IHtmlDocumentAccess. The object
 * has no dispatch members and no type information. Its only job is to carry the shared document,
 * which it keeps alive for as long as the object lives.
 */
#include "automation/HtmlDocumentObject.h"

#include "platform/com/ComServer.h"

namespace {
// Only the document matters to the capture; by name the object offers nothing.
class THtmlDocumentObject final : public TComObject<IHtmlDocumentAccess> {
public:
    explicit THtmlDocumentObject(std::shared_ptr<HtmlDocument> document) : m_document(std::move(document)) {}

    HtmlDocument* Document() override { return m_document.get(); }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, const InterfaceInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(const IID&, const std::u16string*, std::uint32_t count, LCID, DISPID* dispIds) override
    {
        // Every requested name is marked unknown, since the object has no named members.
        for (std::uint32_t i = 0; dispIds && i < count; ++i)
            dispIds[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    // IDispatch is answered with this object; every other identifier is left to TComObject's
    // lookup.
    void* FindInterface(const IID& iid) override
    {
        if (iid == IID_IDispatch)
            return static_cast<IDispatch*>(this);
        return TComObject::FindInterface(iid);
    }

private:
    std::shared_ptr<HtmlDocument> m_document;
};
} // namespace

ComPtr<IDispatch> CreateHtmlDocumentObject(std::shared_ptr<HtmlDocument> document)
{
    return ComPtr<IDispatch>(static_cast<IDispatch*>(new THtmlDocumentObject(std::move(document))));
}

HtmlDocument* HtmlDocumentOf(IDispatch* object)
{
    if (!object)
        return nullptr;
    // QueryInterface adds a reference, which is released before returning. The returned pointer
    // therefore stays valid only while some wrapper still holds the shared document.
    void* raw = nullptr;
    if (object->QueryInterface(IHtmlDocumentAccess::Uuid, &raw) != S_OK || !raw)
        return nullptr;
    auto* access = static_cast<IHtmlDocumentAccess*>(raw);
    HtmlDocument* document = access->Document();
    access->Release();
    return document;
}
