/*
 * Builds the explorer bar's factory, passing the menu caption, the two bar sizes and the instance
 * address from TNotesMainFactory.
 */
#include "apps/quinotes/NotesMain.h"

#include "automation/QuinotesClasses.h"

TNotesMainFactory::TNotesMainFactory()
    : TExplorerBarFactory(
          CLASS_NotesMain, "Notes", "&Vellumry", []() -> IUnknown* { return new TNotesMain; }, BarSize1, BarSize2,
          InstanceAddress)
{
}

std::unique_ptr<TComObjectFactory> CreateNotesMainFactory()
{
    return std::make_unique<TNotesMainFactory>();
}
