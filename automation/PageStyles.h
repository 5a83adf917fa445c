#pragma once

#include "platform/htmldoc/HtmlDocument.h"

#include <string>

namespace ZelnotesLib {

// Capture kinds as the notes tree's capture commands code them; the other doors map theirs to these.
enum CaptureKind : int {
    CaptureSelection = 10,
    CaptureEmpty = 20,
    CaptureClipboard = 30,
    CapturePlainText = 40,
    CaptureImages = 50,
    CaptureEntirePage = 60,
    CaptureDropped = 80,
};

// What a door hands to the note dialog's PageStyles: the page's head styles for a selection or the
// entire page when keepPageStyles (the setting KeepPageStyles) is on; nothing for the other kinds,
// whose notes are text, pictures or content from elsewhere, nor without a page.
std::string PageStylesFor(HtmlDocument* page, int kind, bool keepPageStyles);

} // namespace ZelnotesLib
