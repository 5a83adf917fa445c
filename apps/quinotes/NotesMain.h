#pragma once

#include "platform/com/BandFactory.h"

#include <memory>

// The notes explorer bar: the band object a browser window creates when the user opens the bar.
// Its form, the notes tree, is made when a host sites it.
class TNotesMain : public TComObject<IUnknown> {};

// Shown in the browser's explorer-bar menu as "&Vellumry"; hosted as a page of the product's site.
class TNotesMainFactory : public TExplorerBarFactory {
public:
    static constexpr const char* InstanceAddress = "https://vellumry.org/";
    static constexpr int BarSize1 = 254;
    static constexpr int BarSize2 = 400;

    TNotesMainFactory();
};

std::unique_ptr<TComObjectFactory> CreateNotesMainFactory();
