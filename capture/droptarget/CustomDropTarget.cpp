/*
 * Connects a GTK widget's drag-destination signals to a subclass's acceptance check and data
 * fetch, and reads the clipboard as a target source. Register lists the known targets and allowed
 * actions, then routes each hover to Motion, each drop to DropRequested and each arriving piece of
 * data to Received. Motion answers using only target names. DropRequested asks for every known
 * offered target and records the request in m_Pending, and Received collects the replies; once all
 * have arrived it builds a snapshot data object and runs Drop. DataObject points at that object
 * only while DoGetData runs. TClipboardSource asks the clipboard synchronously and keeps the first
 * target list it gets.
 */
#include "capture/droptarget/CustomDropTarget.h"

#include "core/DebugM.h"

#include <gtk/gtk.h>
#include <gtkmm/selectiondata.h>

#include <algorithm>

// ---- TCustomDropTarget

TCustomDropTarget::TCustomDropTarget() = default;

TCustomDropTarget::~TCustomDropTarget()
{
    // Unregister disconnects the lambdas that capture this, so no signal reaches the object after
    // it is destroyed.
    Unregister();
}

void TCustomDropTarget::Register(Gtk::Widget& target)
{
    // Registering again first releases the previous widget's signals and drop site, so one object
    // serves one widget at a time.
    Unregister();
    m_Widget = &target;
    std::vector<Gtk::TargetEntry> entries;
    for (const auto& name : TTargetDataObject::KnownTargets())
        entries.emplace_back(name, Gtk::TargetFlags(0));
    // The actions are taken from m_DragTypes here; a later SetDragTypes changes what GTK is told
    // only when Register runs again, though ChooseAction reads the new value.
    Gdk::DragAction actions = Gdk::DragAction(0);
    if (m_DragTypes & dtCopy)
        actions |= Gdk::ACTION_COPY;
    if (m_DragTypes & dtMove)
        actions |= Gdk::ACTION_MOVE;
    if (m_DragTypes & dtLink)
        actions |= Gdk::ACTION_LINK;
    // No defaults: the target itself decides during the motion and fetches on the drop.
    target.drag_dest_set(entries, Gtk::DestDefaults(0), actions);
    // Connected ahead of the widget's default handler; Motion always returns true and gives its
    // answer through drag_status.
    m_Connections.push_back(target.signal_drag_motion().connect(
        [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) { return Motion(context, time); },
        false));
    m_Connections.push_back(target.signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::DragContext>&, guint) {
        DebugM::Guarded("TCustomDropTarget", [&] {
            if (OnDragLeave)
                OnDragLeave();
        });
    }));
    m_Connections.push_back(
        target.signal_drag_drop().connect([this](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                                 guint time) { return DropRequested(context, time); },
                                          false));
    // Each requested target arrives through a separate call to this handler.
    m_Connections.push_back(target.signal_drag_data_received().connect(
        [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int, const Gtk::SelectionData& data, guint,
               guint time) { Received(context, data, time); }));
}

void TCustomDropTarget::Unregister()
{
    for (auto& connection : m_Connections)
        connection.disconnect();
    m_Connections.clear();
    if (m_Widget)
        m_Widget->drag_dest_unset();
    m_Widget = nullptr;
    // Dropping m_Pending makes Received ignore any data still arriving for an earlier drop.
    m_Pending.reset();
}

// Keeps the source's suggested action when both m_DragTypes and the source's offered actions allow
// it; otherwise it takes the first allowed of copy, link and move. Example: suggested move,
// offered copy and move, m_DragTypes dtCopy|dtLink gives copy. Zero means no action is allowed.
Gdk::DragAction TCustomDropTarget::ChooseAction(const Glib::RefPtr<Gdk::DragContext>& context) const
{
    const Gdk::DragAction offered = context->get_actions();
    const Gdk::DragAction suggested = context->get_suggested_action();
    const auto allowed = [&](Gdk::DragAction action, unsigned type) {
        return (m_DragTypes & type) && (offered & action) == action;
    };
    if ((suggested == Gdk::ACTION_COPY && allowed(Gdk::ACTION_COPY, dtCopy)) ||
        (suggested == Gdk::ACTION_LINK && allowed(Gdk::ACTION_LINK, dtLink)) ||
        (suggested == Gdk::ACTION_MOVE && allowed(Gdk::ACTION_MOVE, dtMove)))
        return suggested;
    if (allowed(Gdk::ACTION_COPY, dtCopy))
        return Gdk::ACTION_COPY;
    if (allowed(Gdk::ACTION_LINK, dtLink))
        return Gdk::ACTION_LINK;
    if (allowed(Gdk::ACTION_MOVE, dtMove))
        return Gdk::ACTION_MOVE;
    // The zero action makes Motion refuse the drag.
    return Gdk::DragAction(0);
}

bool TCustomDropTarget::Motion(const Glib::RefPtr<Gdk::DragContext>& context, guint time)
{
    bool accepted = false;
    DebugM::Guarded("TCustomDropTarget", [&] {
        // Only the names of the targets are known before the drop.
        TSnapshotSource names;
        for (const auto& target : context->list_targets())
            names.Add(target);
        // The subclass sees a data object built from names only, so HasValidFormats must decide by
        // target names alone.
        TTargetDataObject dataObject(names);
        const Gdk::DragAction action = ChooseAction(context);
        accepted = action != Gdk::DragAction(0) && HasValidFormats(dataObject);
        // A zero action in drag_status refuses the drop at this position; otherwise the chosen
        // action is shown to the source.
        context->drag_status(accepted ? action : Gdk::DragAction(0), time);
        if (OnDragOver)
            OnDragOver(accepted);
    });
    return true;
}

// Asks for the data of every offered target the kit knows and keeps the request in m_Pending until
// all replies arrive.
bool TCustomDropTarget::DropRequested(const Glib::RefPtr<Gdk::DragContext>& context, guint time)
{
    DebugM::Guarded("TCustomDropTarget", [&] {
        auto pending = std::make_unique<PendingDrop>();
        pending->Context = context;
        const auto& known = TTargetDataObject::KnownTargets();
        // The requested targets keep the order of the source's list.
        for (const auto& target : context->list_targets())
            if (std::find(known.begin(), known.end(), target) != known.end())
                pending->Offered.push_back(target);
        // With nothing to fetch, or no widget after Unregister, the drop finishes as failed at
        // once.
        if (pending->Offered.empty() || !m_Widget) {
            context->drag_finish(false, false, time);
            return;
        }
        // Outstanding counts the replies still expected, one per requested target.
        pending->Outstanding = pending->Offered.size();
        // Stored before the requests go out, so Received finds it when the data arrives.
        m_Pending = std::move(pending);
        for (const auto& target : m_Pending->Offered)
            m_Widget->drag_get_data(context, target, time);
    });
    return true;
}

void TCustomDropTarget::Received(const Glib::RefPtr<Gdk::DragContext>& context, const Gtk::SelectionData& data,
                                 guint time)
{
    DebugM::Guarded("TCustomDropTarget", [&] {
        // Replies for another drag context, or after the pending drop ended, are ignored.
        if (!m_Pending || m_Pending->Context != context)
            return;
        const std::string target = data.get_target();
        // A second reply for the same target is not counted again, so Outstanding reaches zero
        // only when every distinct target has answered.
        if (m_Pending->Data.count(target) == 0 && m_Pending->Outstanding > 0) {
            std::optional<std::string> bytes;
            // A negative length or missing data is recorded as an empty optional, which counts as
            // a reply but is left out of the snapshot.
            if (data.get_length() >= 0 && data.get_data())
                bytes = std::string(reinterpret_cast<const char*>(data.get_data()),
                                    static_cast<std::size_t>(data.get_length()));
            m_Pending->Data.emplace(target, std::move(bytes));
            --m_Pending->Outstanding;
        }
        if (m_Pending->Outstanding > 0)
            return;
        // Moved out of m_Pending first, so the pending drop is already over while the subclass
        // handles it.
        const auto drop = std::move(m_Pending);
        TSnapshotSource snapshot;
        // The snapshot follows the order of Offered and holds only the targets that came with
        // data.
        for (const auto& target : drop->Offered)
            if (auto it = drop->Data.find(target); it != drop->Data.end() && it->second)
                snapshot.Add(target, it->second);
        TTargetDataObject dataObject(snapshot);
        const bool taken = Drop(dataObject);
        // The second argument false tells the source not to delete its data, even for a move.
        context->drag_finish(taken, false, time);
    });
}

// DataObject returns the given object only for the duration of DoGetData.
bool TCustomDropTarget::Drop(TDataObject& dataObject)
{
    m_DataObject = &dataObject;
    bool taken = false;
    try {
        taken = DoGetData();
    } catch (...) {
        m_DataObject = nullptr;
        throw;
    }
    m_DataObject = nullptr;
    // OnDrop is raised only when DoGetData took the data.
    if (taken && OnDrop)
        OnDrop();
    return taken;
}

// ---- TClipboardSource

bool TClipboardSource::Available()
{
    // Without a default GDK display there is no clipboard to ask.
    return gdk_display_get_default() != nullptr;
}

TClipboardSource::TClipboardSource() = default;

std::vector<std::string> TClipboardSource::Targets()
{
    // The list is cached: the first call asks the clipboard, and later calls return that answer
    // even if the clipboard has changed.
    if (m_Targets)
        return *m_Targets;
    m_Targets.emplace();
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GdkAtom* atoms = nullptr;
    gint count = 0;
    // gtk_clipboard_wait_for_targets waits for the clipboard's answer; when it fails, the empty
    // list stays cached.
    if (clipboard && gtk_clipboard_wait_for_targets(clipboard, &atoms, &count)) {
        for (gint i = 0; i < count; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            m_Targets->emplace_back(name);
            g_free(name);
        }
        g_free(atoms);
    }
    return *m_Targets;
}

std::optional<std::string> TClipboardSource::Read(const std::string& target)
{
    // A target the clipboard does not list is never requested and gives nullopt.
    const auto targets = Targets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
        return std::nullopt;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target.c_str(), FALSE));
    if (!data)
        return std::nullopt;
    std::optional<std::string> bytes;
    const gint length = gtk_selection_data_get_length(data);
    // The bytes are copied before the selection data is freed.
    if (const guchar* raw = gtk_selection_data_get_data(data); raw && length >= 0)
        bytes = std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
    gtk_selection_data_free(data);
    return bytes;
}
