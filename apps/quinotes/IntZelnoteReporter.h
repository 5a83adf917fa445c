/*
 * Declares the report wizard's automation object, whose Folder and Title are write-only inputs and
 * whose Success is a read-only result, all kept in one ZelnotesReporterValues.
 */
#pragma once

#include "automation/ZelnotesLib_TLB.h"
#include "automation/ZelnotesValues.h"
#include "platform/com/ComServer.h"

#include <memory>

// The automation object of the report wizard (coclass ZelnotesReporter).
class TZelnotesReporter : public TAutoObject<IZelnotesReporter> {
public:
    TZelnotesReporter();

    HRESULT put_Folder(const BSTR& Value) override;
    HRESULT Show() override;
    HRESULT get_Success(VARIANT_BOOL* Value) override;
    HRESULT put_Title(const BSTR& Value) override;

private:
    ZelnotesReporterValues m_values;
};

std::unique_ptr<TComObjectFactory> CreateZelnotesReporterFactory();
