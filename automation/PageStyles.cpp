/*
 * Gives the page's head styles for selection and entire-page captures with the setting on, else
 * empty.
 */
#include "automation/PageStyles.h"

namespace ZelnotesLib {

std::string PageStylesFor(HtmlDocument* page, int kind, bool keepPageStyles)
{
    if (!page || !keepPageStyles || (kind != CaptureSelection && kind != CaptureEntirePage))
        return {};
    return page->HeadStyles();
}

} // namespace ZelnotesLib
