/*
 * Lets automation callers capture a page as a note: Capture turns the dispatch document into an
 * HtmlDocument and hands it to NoteCapture. The factory below lets the COM server create the
 * object.
 */
#include "apps/quinotes/IntZelnoteAdd.h"

#include "automation/HtmlDocumentObject.h"
#include "capture/note/object/NoteCaptureObjects.h"
#include "core/DebugM.h"

TZelnoteAdd::TZelnoteAdd() : TAutoObject(ZelnotesLib::InterfaceIZelnoteAdd()) {}

HRESULT TZelnoteAdd::Capture(IDispatch* PWindowDoc)
{
    // The caller gets S_OK whatever happened; failures end in the log.
    HtmlDocument* document = HtmlDocumentOf(PWindowDoc);
    // A PWindowDoc that is given but is not an HTML document is logged and dropped here; a null
    // PWindowDoc skips this test and goes on to NoteCapture::Capture.
    if (PWindowDoc && !document) {
        DebugM::LogMessage("TZelnoteAdd.Capture");
        return S_OK;
    }
    NoteCapture::Capture(document);
    return S_OK;
}

std::unique_ptr<TComObjectFactory> CreateZelnoteAddFactory()
{
    return std::make_unique<TAutoObjectFactory>(
        ZelnotesLib::TypeLibrary(), *ZelnotesLib::FindCoClass(CLASS_ZelnoteAdd),
        []() -> IUnknown* { return static_cast<IZelnoteAdd*>(new TZelnoteAdd); });
}
