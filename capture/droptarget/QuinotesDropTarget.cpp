/*
 * Binds the format check and conversion of TDropData to the drop kit and to the clipboard. A drop
 * reaches the conversion through DoGetData, using the data object the kit exposes for that drop.
 * The clipboard methods instead build a data object over a TClipboardSource and call the same
 * check or conversion. Any exception is logged and turned into false.
 */
#include "capture/droptarget/QuinotesDropTarget.h"

#include "core/DebugM.h"

TQuinotesDropTarget::TQuinotesDropTarget()
{
    // A move is never accepted from a drag source.
    SetDragTypes(dtCopy | dtLink);
}

bool TQuinotesDropTarget::HasValidFormats(TDataObject& dataObject)
{
    return CheckValidFormats(dataObject);
}

bool TQuinotesDropTarget::DoGetData()
{
    try {
        TDataObject* dataObject = DataObject();
        // DataObject is null outside a drop, which gives false.
        return dataObject && GetDataFromDataObject(*dataObject);
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.DoGetData");
        return false;
    }
}

void TQuinotesDropTarget::ClearData()
{
    // The outputs stay until the next fetch.
}

bool TQuinotesDropTarget::ClipbardCheckValidFormats()
{
    try {
        if (!TClipboardSource::Available())
            return false;
        TClipboardSource clipboard;
        TTargetDataObject dataObject(clipboard);
        return CheckValidFormats(dataObject);
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.ClipbardCheckValidFormats");
        return false;
    }
}

bool TQuinotesDropTarget::ClipboardGetData()
{
    try {
        if (!TClipboardSource::Available())
            return false;
        TClipboardSource clipboard;
        TTargetDataObject dataObject(clipboard);
        return GetDataFromDataObject(dataObject);
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.ClipboardGetData");
        return false;
    }
}
