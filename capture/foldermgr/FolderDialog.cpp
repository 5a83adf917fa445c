#include "capture/foldermgr/FolderDialog.h"

#include "capture/foldermgr/TfrmNewReport.h"
#include "platform/Utf.h"
#include "platform/ui/Ui.h"

#include <stdexcept>

void ShowFolderDialog(ZelnotesAddFolderDlgValues& values, Gtk::Window* owner)
{
    if (values.FolderToStore.empty())
        return;
    if (!Ui::InitGtk())
        throw std::runtime_error("the folder dialog needs a display");

    const std::string title = Utf::ToUtf8(values.Title);
    const std::string defFolder = Utf::ToUtf8(values.DefFolder);
    std::string folder;
    if (defFolder.empty())
        folder = title;
    else if (values.AddFromCurrent)
        folder = defFolder;
    else
        folder = defFolder + "/" + title;

    TfrmNewReport form;
    FolderManager& manager = form.Manager();
    manager.SetbCreateNew(values.NewFolder);
    manager.SetFolder(folder);
    manager.SetNewName(title);
    manager.SetAddFromCurrent(values.AddFromCurrent);
    manager.SetFolderToStore(Utf::ToUtf8(values.FolderToStore));
    form.set_title(Utf::ToUtf8(values.Caption));

    values.Success = form.ShowModal(owner);
    if (values.Success)
        values.Title = Utf::ToUtf16(manager.Folder());
}
