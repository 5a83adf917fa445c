#pragma once

#include "capture/dropdata/DataObject.h"

#include <gtkmm/widget.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

// The drag-and-drop kit under the drop target: registers a widget as a drop site, answers the drag
// with the target's acceptance, fetches the dropped data and raises the drop event when the target
// took it. Subclasses say which data they accept and what they take from it.
class TCustomDropTarget {
public:
    enum TDragType : unsigned { dtCopy = 1, dtMove = 2, dtLink = 4 };

    TCustomDropTarget();
    virtual ~TCustomDropTarget();
    TCustomDropTarget(const TCustomDropTarget&) = delete;
    TCustomDropTarget& operator=(const TCustomDropTarget&) = delete;

    void SetDragTypes(unsigned dragTypes) { m_DragTypes = dragTypes; }
    unsigned DragTypes() const { return m_DragTypes; }

    void Register(Gtk::Widget& target);
    void Unregister();

    // The data object of the drop being handled; null outside a drop.
    TDataObject* DataObject() const { return m_DataObject; }

    // Raised after DoGetData returned true; the handler should only post work and return.
    std::function<void()> OnDrop;
    // Raised while data is dragged over the widget, with whether it would be accepted.
    std::function<void(bool accepted)> OnDragOver;
    std::function<void()> OnDragLeave;

protected:
    virtual bool DoGetData() = 0;
    virtual void ClearData() = 0;
    virtual bool HasValidFormats(TDataObject& dataObject) = 0;

    // For subclasses and tests: runs a drop of the given data object as the kit does.
    bool Drop(TDataObject& dataObject);

private:
    bool Motion(const Glib::RefPtr<Gdk::DragContext>& context, guint time);
    bool DropRequested(const Glib::RefPtr<Gdk::DragContext>& context, guint time);
    void Received(const Glib::RefPtr<Gdk::DragContext>& context, const Gtk::SelectionData& data, guint time);
    Gdk::DragAction ChooseAction(const Glib::RefPtr<Gdk::DragContext>& context) const;

    unsigned m_DragTypes = dtCopy;
    Gtk::Widget* m_Widget = nullptr;
    std::vector<sigc::connection> m_Connections;
    TDataObject* m_DataObject = nullptr;

    // The drop in progress: the targets asked for and those that have arrived.
    struct PendingDrop {
        Glib::RefPtr<Gdk::DragContext> Context;
        std::vector<std::string> Offered;
        std::map<std::string, std::optional<std::string>> Data;
        std::size_t Outstanding = 0;
    };
    std::unique_ptr<PendingDrop> m_Pending;
};

// The CLIPBOARD selection of the default display as a target source.
class TClipboardSource : public TTargetSource {
public:
    // False when there is no display to take a clipboard from.
    static bool Available();

    TClipboardSource();
    std::vector<std::string> Targets() override;
    std::optional<std::string> Read(const std::string& target) override;

private:
    std::optional<std::vector<std::string>> m_Targets;
};
