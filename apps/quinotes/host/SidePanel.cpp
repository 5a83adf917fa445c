/*
 * Answers the side panel's tree requests. Handle checks a request, applies one operation to the
 * notes tree or its command set, and answers with a Snapshot of what the panel should show. The
 * tree is loaded on the first request and again on each "load". Long commands get a progress
 * window through the ShowProgress hook set in the constructor; when GTK cannot start, that window
 * does nothing.
 */
#include "apps/quinotes/host/SidePanel.h"

#include "apps/quinotes/host/Bridge.h"
#include "core/RepMakerOptions.h"
#include "platform/ui/MySplshWnd.h"
#include "platform/ui/Ui.h"

using namespace NotesTree;

namespace {
// The progress window of the tree's long commands; without a display they run without one.
class SplashProgress : public Progress {
public:
    // When InitGtk fails, m_form stays null and every method below does nothing; Cancelled is then
    // false, so the command runs to its end.
    SplashProgress(const std::string& caption, const std::string& text)
    {
        if (Ui::InitGtk())
            m_form = std::make_unique<TSplashForm>(caption, text);
    }
    void SetMax(int max) override
    {
        if (m_form)
            m_form->SetMax(max);
    }
    void Step() override
    {
        if (m_form)
            m_form->Step();
    }
    void Complete() override
    {
        if (m_form)
            m_form->Complete();
    }
    bool Cancelled() override { return m_form && m_form->Cancelled(); }
    void ProcessMessages(int sleepMs) override
    {
        if (m_form)
            Ui::ProcessMessages(sleepMs);
    }

private:
    std::unique_ptr<TSplashForm> m_form;
};

// An absent member yields a reference to a static empty string, which outlives the call. A member
// present but of another kind throws BadRequest instead of defaulting.
const std::string& OptionalString(const JsonValue& request, const char* name)
{
    static const std::string empty;
    const JsonValue* value = request.Find(name);
    if (!value)
        return empty;
    if (!value->IsString())
        throw BadRequest{std::string(name) + " must be a string"};
    return value->AsString();
}
} // namespace

// m_commands is built from m_tree, which works because m_tree is declared before it and so is
// constructed first.
TSidePanel::TSidePanel(Bridge& bridge) : m_bridge(bridge), m_tree(Options()), m_commands(m_tree)
{
    m_tree.SetBrowser(&bridge);
    // Each long command gets a fresh SplashProgress, which decides on its own whether a window can
    // open.
    m_commands.World().ShowProgress = [](const std::string& caption,
                                         const std::string& text) -> std::unique_ptr<Progress> {
        return std::make_unique<SplashProgress>(caption, text);
    };
}

TSidePanel::~TSidePanel() = default;

// An absent member means the root. Otherwise the value must be a 32-bit integer that is RootNode
// or valid in the loaded tree: "node": "5" or an unknown id throws BadRequest.
NodeId TSidePanel::NodeOf(const JsonValue& request, const char* name) const
{
    const JsonValue* value = request.Find(name);
    if (!value)
        return RootNode;
    if (!value->IsInt32() || (value->AsInt32() != RootNode && !m_tree.IsValid(value->AsInt32())))
        throw BadRequest{std::string(name) + " names no node of the tree"};
    return value->AsInt32();
}

JsonValue TSidePanel::Handle(const JsonValue& request)
{
    RequireMembers(request, {"op", "node", "target", "text", "html", "url", "title", "tag", "page"});
    const std::string& op = RequireString(request, "op");
    // Loading comes before NodeOf, because NodeOf checks ids against the loaded tree.
    if (!m_loaded || op == "load") {
        m_tree.LoadTree(false);
        m_loaded = true;
    }
    const NodeId node = NodeOf(request, "node");
    JsonValue result;
    // These ops change nothing; the answer is only the snapshot added at the end.
    if (op == "load" || op == "list") {
    } else if (op == "refresh") {
        m_tree.Refresh();
    } else if (op == "expand") {
        m_tree.Expand(node);
    } else if (op == "collapse") {
        m_tree.Collapse(node);
    } else if (op == "select") {
        m_tree.Select(node);
    } else if (op == "open") {
        // The node is selected before the click; "clicked" is true only when Click reports Opened.
        m_tree.Select(node);
        result.Set("clicked", m_tree.Click(node) == TNotesTree::ClickResult::Opened);
    } else if (op == "rename") {
        // Rename acts on the focused node, so focus is moved first. "reason" is added only when
        // the op fails.
        m_tree.SetFocused(node);
        const OpResult done = m_tree.treeNotesNewText(RequireString(request, "text"));
        result.Set("done", done.ok);
        if (!done)
            result.Set("reason", done.reason);
    } else if (op == "move") {
        // The target goes through NodeOf too, so a missing target means a move to the root.
        const OpResult done = m_tree.MoveNode(node, NodeOf(request, "target"));
        result.Set("done", done.ok);
        if (!done)
            result.Set("reason", done.reason);
    } else if (op == "delete") {
        const OpResult done = m_tree.Delete(node, false);
        result.Set("done", done.ok);
        if (!done)
            result.Set("reason", done.reason);
    } else if (op == "report") {
        // Selection and focus are set first because actOpenNodeExecute works on the tree's current
        // node.
        m_tree.Select(node);
        m_tree.SetFocused(node);
        m_commands.actOpenNodeExecute();
    } else if (op == "search") {
        result.Set("folder", m_commands.actSearchExecute());
        // A refresh follows so that the snapshot shows what the search command added.
        m_tree.Refresh();
    } else if (op == "capture") {
        const JsonValue* tag = request.Find("tag");
        if (!tag || !tag->IsInt32())
            throw BadRequest{"tag must be a capture item's number"};
        // The root is never selected, but focus is still set to it.
        if (node != RootNode)
            m_tree.Select(node);
        m_tree.SetFocused(node);
        result.Set("done", m_commands.actAddSelectionExecute(tag->AsInt32()));
        m_tree.Refresh();
    } else if (op == "drop") {
        // Find is checked again because NodeOf turns an absent node into RootNode, while drop
        // needs NoNode to tell the two apart. Missing html, title or url pass as empty strings.
        m_tree.DoDrop(request.Find("node") ? node : NoNode, OptionalString(request, "html"),
                      OptionalString(request, "title"), OptionalString(request, "url"));
        m_tree.Refresh();
    } else {
        throw BadRequest{"unknown tree op " + op};
    }
    // Failed rename, move and delete ops still carry the tree. A BadRequest thrown earlier skips
    // this.
    result.Set("tree", Snapshot());
    return result;
}

// Walks the tree depth first with an explicit stack. Children are pushed in reverse, so the first
// child is popped first: for top-level A and B, with A expanded and holding A1, the order is A,
// A1, B.
JsonValue TSidePanel::Snapshot() const
{
    JsonValue nodes(JsonValue::Array{});
    std::vector<NodeId> pending(m_tree.Children(RootNode).rbegin(), m_tree.Children(RootNode).rend());
    while (!pending.empty()) {
        const NodeId id = pending.back();
        pending.pop_back();
        const TMyNode* record = m_tree.Record(id);
        // An id with no record is skipped together with its whole subtree.
        if (!record)
            continue;
        JsonValue item;
        item.Set("id", static_cast<std::int64_t>(id));
        item.Set("parent", static_cast<std::int64_t>(m_tree.Parent(id)));
        item.Set("text", m_tree.GetText(id));
        item.Set("folder", record->IsFolder);
        item.Set("image", m_tree.GetImageIndex(id));
        item.Set("hint", m_tree.GetHint(id));
        item.Set("expanded", m_tree.IsExpanded(id));
        // HasChildren is not const on TNotesTree, hence the cast in this const method.
        item.Set("hasChildren", const_cast<TNotesTree&>(m_tree).HasChildren(id));
        nodes.Push(std::move(item));
        // A collapsed folder adds only itself; its children are not listed even if loaded.
        if (m_tree.IsExpanded(id)) {
            const auto& children = m_tree.Children(id);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
    JsonValue tree;
    tree.Set("nodes", std::move(nodes));
    tree.Set("focused", static_cast<std::int64_t>(m_tree.Focused()));
    return tree;
}
