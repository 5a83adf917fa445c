#include "apps/quinotes/host/Bridge.h"
#include "apps/quinotes/host/NativeMessaging.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>

// quinotes-host: started by the browser for the extension, it talks over its standard input and
// output only. It runs the GTK main loop so the dialogs of the objects it calls can open; the
// requests are read by a watch on standard input and answered one at a time, in order. A request
// that arrives while another one's dialog is open waits for it.
namespace {

struct Host {
    GMainLoop* loop = nullptr;
    NativeMessaging::FrameReader reader;
    std::deque<NativeMessaging::FrameReader::Message> queue;
    bool busy = false;
    bool inputClosed = false;
    Bridge* bridge = nullptr;
};

void WriteAll(const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // the browser went away; the input's end stops the host
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void Drain(Host& host)
{
    if (host.busy)
        return;
    host.busy = true;
    while (!host.queue.empty()) {
        auto message = std::move(host.queue.front());
        host.queue.pop_front();
        host.bridge->Handle(message);
    }
    host.busy = false;
    if (host.inputClosed)
        g_main_loop_quit(host.loop);
}

gboolean OnInput(gint fd, GIOCondition condition, gpointer data)
{
    Host& host = *static_cast<Host*>(data);
    if (condition & G_IO_IN) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            host.reader.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            while (host.reader.HasMessage())
                host.queue.push_back(host.reader.Take());
            // Answered from the main loop itself, never inside a dialog that another request opened.
            if (!host.busy)
                g_idle_add(
                    [](gpointer h) {
                        Drain(*static_cast<Host*>(h));
                        return G_SOURCE_REMOVE;
                    },
                    &host);
            return G_SOURCE_CONTINUE;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return G_SOURCE_CONTINUE;
    }
    // The browser closed the port: finish what was asked, then end.
    host.inputClosed = true;
    if (!host.busy && host.queue.empty())
        g_main_loop_quit(host.loop);
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "quinotes-host " << VELLUMRY_VERSION << "\n";
        return 0;
    }
    DebugM::Initialize();
    // GTK comes up when a window is first needed (the objects' dialogs, the band's question and
    // progress window), so the browser's first request is answered at once.
    InitializeOptions();
    {
        Host host;
        host.loop = g_main_loop_new(nullptr, FALSE);
        Bridge bridge([](const std::string& json) { WriteAll(NativeMessaging::Frame(json)); });
        host.bridge = &bridge;
        g_unix_set_fd_nonblocking(STDIN_FILENO, TRUE, nullptr);
        g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &host);
        g_main_loop_run(host.loop);
        g_main_loop_unref(host.loop);
    }
    FinalizeOptions();
    DebugM::Finalize();
    return 0;
}
