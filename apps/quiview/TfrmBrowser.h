#pragma once

#include "apps/quiview/BrowserPane.h"
#include "platform/ui/Action.h"
#include "platform/ui/FormPlacement.h"

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/paned.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

class TOptions;
class TfrmMain;
typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkStatusIcon GtkStatusIcon;

// The notes browser's window: the notes panel on the left, a splitter, and the browser on the
// right with its navigation toolbar, address box and status bar. The panel's commands show their
// pages in this window's browser pane.
class TfrmBrowser : public Gtk::Window {
public:
    explicit TfrmBrowser(TOptions& options);
    ~TfrmBrowser() override;

    // Navigates to the store folder, or an empty page when it does not exist (FormShow).
    void FormShow();
    // Stores the placement, the panel's width and the address history (once; also on close).
    void FormDestroy();

    TfrmMain& Notes() { return *m_notes; }
    BrowserPane& Browser() { return m_browser; }
    Gtk::Paned& Splitter() { return m_split; }
    Gtk::Widget& NotesPanel() { return m_pnlNotes; }
    Gtk::ComboBoxText& AddressBox() { return m_edIEAddress; }
    Gtk::Toolbar& Toolbar() { return m_tbNavigation; }
    std::string StatusText() const { return m_statusText; }
    // The favorites dialog while it runs, else null.
    Gtk::FileChooserDialog* FavoritesDialog() { return m_favorites; }
    bool NotesVisible() const { return m_notesVisible; }

    // The page printed with the browser's header and footer; settings choose the printer (null:
    // the user's), prompt shows the print dialog. True when it printed.
    bool PrintPage(bool prompt, GtkPrintSettings* settings = nullptr);
    // Saves the page shown as a web archive (MHTML) to file; returns at once, the file follows.
    void SavePage(const std::string& file);

    Ui::Action actBack{"Back", "Back", "<Alt>Left", 10};
    Ui::Action actForward{"Forward", "Forward", "<Alt>Right", 20};
    Ui::Action actStop{"Stop", "Stop", "Escape", 30};
    Ui::Action actRefresh{"Refresh", "Refresh", "F5", 40};
    Ui::Action actHome{"Home", "Home", "<Alt>Home", 50};
    Ui::Action actSearch{"Search", "Search the Web", "", 60};
    Ui::Action actFavorites{"Favorites", "Favorites", "", 70};
    Ui::Action actOptions{"Options", "Options"};
    Ui::Action actPrint{"Print", "Print", "<Control>p", 90};
    Ui::Action actHideNotes{"Show/Hide Notes", "Show/Hide Notes", "F9"};
    Ui::Action actSaveTo{"Save to...", "Save to...", "<Control>s"};
    // Keyboard only: closes the window as its title bar's close button does.
    Ui::Action actClose{"Close", "Close", "<Control>q"};

private:
    void BuildToolbar();
    void BuildAddressBar();
    void AddTool(Ui::Action& action, const std::vector<const char*>& icons, bool toggle = false);
    void AddSeparator();

    void actBackExecute();
    void actForwardExecute();
    void actStopExecute();
    void actRefreshExecute();
    void actHomeExecute();
    void actSearchExecute();
    void actFavoritesExecute();
    void actOptionsExecute();
    void actPrintExecute();
    void actHideNotesExecute();
    void actSaveToExecute();

    // Browser events.
    void CommandStateChange();
    void AddressChanged();
    void LoadChanged();
    void StatusTextChange(const std::string& text);
    void AddressChosen();
    void RememberAddress(const std::string& address);

    bool Minimizing(GdkEventWindowState* event);
    void TrayEmbedded();
    void TrayClick();

    TOptions& m_options;
    Ui::FormPlacement m_placement;
    Ui::ActionList m_actions;
    BrowserPane m_browser;
    std::unique_ptr<TfrmMain> m_notes;

    Gtk::Paned m_split{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box m_pnlNotes{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box m_pnlIE{Gtk::ORIENTATION_VERTICAL};
    Gtk::Toolbar m_tbNavigation;
    Gtk::Box m_addressBar{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Label m_addressLabel{"Address"};
    Gtk::ComboBoxText m_edIEAddress{true};
    Glib::RefPtr<Gtk::EntryCompletion> m_completion;
    Glib::RefPtr<Gtk::ListStore> m_completionList;
    Gtk::Statusbar m_statusBar;
    std::string m_statusText;
    Gtk::FileChooserDialog* m_favorites = nullptr;

    std::string m_startFolder;
    std::vector<std::string> m_history;
    bool m_notesVisible = true;
    int m_notesWidth = 0; // the panel's width while it is hidden
    bool m_iconified = false;
    bool m_settingAddress = false;
    bool m_destroyed = false;
    GtkStatusIcon* m_tray = nullptr;
};
