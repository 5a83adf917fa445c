/*
 * Sets up the folder manager of TfrmNewReport from a FolderRequest, shows the form modally and
 * writes the outcome back into the request.
 */
#include "capture/foldermgr/FolderDialog.h"

#include "capture/foldermgr/TfrmNewReport.h"
#include "platform/ui/Ui.h"

#include <stdexcept>

void ShowFolderDialog(FolderRequest& request, Gtk::Window* owner)
{
    if (request.FolderToStore.empty())
        return;
    if (!Ui::InitGtk())
        throw std::runtime_error("the folder dialog needs a display");

    const std::string& title = request.Title;
    const std::string& defFolder = request.DefFolder;
    std::string folder;
    // Example: DefFolder "A/B" and Title "C" open on "A/B/C"; with AddFromCurrent on "A/B"; with
    // an empty DefFolder on "C".
    if (defFolder.empty())
        folder = title;
    else if (request.AddFromCurrent)
        folder = defFolder;
    else
        folder = defFolder + "/" + title;

    TfrmNewReport form;
    FolderManager& manager = form.Manager();
    manager.SetbCreateNew(request.NewFolder);
    manager.SetFolder(folder);
    manager.SetNewName(title);
    manager.SetAddFromCurrent(request.AddFromCurrent);
    manager.SetFolderToStore(request.FolderToStore);
    form.set_title(request.Caption);

    // Title is replaced only when the dialog closed with success.
    request.Success = form.ShowModal(owner);
    if (request.Success)
        request.Title = manager.Folder();
}
