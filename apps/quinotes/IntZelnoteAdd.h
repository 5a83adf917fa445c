#pragma once

#include "automation/ZelnotesLib_TLB.h"
#include "platform/com/ComServer.h"

#include <memory>

// The capture object the page's context-menu entry calls (coclass ZelnoteAdd).
class TZelnoteAdd : public TAutoObject<IZelnoteAdd> {
public:
    TZelnoteAdd();
    HRESULT Capture(IDispatch* PWindowDoc) override;
};

std::unique_ptr<TComObjectFactory> CreateZelnoteAddFactory();
