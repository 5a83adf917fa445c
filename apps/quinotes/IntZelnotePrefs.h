#pragma once

#include "automation/ZelnotesLib_TLB.h"
#include "automation/ZelnotesValues.h"
#include "platform/com/ComServer.h"

#include <memory>

// The automation object of the preferences dialog and the About box (coclass ZelnotesPrefs).
class TZelnotesPrefs : public TAutoObject<IZelnotesPrefs> {
public:
    TZelnotesPrefs();

    HRESULT Show(std::int32_t Page) override;
    HRESULT get_Success(VARIANT_BOOL* Value) override;
    HRESULT ShowAbout() override;

private:
    ZelnotesPrefsValues m_values;
};

std::unique_ptr<TComObjectFactory> CreateZelnotesPrefsFactory();
