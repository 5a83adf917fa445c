#pragma once

#include "apps/quinotes/host/Json.h"
#include "tree/NotesTree.h"
#include "tree/TreeCommands.h"

class Bridge;

// The notes tree of the browser's side panel: the panel page shows what this model holds and sends
// the user's actions here; every answer carries the tree as the panel is to show it.
class TSidePanel {
public:
    explicit TSidePanel(Bridge& bridge);
    ~TSidePanel();

    // {"type": "tree", "op": ..., "node": id, "target": id, "text": ..., "html": ..., "url": ...,
    // "title": ..., "page": ...}. Ops: "load", "refresh", "expand", "collapse", "select", "open",
    // "rename", "move", "delete", "report", "search", "capture" (with "tag" as the tree's "Save"
    // items), "drop".
    JsonValue Handle(const JsonValue& request);

    NotesTree::TNotesTree& Tree() { return m_tree; }
    NotesTree::TTreeCommands& Commands() { return m_commands; }

    // The loaded nodes the panel shows: the top level and the children of expanded folders.
    JsonValue Snapshot() const;

private:
    NotesTree::NodeId NodeOf(const JsonValue& request, const char* name) const;

    Bridge& m_bridge;
    NotesTree::TNotesTree m_tree;
    NotesTree::TTreeCommands m_commands;
    bool m_loaded = false;
};
