// 200 capture requests of 50 KB of selection each through the browser bridge, saved without the note
// dialog (the folder question answered at once), against cat writing the same 200 files one by one;
// and the time from starting quinotes-host to its first answer. Run under an X server
// (xvfb-run -a): the folder question is a window.
#include "BenchSupport.h"
#include "apps/quinotes/host/Bridge.h"
#include "apps/quinotes/host/NativeMessaging.h"
#include "core/RepMakerOptions.h"
#include "platform/ui/Ui.h"

#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace BenchSupport;

namespace {
// The check after the run expects exactly this many entries in the Bench folder, so each capture
// must save a separate note.
constexpr int Requests = 200;
// The generated selection is cut to exactly this length (51200 bytes), which may split a line of
// markup.
constexpr std::size_t SelectionBytes = 50 * 1024;

// Depth-first search in container order that stops at the first tree view found; returns nullptr
// for a non-container leaf.
GtkWidget* FindTreeView(GtkWidget* widget)
{
    if (GTK_IS_TREE_VIEW(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FindTreeView(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// Presses Return in the folder question's tree as soon as it shows: "OK" with the default folder.
gboolean AnswerFolderQuestion(gpointer)
{
    // Runs on a 2 ms GTK timer and returns G_SOURCE_CONTINUE, so it fires for the question of
    // every capture. Windows not yet mapped, or whose tree has no GdkWindow yet, are retried on a
    // later tick.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        const char* title = gtk_window_get_title(window);
        // Compares only the 24-character prefix, so titles that extend it also match.
        if (!title || std::strncmp(title, "Choose folder to save to", 24) != 0 ||
            !gtk_widget_get_mapped(GTK_WIDGET(window)))
            continue;
        GtkWidget* tree = FindTreeView(GTK_WIDGET(window));
        if (!tree || !gtk_widget_get_window(tree))
            continue;
        // A synthetic key press is emitted straight onto the tree's key-press-event signal. The
        // event takes its own reference on the GdkWindow, which gdk_event_free drops.
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tree)));
        event->key.keyval = GDK_KEY_Return;
        gboolean handled = FALSE;
        g_signal_emit_by_name(tree, "key-press-event", event, &handled);
        gdk_event_free(event);
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

// Seconds from starting the host to reading its answer to a ping.
double HostStart(const fs::path& host)
{
    // The in pipe carries the ping to the host's stdin, and the out pipe brings its stdout back.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        std::exit(1);
    const auto start = Clock::now();
    const pid_t pid = fork();
    // In the child, the pipes become stdin and stdout before exec; if the host cannot start, the
    // child exits with 127.
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(host.c_str(), host.c_str(), nullptr);
        _exit(127);
    }
    // The parent closes its unused ends so that closing in[1] later gives the host end of input.
    close(in[0]);
    close(out[1]);
    const std::string ping = NativeMessaging::Frame(R"({"id":1,"type":"ping"})");
    if (write(in[1], ping.data(), ping.size()) != ssize_t(ping.size()))
        std::exit(1);
    char buffer[256];
    // A single read of at most 256 bytes, and the clock stops when that first chunk arrives. The
    // figure covers start-up plus one ping round trip.
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    const double seconds = SecondsSince(start);
    close(in[1]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    // The first 4 bytes are skipped as the frame header; the rest must contain "ok":true, or the
    // run exits with 1.
    if (got <= 4 || std::string(buffer + 4, got - 4).find("\"ok\":true") == std::string::npos) {
        std::fprintf(stderr, "the host did not answer\n");
        std::exit(1);
    }
    return seconds;
}
} // namespace

int main()
{
    // A private tree under the temporary directory, named by process id, holds home, config and
    // runtime, so the run touches no real notes or settings.
    const fs::path world = fs::temp_directory_path() / ("vellumry-bench-bridge-" + std::to_string(getpid()));
    for (const char* dir : {"home/Documents/My Notes/Bench", "config", "runtime", "peer"})
        fs::create_directories(world / dir);
    // The runtime directory is made owner-only, as runtime directories are expected to be.
    fs::permissions(world / "runtime", fs::perms::owner_all);
    setenv("HOME", (world / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (world / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (world / "runtime").c_str(), 1);
    unsetenv("VELLUMRY_REGISTRY");
    // BENCH_BIN_DIR is defined at build time and points at the built quiutils and quinotes-host.
    const fs::path bin = BENCH_BIN_DIR;
    // quiutils /install runs first, and GTK is initialized only if it succeeded; either failure
    // ends the run with 1.
    if (std::system(("'" + (bin / "quiutils").string() + "' /install").c_str()) != 0 || !Ui::InitGtk()) {
        std::fprintf(stderr, "quiutils /install failed or there is no display\n");
        return 1;
    }
    // Options are set so that a capture saves without the note dialog: default folder Bench, no
    // confirmation, no marking and append mode 0. They are then saved for the library to read.
    InitializeOptions();
    TOptions& options = Options();
    options.DefFolder = "Bench";
    options.ConfirmAddNote = false;
    options.MarkSelection = false;
    options.AutoAppendNoteMode = TAutoAppendNoteMode(0);
    options.Save();

    // Lines are appended until there are at least 51200 bytes, and resize then trims to the exact
    // size.
    std::string selection;
    for (int line = 0; selection.size() < SelectionBytes; ++line)
        selection += "<p>Line " + std::to_string(line) + " of the <b>selected</b> text of the page.</p>\n";
    selection.resize(SelectionBytes);

    // The sender callback discards output, because each answer comes back as Answer's return
    // value.
    Bridge bridge([](const std::string&) {});
    // The timer is registered before the run, so it is already firing when each capture shows the
    // folder question.
    g_timeout_add(2, AnswerFolderQuestion, nullptr);
    std::vector<std::string> requests;
    // Requests are serialized before the clock starts, so only bridge work is timed; each one has
    // its own URL and title.
    for (int i = 0; i < Requests; ++i) {
        JsonValue page;
        page.Set("url", "http://127.0.0.1/page" + std::to_string(i) + ".html");
        page.Set("title", "Page " + std::to_string(i));
        page.Set("charset", "utf-8");
        page.Set("selectionHtml", selection);
        JsonValue request;
        request.Set("id", i);
        request.Set("type", "call");
        request.Set("progid", "ZelnotesLib.ZelnoteAdd");
        request.Set("member", "Capture");
        // The single argument, an object with document set to true, stands for the page passed as
        // PWindowDoc, whose fields travel under page.
        request.Set("args", JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{{"document", JsonValue(true)}})}));
        request.Set("page", std::move(page));
        requests.push_back(request.Serialize());
    }
    const auto start = Clock::now();
    for (const std::string& request : requests)
        if (bridge.Answer(request).find("\"ok\":true") == std::string::npos) {
            std::fprintf(stderr, "a capture failed\n");
            return 1;
        }
    const double ours = SecondsSince(start);
    // Each capture must have left one entry in the Bench folder; any other count fails the run.
    const auto saved =
        std::distance(fs::directory_iterator(world / "home/Documents/My Notes/Bench"), fs::directory_iterator());
    if (saved != Requests) {
        std::fprintf(stderr, "%ld notes saved of %d\n", long(saved), Requests);
        return 1;
    }

    // The peer: one cat per file, as each capture is one request.
    const fs::path source = world / "selection.html";
    // The peer copies this file, which holds the same selection bytes.
    std::ofstream(source) << selection;
    const auto peerStart = Clock::now();
    // One shell per file, so the peer pays process start-up on each request just as the bridge
    // pays per capture.
    for (int i = 0; i < Requests; ++i) {
        const std::string command =
            "cat '" + source.string() + "' > '" + (world / "peer" / (std::to_string(i) + ".html")).string() + "'";
        if (std::system(command.c_str()) != 0)
            return 1;
    }
    const double peer = SecondsSince(peerStart);

    std::vector<double> starts;
    // Five host starts, of which the median is reported to damp outliers.
    for (int round = 0; round < 5; ++round)
        starts.push_back(HostStart(bin / "quinotes-host"));
    // The private tree is removed before the results are printed.
    fs::remove_all(world);
    std::printf("%d captures of %zu KB through the bridge: %.3f s\n", Requests, SelectionBytes / 1024, ours);
    std::printf("cat writing the same %d files: %.3f s\n", Requests, peer);
    std::printf("host start to first answer (median of 5): %.3f s\n", Median(starts));
    // A ratio above 1 means the bridge took longer than cat.
    std::printf("ratio: %.2f\n", ours / peer);
    return 0;
}
