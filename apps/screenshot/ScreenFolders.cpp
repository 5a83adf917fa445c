/*
 * Registers the "folders" screen: it fills a folder request against the sample store with a
 * default folder and a title, then shows the folder dialog. It returns nullptr, which under the
 * Screens::Entry contract means the dialog was modal and has already closed.
 */
#include "apps/screenshot/Screens.h"
#include "capture/foldermgr/FolderDialog.h"

#include <gtkmm/window.h>

// Create mode: a new folder beside the sample's travel folders, its name being edited.
static const ScreenRegistration folders("folders", "folder manager (TfrmNewReport), adding a folder",
                                        [](const Screens::Sample& sample) -> std::unique_ptr<Gtk::Window> {
                                            FolderRequest values;
                                            values.FolderToStore = sample.folderToStore;
                                            values.DefFolder = "Travel";
                                            values.Title = "Lisbon";
                                            ShowFolderDialog(values);
                                            return nullptr;
                                        });
