#pragma once

#include "platform/com/BandFactory.h"

#include <memory>

// The desk band: the capture icon a host places in its toolbar area. Its form is made when a host
// sites it.
class TNotesDeskBand : public TComObject<IUnknown> {};

class TNotesDeskBandFactory : public TDeskBandFactory {
public:
    TNotesDeskBandFactory();
};

std::unique_ptr<TComObjectFactory> CreateNotesDeskBandFactory();
