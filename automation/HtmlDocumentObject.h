#pragma once

#include "platform/com/Dispatch.h"
#include "platform/htmldoc/HtmlDocument.h"

#include <memory>

// The page a capture comes from, as callers hand it to ZelnoteAdd.Capture: an automation object that
// also gives access to the document behind it (a tab of the user's browser, a page of quiview, a file).
class IHtmlDocumentAccess : public IDispatch {
public:
    static constexpr IID Uuid = MakeGuid("{C109EE2F-E16E-4993-A3AB-129404834293}");
    virtual HtmlDocument* Document() = 0;

protected:
    ~IHtmlDocumentAccess() = default;
};

// Wraps a document for a Capture call; the object keeps the document alive.
ComPtr<IDispatch> CreateHtmlDocumentObject(std::shared_ptr<HtmlDocument> document);

// The document behind an object handed to Capture, or nullptr when the object is no page document.
HtmlDocument* HtmlDocumentOf(IDispatch* object);
