#include "apps/screenshot/Screens.h"
#include "capture/foldermgr/FolderDialog.h"
#include "platform/Utf.h"

#include <gtkmm/window.h>

// Create mode: a new folder beside the sample's travel folders, its name being edited.
static const ScreenRegistration folders("folders", "folder manager (TfrmNewReport), adding a folder",
                                        [](const Screens::Sample& sample) -> std::unique_ptr<Gtk::Window> {
                                            ZelnotesAddFolderDlgValues values;
                                            values.FolderToStore = Utf::ToUtf16(sample.folderToStore);
                                            values.DefFolder = u"Travel";
                                            values.Title = u"Lisbon";
                                            ShowFolderDialog(values);
                                            return nullptr;
                                        });
