/*
 * Builds the desk band's factory, which names the band for the host and makes a bare
 * TNotesDeskBand for each creation.
 */
#include "apps/quinotes/NotesDeskBand.h"

#include "automation/QuinotesClasses.h"

TNotesDeskBandFactory::TNotesDeskBandFactory()
    : TDeskBandFactory(CLASS_NotesDeskBand, "Vellumry", "&Vellumry", []() -> IUnknown* { return new TNotesDeskBand; })
{
}

std::unique_ptr<TComObjectFactory> CreateNotesDeskBandFactory()
{
    return std::make_unique<TNotesDeskBandFactory>();
}
