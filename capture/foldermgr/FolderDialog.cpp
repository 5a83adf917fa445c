#include "capture/foldermgr/FolderDialog.h"

#include "capture/foldermgr/TfrmNewReport.h"
#include "platform/ui/Ui.h"

#include <memory>
#include <stdexcept>

namespace {
// One window answers every folder question of the process: hidden, not destroyed, after each answer,
// since building and realizing it again costs more than a capture that asks the question. A question
// asked while that window is open (one dialog over another) gets a window of its own.
class SharedForm {
public:
    SharedForm()
    {
        static TfrmNewReport* shared = nullptr; // kept to the end of the process, as its display is
        static bool inUse = false;
        if (inUse) {
            m_own = std::make_unique<TfrmNewReport>();
            m_form = m_own.get();
            return;
        }
        if (!shared)
            shared = new TfrmNewReport;
        m_form = shared;
        m_inUse = &inUse;
        inUse = true;
    }
    ~SharedForm()
    {
        if (m_inUse)
            *m_inUse = false;
    }
    SharedForm(const SharedForm&) = delete;
    SharedForm& operator=(const SharedForm&) = delete;
    TfrmNewReport& operator*() const { return *m_form; }

private:
    std::unique_ptr<TfrmNewReport> m_own;
    TfrmNewReport* m_form = nullptr;
    bool* m_inUse = nullptr;
};
} // namespace

void ShowFolderDialog(FolderRequest& request, Gtk::Window* owner)
{
    if (request.FolderToStore.empty())
        return;
    if (!Ui::InitGtk())
        throw std::runtime_error("the folder dialog needs a display");

    const std::string& title = request.Title;
    const std::string& defFolder = request.DefFolder;
    std::string folder;
    if (defFolder.empty())
        folder = title;
    else if (request.AddFromCurrent)
        folder = defFolder;
    else
        folder = defFolder + "/" + title;

    const SharedForm shared;
    TfrmNewReport& form = *shared;
    FolderManager& manager = form.Manager();
    manager.SetbCreateNew(request.NewFolder);
    manager.SetFolder(folder);
    manager.SetNewName(title);
    manager.SetAddFromCurrent(request.AddFromCurrent);
    manager.SetFolderToStore(request.FolderToStore);
    form.set_title(request.Caption);

    request.Success = form.ShowModal(owner);
    if (request.Success)
        request.Title = manager.Folder();
}
