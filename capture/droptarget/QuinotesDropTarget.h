#pragma once

#include "capture/dropdata/DropData.h"
#include "capture/droptarget/CustomDropTarget.h"

// The drop target of the note windows: the GTK drop and clipboard kit around the conversion of
// TDropData, which turns what a drop or the clipboard offers into note content.
class TQuinotesDropTarget : public TCustomDropTarget, public TDropData {
public:
    TQuinotesDropTarget();

    // The conversion on the clipboard; false when there is no clipboard to open.
    bool ClipbardCheckValidFormats();
    bool ClipboardGetData();

protected:
    bool DoGetData() override;
    void ClearData() override;
    bool HasValidFormats(TDataObject& dataObject) override;
};
