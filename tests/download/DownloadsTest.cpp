#include "capture/download/Downloads.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "capture/download/ConnectionPool.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const LoopbackServer& Server()
{
    static const LoopbackServer server = LoopbackServer::Http();
    return server;
}

// The main thread's side of a run, as the note dialog does it: iterate the main context until
// the collection has finished, then Stop to end the run thread.
bool WaitToEnd(TDownloads& downloads, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = Clock::now() + limit;
    while (downloads.State() != TDownloads::StateFinished && Clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(1ms);
    }
    const bool finished = downloads.State() == TDownloads::StateFinished;
    downloads.Stop();
    return finished;
}

bool RunToEnd(TDownloads& downloads, std::chrono::milliseconds limit = 20s)
{
    downloads.Start();
    return WaitToEnd(downloads, limit);
}

TDownloadItem& AddUrl(TDownloads& downloads, const std::string& url)
{
    TDownloadItem& item = downloads.Add();
    item.URL = url;
    return item;
}

// The answer of the test server at path; empty when it did not answer.
std::string ServerText(const std::string& path)
{
    TDownloads downloads;
    TDownloadItem& answer = AddUrl(downloads, Server().Url(path));
    return RunToEnd(downloads) && answer.State == TDownloadItem::StateDone ? answer.Data : std::string();
}

// The most requests the test server held inside it at once, as it counts them; empty when it did not answer.
std::string MostHeldAtOnce()
{
    return ServerText("/stats");
}

// Threads of the engine (the run thread and its workers name themselves so).
int EngineThreads()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        if (TestEnvironment::ReadFile(entry.path() / "comm").starts_with("download"))
            ++count;
    return count;
}

// The pattern the test server sends: byte i is i modulo 256.
bool IsPattern(const std::string& data)
{
    for (std::size_t i = 0; i < data.size(); ++i)
        if (static_cast<unsigned char>(data[i]) != i % 256)
            return false;
    return true;
}

struct Event {
    std::uint8_t state;
    int percent;
    std::int64_t size;
    bool onMainThread;
};

// Records every item event of a collection.
struct EventLog {
    std::mutex lock;
    std::vector<Event> events;
    std::thread::id mainThread = std::this_thread::get_id();

    void Attach(TDownloads& downloads)
    {
        downloads.SetItemEvent(
            [](void* data, TDownloadItem& item) {
                auto& log = *static_cast<EventLog*>(data);
                std::lock_guard guard(log.lock);
                log.events.push_back(
                    {item.State, item.Percent, item.Size, std::this_thread::get_id() == log.mainThread});
            },
            this);
    }
};

// Waits, without serving the main thread, until done() holds; false when it has not after a time
// that only a hung engine needs.
template <class Done> bool WaitWithoutMainLoop(Done done, std::chrono::seconds guard = 20s)
{
    const auto deadline = Clock::now() + guard;
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return done();
}

} // namespace

class Downloads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Server().Available()) << "the loopback HTTP server did not start"; }
};

TEST_F(Downloads, BodyWithAndWithoutLengthHeader)
{
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with Content-Length" : "without Content-Length");
        TDownloads downloads;
        EventLog log;
        log.Attach(downloads);
        // About fifty pieces, 25 ms apart.
        constexpr int Pieces = (200000 + 4095) / 4096;
        const std::string query = announced ? "?chunk=4096&delay=25" : "?chunk=4096&delay=25&length=0";
        TDownloadItem& item = AddUrl(downloads, Server().Url("/data/200000" + query));
        ASSERT_TRUE(RunToEnd(downloads));

        EXPECT_EQ(item.State, TDownloadItem::StateDone);
        EXPECT_EQ(item.ErrorCode, 0);
        EXPECT_EQ(item.ErrorText, "");
        EXPECT_EQ(item.Size, 200000);
        ASSERT_EQ(item.Data.size(), 200000u);
        EXPECT_TRUE(IsPattern(item.Data));
        EXPECT_EQ(item.Data.c_str()[200000], '\0');
        EXPECT_EQ(item.Percent, 100);
        EXPECT_EQ(downloads.BytesReceived(), 200000);
        EXPECT_GE(downloads.TimeToFirstData().count(), 0);

        // Start event, throttled progress events, end event; all on the main thread.
        ASSERT_GE(log.events.size(), 3u);
        EXPECT_EQ(log.events.front().state, TDownloadItem::StateRunning);
        EXPECT_EQ(log.events.front().size, 0);
        EXPECT_EQ(log.events.back().state, TDownloadItem::StateDone);
        EXPECT_EQ(log.events.back().percent, 100);
        const std::vector<Event> progress(log.events.begin() + 1, log.events.end() - 1);
        ASSERT_FALSE(progress.empty());
        for (const Event& event : log.events)
            EXPECT_TRUE(event.onMainThread);
        // Throttled: a handful of progress events where one for each piece would be some fifty.
        EXPECT_LT(progress.size(), Pieces / 4u);
        for (std::size_t i = 0; i < progress.size(); ++i) {
            EXPECT_EQ(progress[i].state, TDownloadItem::StateRunning);
            EXPECT_GT(progress[i].size, i == 0 ? 0 : progress[i - 1].size);
            if (announced) {
                EXPECT_EQ(progress[i].percent, (progress[i].size * 100 + 100000) / 200000);
                EXPECT_LT(progress[i].percent, 100);
            } else {
                EXPECT_EQ(progress[i].percent, 0);
            }
        }
    }
}

TEST_F(Downloads, StatusOtherThan200FailsWithItsText)
{
    const struct {
        int status;
        const char* text;
    } cases[] = {{404, "File not found"},
                 {403, "Access forbidden"},
                 {500, "Server error"},
                 {410, "Gone"},
                 {418, "HTTP Error: 418"}};
    TDownloads downloads;
    std::vector<TDownloadItem*> items;
    for (const auto& c : cases)
        items.push_back(&AddUrl(downloads, Server().Url("/status/" + std::to_string(c.status))));
    ASSERT_TRUE(RunToEnd(downloads));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].status);
        EXPECT_EQ(items[i]->State, TDownloadItem::StateFailed);
        EXPECT_EQ(items[i]->ErrorCode, 2);
        EXPECT_EQ(items[i]->ErrorText, cases[i].text);
        EXPECT_EQ(items[i]->Size, 0); // the error page is not taken for the image
        EXPECT_EQ(items[i]->Percent, 100);
    }
}

TEST_F(Downloads, RequestLineAndHeaders)
{
    TDownloads downloads;
    TDownloadItem& fragment = AddUrl(downloads, Server().Url("/echo-path/pic.png?size=2#section-2"));
    TDownloadItem& plain = AddUrl(downloads, Server().Url("/headers"));
    TDownloadItem& custom = AddUrl(downloads, Server().Url("/headers"));
    custom.NoCache = true;
    custom.Referrer = "http://127.0.0.1/page.html";
    custom.Headers = "X-First: one\r\nX-Second: two\r\n";
    ASSERT_TRUE(RunToEnd(downloads));

    EXPECT_EQ(fragment.Data, "/echo-path/pic.png?size=2");
    ASSERT_EQ(plain.State, TDownloadItem::StateDone);
    EXPECT_NE(plain.Data.find("User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)"), std::string::npos);
    EXPECT_NE(plain.Data.find("Referer: /headers\n"), std::string::npos);
    EXPECT_EQ(plain.Data.find("Pragma"), std::string::npos);
    EXPECT_EQ(plain.Data.find("Cookie"), std::string::npos);
    EXPECT_EQ(plain.ContentType, "text/plain");
    ASSERT_EQ(custom.State, TDownloadItem::StateDone);
    EXPECT_NE(custom.Data.find("Pragma: no-cache"), std::string::npos);
    EXPECT_NE(custom.Data.find("Cache-Control: no-cache"), std::string::npos);
    EXPECT_NE(custom.Data.find("Referer: http://127.0.0.1/page.html"), std::string::npos);
    EXPECT_NE(custom.Data.find("X-First: one"), std::string::npos);
    EXPECT_NE(custom.Data.find("X-Second: two"), std::string::npos);
}

TEST_F(Downloads, HttpCredentials)
{
    TDownloads downloads;
    TDownloadItem& none = AddUrl(downloads, Server().Url("/auth"));
    TDownloadItem& right = AddUrl(downloads, Server().Url("/auth"));
    right.UserName = "user";
    right.Password = "secret";
    TDownloadItem& wrong = AddUrl(downloads, Server().Url("/auth"));
    wrong.UserName = "user";
    wrong.Password = "guess";
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(none.ErrorText, "Access denied");
    EXPECT_EQ(right.State, TDownloadItem::StateDone);
    EXPECT_EQ(right.Data, "welcome");
    EXPECT_EQ(wrong.ErrorText, "Access denied");
}

// The test server answers proxy requests as well: the host name of the address never resolves.
TEST_F(Downloads, DirectConnectionUnlessAProxyIsNamed)
{
    const std::string deadProxy = "http://127.0.0.1:1";
    setenv("http_proxy", deadProxy.c_str(), 1);
    struct Case {
        bool useDefaultOptions;
        bool useProxy;
        std::string url;
    };
    const Case cases[] = {
        {false, false, Server().Url("/headers")},         // the environment's proxy is ignored
        {true, false, Server().Url("/headers")},          // ... unless the defaults are kept
        {false, true, "http://vellumry.invalid/headers"}, // the named proxy with its credentials
    };
    // Options are the collection's, so each case gets a run of its own.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TDownloads single;
        single.Options.UseDefaultOptions = cases[i].useDefaultOptions;
        single.Options.UseProxy = cases[i].useProxy;
        single.Options.ProxyName = "127.0.0.1";
        single.Options.ProxyPort = Server().Port();
        single.Options.UseProxyAuth = true;
        single.Options.ProxyUserName = "user";
        single.Options.ProxyPassword = "secret";
        TDownloadItem& item = AddUrl(single, cases[i].url);
        ASSERT_TRUE(RunToEnd(single));
        if (cases[i].useDefaultOptions) {
            EXPECT_EQ(item.ErrorCode, 12029);
            EXPECT_EQ(item.ErrorText, "Cannot connect");
        } else {
            ASSERT_EQ(item.State, TDownloadItem::StateDone) << item.ErrorText;
            EXPECT_EQ(item.Data.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=") != std::string::npos,
                      cases[i].useProxy);
            EXPECT_EQ(item.Data.find("Host: vellumry.invalid") != std::string::npos, cases[i].useProxy);
        }
    }
    unsetenv("http_proxy");
}

TEST_F(Downloads, CookiesSentAndReceived)
{
    TDownloads downloads;
    TDownloadItem& item = AddUrl(downloads, Server().Url("/cookies"));
    item.CookiesOut = {"lang=en", "path=/", "expires=Wed, 09 Jun 2100 10:18:14 GMT", "id=42; x=1\r\nX-Injected: 1"};
    ASSERT_TRUE(RunToEnd(downloads));
    ASSERT_EQ(item.State, TDownloadItem::StateDone);
    EXPECT_EQ(item.Data, "lang=en; id=42"); // a pair with a line break is left out
    EXPECT_EQ(item.CookiesIn, (std::vector<std::string>{"session=abc123", "theme=dark"}));
}

TEST_F(Downloads, PostDataReachesTheServer)
{
    TDownloads downloads;
    TDownloadItem& text = AddUrl(downloads, Server().Url("/post"));
    text.Method = TDownloadItem::MethodPost;
    text.PostData = std::string("name=Vellum+notes&id=7");
    TDownloadItem& bytes = AddUrl(downloads, Server().Url("/post"));
    bytes.Method = TDownloadItem::MethodPost;
    bytes.PostData = std::vector<unsigned char>{'a', 0, 0xff, '='};
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(text.Data, "application/x-www-form-urlencoded|name=Vellum+notes&id=7");
    EXPECT_EQ(bytes.Data, std::string("application/x-www-form-urlencoded|a\0\xff=", 38));
}

TEST_F(Downloads, ProgressEventsAreDroppedWhileOneIsPending)
{
    TDownloads downloads;
    EventLog log;
    log.Attach(downloads);
    TDownloadItem& a = AddUrl(downloads, Server().Url("/data/400000?chunk=16384&delay=100"));
    TDownloadItem& b = AddUrl(downloads, Server().Url("/data/400000?chunk=16384&delay=100"));
    downloads.Start();
    // Serve the start events, then leave the main thread busy for a while.
    const auto deadline = Clock::now() + 10s;
    while (
        (a.State != TDownloadItem::StateRunning || b.State != TDownloadItem::StateRunning || log.events.size() < 2) &&
        Clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(1ms);
    }
    // The main thread is busy from here on. The first progress event waits for it and holds its
    // worker; the other worker's events are dropped meanwhile instead of holding it as well, so the
    // two together reach the size of one item while the held one is still at its first event.
    ASSERT_TRUE(WaitWithoutMainLoop([&] { return downloads.BytesReceived() >= 400000; }))
        << "both workers wait for the main thread";
    const std::int64_t least = std::min<std::int64_t>(a.Size, b.Size);
    const std::int64_t most = std::max<std::int64_t>(a.Size, b.Size);
    EXPECT_LT(least, 150000);
    EXPECT_GT(most, 250000);
    ASSERT_TRUE(WaitToEnd(downloads));
    EXPECT_EQ(a.Size, 400000);
    EXPECT_EQ(b.Size, 400000);
}

TEST_F(Downloads, StopEndsSlowAndSilentTransfersAtOnce)
{
    TDownloads downloads;
    // Neither transfer would end by itself in the time of the test: a Stop that waited for them hangs.
    downloads.Options.SearchTimeout = 3600000;
    EventLog log;
    log.Attach(downloads);
    TDownloadItem& slow = AddUrl(downloads, Server().Url("/data/100000000?chunk=16384&delay=20"));
    TDownloadItem& silent = AddUrl(downloads, Server().Url("/silent"));
    downloads.Start();
    const auto deadline = Clock::now() + 10s;
    while (downloads.BytesReceived() < 50000 && Clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(downloads.BytesReceived(), 50000);
    ASSERT_EQ(downloads.State(), TDownloads::StateRunning);
    EXPECT_GE(EngineThreads(), 1 + 2); // the run thread and the two busy workers

    downloads.Stop();
    EXPECT_EQ(downloads.State(), TDownloads::StateFinished);
    EXPECT_TRUE(downloads.Stopping());
    for (TDownloadItem* item : {&slow, &silent}) {
        EXPECT_EQ(item->State, TDownloadItem::StateFailed);
        EXPECT_EQ(item->ErrorCode, 6);
        EXPECT_EQ(item->ErrorText, "Stopped");
        EXPECT_TRUE(item->Aborted);
    }
    // No event for an aborted item's end.
    for (const Event& event : log.events)
        EXPECT_EQ(event.state, TDownloadItem::StateRunning);
    EXPECT_EQ(EngineThreads(), 0);
}

TEST_F(Downloads, StopClearAndStartFromInsideTheItemEvent)
{
    TDownloads downloads;
    // The event's worker waits for the handler: nothing here may wait for the workers or free items.
    downloads.SetItemEvent(
        [](void* data, TDownloadItem&) {
            auto& self = *static_cast<TDownloads*>(data);
            self.Stop();
            self.Clear();
            self.Start();
        },
        &downloads);
    // Each would take minutes: the run ends because the handler stopped it.
    for (int i = 0; i < 5; ++i)
        AddUrl(downloads, Server().Url("/data/100000000?chunk=16384&delay=20"));
    ASSERT_TRUE(RunToEnd(downloads, 60s));
    ASSERT_EQ(downloads.Count(), 5);
    for (int i = 0; i < downloads.Count(); ++i)
        EXPECT_NE(downloads[i].State, TDownloadItem::StateDone);
}

// Items added from an item event join the running run: its workers take them only filled in, and
// the one whose event it was goes on with them.
TEST_F(Downloads, ItemsAddedFromAnItemEventJoinTheRun)
{
    TDownloads downloads;
    downloads.WorkerCount = 4;
    int added = 0;
    downloads.SetItemEvent(
        [&](void*, TDownloadItem& item) {
            if (item.State != TDownloadItem::StateDone || added >= 12)
                return;
            // Each done item brings two more; the other workers are free to take them at once.
            for (int i = 0; i < 2; ++i, ++added)
                downloads.Add(
                    [&](TDownloadItem& next) { next.URL = Server().Url("/data/" + std::to_string(1000 + added)); });
        },
        nullptr);
    for (int i = 0; i < 3; ++i)
        AddUrl(downloads, Server().Url("/data/" + std::to_string(100 + i)));
    ASSERT_TRUE(RunToEnd(downloads));
    ASSERT_EQ(downloads.Count(), 3 + 12);
    for (int i = 0; i < downloads.Count(); ++i) {
        EXPECT_EQ(downloads[i].State, TDownloadItem::StateDone) << i << ": " << downloads[i].ErrorText;
        EXPECT_EQ(downloads[i].Data.size(), i < 3 ? 100u + i : 1000u + (i - 3)) << i;
    }
}

TEST_F(Downloads, ClearOrDestroyDuringARun)
{
    {
        TDownloads downloads;
        for (int i = 0; i < 10; ++i)
            AddUrl(downloads, Server().Url("/data/10000000?chunk=16384&delay=20"));
        downloads.Start();
        ASSERT_TRUE(WaitWithoutMainLoop([&] { return downloads.BytesReceived() > 0; }));
        downloads.Clear();
        EXPECT_EQ(downloads.Count(), 0);
        EXPECT_EQ(downloads.State(), TDownloads::StateFinished);

        // A new run on the same collection, destroyed while it runs.
        AddUrl(downloads, Server().Url("/silent"));
        downloads.Start();
        EXPECT_TRUE(WaitWithoutMainLoop([] { return EngineThreads() >= 1 + 1; }));
    }
    EXPECT_EQ(EngineThreads(), 0);
}

TEST_F(Downloads, EventsRunOnTheCallingThreadWithoutMessageLoop)
{
    TIBTSyncObject::SetMessageLoop(false);
    TDownloads downloads;
    EventLog log;
    log.Attach(downloads);
    std::atomic<bool> finishedOnMain = false;
    const auto mainThread = std::this_thread::get_id();
    downloads.FinishedEvent = [&] { finishedOnMain = std::this_thread::get_id() == mainThread; };
    TDownloadItem& item = AddUrl(downloads, Server().Url("/data/5000"));
    downloads.Start();
    // Nobody iterates the main context here.
    const auto deadline = Clock::now() + 10s;
    while (downloads.State() != TDownloads::StateFinished && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    downloads.Stop();
    TIBTSyncObject::SetMessageLoop(true);
    EXPECT_EQ(item.State, TDownloadItem::StateDone);
    ASSERT_EQ(log.events.size(), 2u);
    for (const Event& event : log.events)
        EXPECT_FALSE(event.onMainThread);
    EXPECT_FALSE(finishedOnMain);
}

TEST_F(Downloads, FailingCallbackIsSwallowedAndFinishedEventRuns)
{
    TDownloads downloads;
    downloads.SetItemEvent([](void*, TDownloadItem&) { throw std::runtime_error("handler failed"); }, nullptr);
    int finished = 0;
    bool finishedOnMain = false;
    const auto mainThread = std::this_thread::get_id();
    downloads.FinishedEvent = [&] {
        ++finished;
        finishedOnMain = std::this_thread::get_id() == mainThread;
    };
    TDownloadItem& a = AddUrl(downloads, Server().Url("/data/1000"));
    TDownloadItem& b = AddUrl(downloads, Server().Url("/data/2000"));
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(a.State, TDownloadItem::StateDone);
    EXPECT_EQ(b.State, TDownloadItem::StateDone);
    EXPECT_EQ(b.Size, 2000);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(finishedOnMain);

    // An empty collection finishes at once, with its event.
    downloads.Clear();
    downloads.Reset();
    EXPECT_EQ(downloads.State(), TDownloads::StateIdle);
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(finished, 2);
}

TEST_F(Downloads, FileAddressIsOpenedDirectly)
{
    const auto path = TestEnvironment::Root() / "local image.png";
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 256);
    TestEnvironment::WriteFile(path, bytes);
    const utimbuf times{1000000000, 1000000000}; // 2001-09-09 01:46:40 UTC
    ASSERT_EQ(utime(path.c_str(), &times), 0);

    TDownloads downloads;
    downloads.WorkerCount = 1;
    EventLog log;
    log.Attach(downloads);
    TDownloadItem& item = AddUrl(downloads, "file://" + TestEnvironment::Root().string() + "/local%20image.png");
    TDownloadItem& sized = AddUrl(downloads, "file://" + TestEnvironment::Root().string() + "/local%20image.png");
    sized.SizeOnly = true;
    TDownloadItem& missing = AddUrl(downloads, "file://" + TestEnvironment::Root().string() + "/none.png");
    ASSERT_TRUE(RunToEnd(downloads));
    // A file is read whole at once: each item's start event still comes before any of its data.
    const std::uint8_t ends[] = {TDownloadItem::StateDone, TDownloadItem::StateDone, TDownloadItem::StateFailed};
    ASSERT_EQ(log.events.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.events[2 * i].state, TDownloadItem::StateRunning);
        EXPECT_EQ(log.events[2 * i].size, 0);
        EXPECT_EQ(log.events[2 * i + 1].state, ends[i]);
    }
    ASSERT_EQ(item.State, TDownloadItem::StateDone) << item.ErrorText;
    EXPECT_EQ(item.Data, bytes);
    EXPECT_EQ(item.Percent, 100);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(item.LastModified), 1000000000);
    EXPECT_EQ(sized.State, TDownloadItem::StateDone);
    EXPECT_EQ(sized.Size, 70000);
    EXPECT_TRUE(sized.Data.empty());
    EXPECT_EQ(missing.State, TDownloadItem::StateFailed);
    EXPECT_EQ(missing.ErrorCode, 12028);
    EXPECT_EQ(missing.ErrorText, "Item not found");
}

TEST_F(Downloads, WorkerCountIsCappedAt30)
{
    // The server holds each request until as many as expected are inside it at once; the most it
    // held at once is then its own record of the workers.
    const struct {
        int workerCount;
        int expected;
        int items;
    } cases[] = {{50, 30, 36}, {8, 8, 12}, {0, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workerCount);
        TDownloads downloads;
        EXPECT_EQ(downloads.WorkerCount, 8);
        downloads.WorkerCount = c.workerCount;
        // All items go to one host here: its own limit is lifted, the workers' stays.
        downloads.ConnectionsPerHost = TDownloads::MaxWorkers;
        std::vector<TDownloadItem*> items;
        for (int i = 0; i < c.items; ++i)
            items.push_back(&AddUrl(downloads, Server().Url("/hold?until=" + std::to_string(c.expected))));
        ASSERT_TRUE(RunToEnd(downloads, 60s));
        EXPECT_EQ(downloads.WorkersStarted(), c.expected);
        for (TDownloadItem* item : items)
            EXPECT_EQ(item->State, TDownloadItem::StateDone) << item->ErrorText;

        EXPECT_EQ(MostHeldAtOnce(), std::to_string(c.expected));
    }
}

TEST_F(Downloads, OneHostGetsAFewConnectionsWhileOtherHostsRunBesideIt)
{
    // The server holds each request until as many are inside it at once as asked for. One host
    // never gets more than its share of the eight workers; two hosts together get all of them.
    const struct {
        std::vector<std::string> hosts;
        int heldAtOnce;
    } cases[] = {{{"127.0.0.1"}, 6}, {{"127.0.0.1", "localhost"}, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hosts.size());
        TDownloads downloads;
        ASSERT_EQ(downloads.ConnectionsPerHost, 6);
        std::vector<TDownloadItem*> items;
        for (int i = 0; i < 12; ++i) {
            std::string url = Server().Url("/hold?until=" + std::to_string(c.heldAtOnce));
            url.replace(url.find("127.0.0.1"), 9, c.hosts[i % c.hosts.size()]);
            items.push_back(&AddUrl(downloads, url));
        }
        ASSERT_TRUE(RunToEnd(downloads, 60s));
        for (TDownloadItem* item : items)
            EXPECT_EQ(item->State, TDownloadItem::StateDone) << item->ErrorText;
        EXPECT_EQ(MostHeldAtOnce(), std::to_string(c.heldAtOnce));
    }
}

TEST_F(Downloads, ConnectionsAreKeptAliveForTheNextItemOfTheirHost)
{
    const fs::path root = TestEnvironment::TestDir() / "site";
    fs::create_directories(root);
    for (int i = 0; i < 30; ++i)
        TestEnvironment::WriteFile(root / ("p" + std::to_string(i) + ".gif"), std::string(1000 + i, 'g'));
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one connection at a time" : "threaded");
        auto site = single ? LoopbackServer::Site(root.string(), {"--single"}) : LoopbackServer::Site(root.string());
        ASSERT_TRUE(site.Available());
        TDownloads downloads;
        std::vector<TDownloadItem*> items;
        for (int i = 0; i < 30; ++i)
            items.push_back(&AddUrl(downloads, site.Url("/p" + std::to_string(i) + ".gif")));
        ASSERT_TRUE(RunToEnd(downloads, 60s));
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(items[i]->Data.size(), 1000u + i) << items[i]->ErrorText;
        TDownloads stats;
        TDownloadItem& answer = AddUrl(stats, site.Url("/__stats"));
        ASSERT_TRUE(RunToEnd(stats));
        int connections = 0, mostOpen = 0;
        std::sscanf(answer.Data.c_str(), "connections %d\nmost-open %d", &connections, &mostOpen);
        // Thirty pictures over the host's six connections at most (the statistics' own one besides).
        EXPECT_GE(connections, 2);
        EXPECT_LE(connections, 6 + 1) << answer.Data;
        EXPECT_LE(mostOpen, 6 + 1) << answer.Data;
    }
}

TEST_F(Downloads, ALaterRunGoesOnOverTheConnectionsOfTheLastOne)
{
    // Each batch in a collection of its own, as the rounds of a capture are. The server holds each
    // request until six are inside it at once, so every batch keeps six connections busy together.
    const std::string host = Server().Url("");
    const auto batch = [](int count) {
        TDownloads downloads;
        std::vector<TDownloadItem*> items;
        for (int i = 0; i < count; ++i)
            items.push_back(&AddUrl(downloads, Server().Url("/hold?until=6")));
        ASSERT_TRUE(RunToEnd(downloads, 60s));
        for (TDownloadItem* item : items)
            EXPECT_EQ(item->State, TDownloadItem::StateDone) << item->ErrorText;
        // The host's six places hold, kept connections included.
        EXPECT_EQ(MostHeldAtOnce(), "6");
    };
    const auto accepted = [] { return std::stoi(ServerText("/connections")); };
    TDownloads::CloseIdleConnections();
    const int before = accepted();
    // The first batches show the engine that the server answers its connections side by side.
    batch(6);
    batch(12);
    const int opened = accepted();
    EXPECT_LE(opened - before, 12);
    for (const int count : {6, 12}) {
        SCOPED_TRACE(count);
        batch(count);
        EXPECT_EQ(accepted(), opened);
        EXPECT_EQ(TConnectionPool::Instance().Parked(host), 6);
    }
    TDownloads::CloseIdleConnections();
    EXPECT_EQ(TConnectionPool::Instance().Parked(host), 0);
    EXPECT_EQ(accepted(), opened + 1);
}

TEST_F(Downloads, NothingIsKeptForAServerThatAnswersOneConnectionAtATime)
{
    const fs::path root = TestEnvironment::TestDir() / "single";
    fs::create_directories(root);
    for (int i = 0; i < 12; ++i)
        TestEnvironment::WriteFile(root / ("p" + std::to_string(i) + ".gif"), std::string(2000 + i, 'g'));
    auto site = LoopbackServer::Site(root.string(), {"--single"});
    ASSERT_TRUE(site.Available());
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        TDownloads downloads;
        std::vector<TDownloadItem*> items;
        for (int i = 0; i < 12; ++i)
            items.push_back(&AddUrl(downloads, site.Url("/p" + std::to_string(i) + ".gif")));
        ASSERT_TRUE(RunToEnd(downloads, 60s));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(items[i]->Data.size(), 2000u + i) << items[i]->ErrorText;
        // Kept idle, a connection would hold such a server from its other clients.
        EXPECT_EQ(TConnectionPool::Instance().Parked(site.Url("")), 0);
    }
}

TEST_F(Downloads, BadAddressesFailWithCodeAndText)
{
    const struct {
        std::string url;
        int code;
        const char* text;
    } cases[] = {
        {"", 12005, "Invalid URL"},
        {"   ", 12005, "Invalid URL"},
        {"images/pic.png", 12006, "Unrecognized scheme"},
        {"javascript:alert(1)", 12006, "Unrecognized scheme"},
        {"gopher://127.0.0.1/x", 12006, "Unrecognized scheme"},
        {"data:image/png;base64,iVBORw0KGgo=", 12006, "Unrecognized scheme"},
        {"http://", 12005, "Invalid URL"},
        {"http://127.0.0.1:99999/x.png", 12005, "Invalid URL"},
        {"http://[::1/x.png", 12005, "Invalid URL"},
        {"http://127.0.0.1:1/x.png", 12029, "Cannot connect"},
        // A server must not make the engine read local files.
        {Server().Url("/redirect?to=file:///etc/hostname"), 12006, "Unrecognized scheme"},
    };
    TDownloads downloads;
    std::vector<TDownloadItem*> items;
    for (const auto& c : cases)
        items.push_back(&AddUrl(downloads, c.url));
    ASSERT_TRUE(RunToEnd(downloads));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(items[i]->State, TDownloadItem::StateFailed);
        EXPECT_EQ(items[i]->ErrorCode, cases[i].code);
        EXPECT_EQ(items[i]->ErrorText, cases[i].text);
        EXPECT_TRUE(items[i]->Data.empty());
    }
}

TEST_F(Downloads, SilentServerTimesOut)
{
    TDownloads downloads;
    downloads.Options.SearchTimeout = 500;
    TDownloadItem& item = AddUrl(downloads, Server().Url("/silent"));
    // The default time-out is 30 s: ending inside the guard shows the option was used.
    ASSERT_TRUE(RunToEnd(downloads, 15s));
    EXPECT_EQ(item.State, TDownloadItem::StateFailed);
    EXPECT_EQ(item.ErrorCode, 12002);
    EXPECT_EQ(item.ErrorText, "Timeout");
}

TEST_F(Downloads, BodyLargerThanTheCapFails)
{
    TDownloads downloads;
    downloads.MaxDataSize = 1 << 20;
    TDownloadItem& announced = AddUrl(downloads, Server().Url("/data/3000000"));
    TDownloadItem& unannounced = AddUrl(downloads, Server().Url("/data/3000000?length=0"));
    TDownloadItem& fits = AddUrl(downloads, Server().Url("/data/1048576"));
    ASSERT_TRUE(RunToEnd(downloads));
    for (TDownloadItem* item : {&announced, &unannounced}) {
        EXPECT_EQ(item->State, TDownloadItem::StateFailed);
        EXPECT_EQ(item->ErrorCode, 2);
        EXPECT_EQ(item->ErrorText, "Too much data: more than 1048576 bytes");
        EXPECT_LE(item->Data.size(), 1u << 20);
    }
    EXPECT_EQ(announced.Size, 0);
    EXPECT_EQ(fits.State, TDownloadItem::StateDone);
    EXPECT_EQ(fits.Size, 1 << 20);
}

TEST_F(Downloads, ContentTypeFilterAndRejectList)
{
    const struct {
        const char* type;
        const char* filter;
        bool raise;
        std::vector<std::string> reject;
        const char* error;
    } cases[] = {
        {"image/png", "image/png", true, {}, ""},
        {"image/png", "IMAGE/PNG", true, {}, ""},
        {"text/html", "image/png", true, {}, "Content type text/html is not image/png"},
        {"text/html", "image/png", false, {}, ""},
        {"text/html; charset=utf-8",
         "",
         true,
         {"image/svg", "TEXT/"},
         "Content type text/html; charset=utf-8 is rejected"},
        {"image/gif", "", true, {"image/svg", "text/"}, ""},
        // The filter wins over the reject list.
        {"text/plain", "text/plain", true, {"text/"}, ""},
    };
    TDownloads downloads;
    std::vector<TDownloadItem*> items;
    for (const auto& c : cases) {
        std::string type = c.type;
        for (std::size_t at; (at = type.find(' ')) != std::string::npos;)
            type.replace(at, 1, "%20");
        for (std::size_t at; (at = type.find(';')) != std::string::npos;)
            type.replace(at, 1, "%3B");
        TDownloadItem& item = AddUrl(downloads, Server().Url("/type?ct=" + type));
        item.ContentTypeFilter = c.filter;
        item.RaiseOnTypeMismatch = c.raise;
        item.RejectTypes = c.reject;
        items.push_back(&item);
    }
    ASSERT_TRUE(RunToEnd(downloads));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->ContentType, cases[i].type);
        EXPECT_EQ(items[i]->ErrorText, cases[i].error);
        EXPECT_EQ(items[i]->State, *cases[i].error ? TDownloadItem::StateFailed : TDownloadItem::StateDone);
    }
}

TEST_F(Downloads, SizeOnlyDateAndRedirect)
{
    TDownloads downloads;
    // The body would take hours: the run ends only if it is never waited for.
    TDownloadItem& sized = AddUrl(downloads, Server().Url("/data/123456?chunk=1000&delay=60000"));
    sized.SizeOnly = true;
    std::vector<TDownloadItem*> dated;
    for (const char* form : {"rfc1123", "rfc850", "asctime"})
        dated.push_back(&AddUrl(downloads, Server().Url("/date?form=" + std::string(form))));
    TDownloadItem& moved = AddUrl(downloads, Server().Url("/redirect?to=/echo-path/final.png"));
    ASSERT_TRUE(RunToEnd(downloads));

    EXPECT_EQ(sized.State, TDownloadItem::StateDone);
    EXPECT_EQ(sized.Size, 123456);
    EXPECT_TRUE(sized.Data.empty());
    for (TDownloadItem* item : dated)
        EXPECT_EQ(std::chrono::system_clock::to_time_t(item->LastModified), 784111777) << item->URL;
    EXPECT_EQ(moved.State, TDownloadItem::StateDone);
    EXPECT_EQ(moved.Data, "/echo-path/final.png");
}

TEST_F(Downloads, RemoveWhenDoneAndCursor)
{
    TDownloads downloads;
    EXPECT_EQ(downloads.Cursor(), -1);
    for (int i = 0; i < 6; ++i) {
        TDownloadItem& item = AddUrl(downloads, Server().Url("/echo-path/" + std::to_string(i)));
        item.RemoveWhenDone = i % 2 == 0;
    }
    ASSERT_TRUE(RunToEnd(downloads));
    ASSERT_EQ(downloads.Count(), 3);
    EXPECT_EQ(downloads.Cursor(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(downloads[i].Data, "/echo-path/" + std::to_string(2 * i + 1));
        EXPECT_EQ(downloads[i].State, TDownloadItem::StateDone);
    }

    // A new run starts every remaining item afresh; without a reset in between, the collection
    // must not look finished before the run has even begun.
    downloads[0].URL = Server().Url("/status/404");
    downloads[2].URL = Server().Url("/data/300000?chunk=16384&delay=20");
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(downloads[2].Size, 300000);
    EXPECT_EQ(downloads[0].ErrorText, "File not found");
    EXPECT_TRUE(downloads[0].Data.empty());
    EXPECT_EQ(downloads[1].ErrorCode, 0);
}

TEST_F(Downloads, FtpFileWithDateAndSize)
{
    const auto folder = TestEnvironment::Root() / "ftp";
    std::filesystem::create_directories(folder);
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    TestEnvironment::WriteFile(folder / "photo.jpg", bytes);
    const utimbuf times{1200000000, 1200000000};
    ASSERT_EQ(utime((folder / "photo.jpg").c_str(), &times), 0);
    const LoopbackServer ftp = LoopbackServer::Ftp(folder.string());
    if (!ftp.Available())
        GTEST_SKIP() << "no loopback FTP server (Debian package python3-pyftpdlib)";

    TDownloads downloads;
    TDownloadItem& anonymous = AddUrl(downloads, ftp.Url("/photo.jpg", "ftp"));
    TDownloadItem& user = AddUrl(downloads, ftp.Url("/photo.jpg", "ftp"));
    user.UserName = "user";
    user.Password = "secret";
    TDownloadItem& sized = AddUrl(downloads, ftp.Url("/photo.jpg", "ftp"));
    sized.SizeOnly = true;
    TDownloadItem& missing = AddUrl(downloads, ftp.Url("/none.jpg", "ftp"));
    TDownloadItem& refused = AddUrl(downloads, ftp.Url("/photo.jpg", "ftp"));
    refused.UserName = "user";
    refused.Password = "wrong";
    ASSERT_TRUE(RunToEnd(downloads));

    for (TDownloadItem* item : {&anonymous, &user}) {
        ASSERT_EQ(item->State, TDownloadItem::StateDone) << item->ErrorText;
        EXPECT_EQ(item->Data, bytes);
        EXPECT_EQ(item->Percent, 100);
        EXPECT_EQ(std::chrono::system_clock::to_time_t(item->LastModified), 1200000000);
    }
    EXPECT_EQ(sized.State, TDownloadItem::StateDone);
    EXPECT_EQ(sized.Size, 100000);
    EXPECT_TRUE(sized.Data.empty());
    EXPECT_EQ(std::chrono::system_clock::to_time_t(sized.LastModified), 1200000000);
    EXPECT_EQ(missing.State, TDownloadItem::StateFailed);
    EXPECT_EQ(missing.ErrorCode, 12003);
    EXPECT_EQ(missing.ErrorText.substr(0, 4), "550 "); // the server's own answer
    EXPECT_EQ(refused.State, TDownloadItem::StateFailed);
    EXPECT_EQ(refused.ErrorCode, 12015);
    EXPECT_EQ(refused.ErrorText, "Login failure");
}

// Runs itself in a network namespace of its own, where only a loopback device exists.
TEST(DownloadsOffline, NotConnectedFailsAtOnce)
{
    if (std::getenv("VELLUMRY_OFFLINE_CHILD")) {
        TDownloads downloads;
        TDownloadItem& remote = AddUrl(downloads, "http://vellumry.invalid/pic.png");
        TDownloadItem& local = AddUrl(downloads, "http://127.0.0.1:1/pic.png");
        ASSERT_TRUE(RunToEnd(downloads));
        EXPECT_EQ(remote.ErrorCode, 2);
        EXPECT_EQ(remote.ErrorText, "Not connected");
        EXPECT_EQ(local.ErrorCode, 12029); // loopback is always tried
        return;
    }
    const char* unshare = geteuid() == 0 ? "unshare -n" : "unshare -rn";
    if (std::system((std::string(unshare) + " true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no network namespace available";
    const std::string command = std::string("VELLUMRY_OFFLINE_CHILD=1 ") + unshare + " " +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=DownloadsOffline.NotConnectedFailsAtOnce";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A server that sends a byte now and then is never silent, yet never done: the rate decides.
TEST_F(Downloads, TrickleBelowTheMinimumRateFails)
{
    TDownloads downloads;
    downloads.Options.LowSpeedLimit = 64;
    downloads.Options.LowSpeedTime = 1;
    TDownloadItem& trickle = AddUrl(downloads, Server().Url("/data/100000?chunk=1&delay=200"));
    TDownloadItem& brisk = AddUrl(downloads, Server().Url("/data/300000"));
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(trickle.State, TDownloadItem::StateFailed);
    EXPECT_EQ(trickle.ErrorCode, 12002);
    EXPECT_EQ(trickle.ErrorText, "Timeout");
    EXPECT_LT(trickle.Size, 100000);
    EXPECT_EQ(brisk.State, TDownloadItem::StateDone);
    EXPECT_EQ(brisk.Size, 300000);
}

// A run ends by its deadline whatever its servers do: a steady slow transfer and a silent server
// fail with "Timeout", and an item still waiting for a worker fails without being fetched.
TEST_F(Downloads, RunEndsByItsDeadline)
{
    TDownloads downloads;
    downloads.WorkerCount = 2;
    downloads.TimeLimit = 1s;
    downloads.Options.LowSpeedLimit = 0;
    TDownloadItem& slow = AddUrl(downloads, Server().Url("/data/1000000?chunk=1000&delay=50"));
    TDownloadItem& silent = AddUrl(downloads, Server().Url("/silent"));
    TDownloadItem& waiting = AddUrl(downloads, Server().Url("/data/10"));
    ASSERT_TRUE(RunToEnd(downloads));
    for (TDownloadItem* item : {&slow, &silent, &waiting}) {
        EXPECT_EQ(item->State, TDownloadItem::StateFailed);
        EXPECT_EQ(item->ErrorText, "Timeout");
    }
    EXPECT_GT(slow.Size, 0);
    EXPECT_EQ(waiting.Size, 0);
}

// Saved to a file, an answer never sits in memory: it is in its file when the item is done, and a
// failed item leaves neither the file nor a temporary one behind.
TEST_F(Downloads, BodyGoesToItsFileAsItArrives)
{
    const auto folder = TestEnvironment::Root() / "saved";
    std::filesystem::create_directories(folder);
    TDownloads downloads;
    TDownloadItem& picture = AddUrl(downloads, Server().Url("/data/200000?chunk=4096"));
    picture.FileName = (folder / "picture.png").string();
    picture.SaveToFile = true;
    TDownloadItem& missing = AddUrl(downloads, Server().Url("/status/404"));
    missing.FileName = (folder / "missing.png").string();
    missing.SaveToFile = true;
    TDownloadItem& cut = AddUrl(downloads, Server().Url("/data/3000000"));
    cut.FileName = (folder / "cut.png").string();
    cut.SaveToFile = true;
    downloads.MaxDataSize = 1 << 20;
    ASSERT_TRUE(RunToEnd(downloads));

    EXPECT_EQ(picture.State, TDownloadItem::StateDone);
    EXPECT_TRUE(picture.Data.empty());
    EXPECT_EQ(picture.Size, 200000);
    const std::string written = TestEnvironment::ReadFile(folder / "picture.png");
    EXPECT_EQ(written.size(), 200000u);
    EXPECT_TRUE(IsPattern(written));
    EXPECT_EQ(missing.State, TDownloadItem::StateFailed);
    EXPECT_EQ(cut.State, TDownloadItem::StateFailed);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"picture.png"});
}

namespace {

// Sets the environment so that items with the default options go through libcurl: it names a
// proxy, which no_proxy then excludes for every host, so libcurl still connects directly.
class ViaLibcurl {
public:
    explicit ViaLibcurl(bool on) : m_on(on)
    {
        if (m_on) {
            setenv("http_proxy", "http://127.0.0.1:1", 1);
            setenv("no_proxy", "*", 1);
        }
    }
    ~ViaLibcurl()
    {
        if (m_on) {
            unsetenv("http_proxy");
            unsetenv("no_proxy");
        }
    }
    ViaLibcurl(const ViaLibcurl&) = delete;
    ViaLibcurl& operator=(const ViaLibcurl&) = delete;

private:
    bool m_on;
};

struct Fetched {
    std::uint8_t state = 0;
    int code = 0;
    std::string text;
    std::string data;
};

// Each address fetched in one run with the default options, natively or through libcurl.
std::vector<Fetched> FetchAll(const std::vector<std::string>& urls, bool viaLibcurl,
                              const std::function<void(TDownloadItem&, std::size_t)>& setUp = {})
{
    const ViaLibcurl environment(viaLibcurl);
    TDownloads downloads;
    downloads.Options.UseDefaultOptions = true;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        TDownloadItem& item = AddUrl(downloads, urls[i]);
        if (setUp)
            setUp(item, i);
    }
    std::vector<Fetched> results;
    if (!RunToEnd(downloads, 60s))
        return results;
    for (int i = 0; i < downloads.Count(); ++i)
        results.push_back({downloads[i].State, downloads[i].ErrorCode, downloads[i].ErrorText, downloads[i].Data});
    return results;
}

// Connections the test server accepted while work ran, on its own (none kept from before or after).
int ConnectionsOpenedBy(const std::function<void()>& work)
{
    const auto accepted = [] {
        TDownloads::CloseIdleConnections();
        const int count = std::stoi(ServerText("/connections"));
        TDownloads::CloseIdleConnections();
        return count;
    };
    const int before = accepted();
    work();
    // The count's own request came over a connection of its own.
    return accepted() - before - 1;
}

} // namespace

TEST_F(Downloads, PlainHttpRequestsAreTheOnesLibcurlSends)
{
    const std::string port = std::to_string(Server().Port());
    const struct {
        std::string url;
        std::function<void(TDownloadItem&)> setUp;
    } cases[] = {
        {Server().Url("/request/a/./b/../c?x=1#part"), {}},
        {"http://localhost:" + port + "/request/named",
         [](TDownloadItem& item) {
             item.NoCache = true;
             item.Referrer = "http://127.0.0.1/page.html";
             item.CookiesOut = {"lang=en", "id=42; path=/"};
             item.Headers = "X-First: one\r\nX-Second: two\r\n";
         }},
        // Lines of the item's own replace or remove the headers made for it; "Name;" is sent empty.
        {Server().Url("/request/own"),
         [](TDownloadItem& item) {
             item.Headers = "User-Agent: Other\nAccept:\nX-Empty;\nReferer: http://elsewhere/\nHost: example.test\n";
         }},
    };
    std::vector<std::string> urls;
    for (const auto& c : cases)
        urls.push_back(c.url);
    const auto setUp = [&cases](TDownloadItem& item, std::size_t i) {
        if (cases[i].setUp)
            cases[i].setUp(item);
    };
    const auto native = FetchAll(urls, false, setUp);
    const auto curl = FetchAll(urls, true, setUp);
    ASSERT_EQ(native.size(), std::size(cases));
    ASSERT_EQ(curl.size(), std::size(cases));
    for (std::size_t i = 0; i < native.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(native[i].state, TDownloadItem::StateDone) << native[i].text;
        EXPECT_EQ(native[i].data, curl[i].data);
    }
    EXPECT_TRUE(native[0].data.starts_with("GET /request/a/c?x=1 HTTP/1.1\nHost: 127.0.0.1:" + port +
                                           "\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\n"
                                           "Accept: */*\nReferer: /request/a/c\n"))
        << native[0].data;
    EXPECT_NE(native[1].data.find("Cookie: lang=en; id=42\n"), std::string::npos) << native[1].data;
    EXPECT_NE(native[2].data.find("Host: example.test\nUser-Agent: Other\nX-Empty: \nReferer: http://elsewhere/\n"),
              std::string::npos)
        << native[2].data;
    EXPECT_EQ(native[2].data.find("Accept"), std::string::npos);
}

// Answers of every framing, faulty ones and redirects end as libcurl ends them, with one mend: an
// answer cut off inside its headers fails instead of passing for an empty body.
TEST_F(Downloads, AnswersEndAsWithLibcurl)
{
    const struct {
        std::string path;
        int code;
        const char* text;
        const char* data;
        bool sameWithLibcurl = true;
    } cases[] = {
        {"/raw/garbage", 12006, "Unrecognized scheme", ""},
        {"/raw/bad-status", 12006, "Unrecognized scheme", ""},
        {"/raw/empty", 12030, "Connection aborted", ""},
        {"/raw/bad-length", 12152, "Internet Error: 12152", ""},
        {"/raw/no-colon", 12152, "Internet Error: 12152", ""},
        {"/raw/short", 12030, "Connection aborted", "hello"},
        {"/raw/bad-chunk", 12031, "Connection reset", ""},
        {"/raw/cut-chunk", 12030, "Connection aborted", "hel"},
        {"/raw/no-last-chunk", 12030, "Connection aborted", "hello"},
        {"/raw/cut-headers", 12030, "Connection aborted", "", false},
        {"/raw/chunk-extras", 0, "", "ok"},
        {"/raw/http10", 0, "", "body10"},
        {"/raw/bare-lf", 0, "", "ok"},
        {"/raw/continue", 0, "", "ok"},
        {"/raw/huge-length", 0, "", "ok"},
        {"/raw/no-content", 2, "HTTP Error: 204", ""},
        {"/raw/empty-location", 2, "HTTP Error: 302", ""},
        {"/raw/spaced-location", 0, "", "/echo-path/a%20b%c3%a9?x+y"},
        {"/chain/20", 0, "", "end"},
        {"/chain/21", 12156, "Internet Error: 12156", ""},
        {"/redirect?to=file:///etc/hostname", 12006, "Unrecognized scheme", ""},
        {"/redirect?to=gopher://127.0.0.1/x", 12006, "Unrecognized scheme", ""},
        {"/status/404", 2, "File not found", ""},
    };
    std::vector<std::string> urls;
    for (const auto& c : cases)
        urls.push_back(Server().Url(c.path));
    urls.push_back("http://127.0.0.1:1/refused");
    urls.push_back("http://vellumry.invalid/unknown");
    urls.push_back("http://[::1]:1/refused");
    const auto native = FetchAll(urls, false);
    const auto curl = FetchAll(urls, true);
    ASSERT_EQ(native.size(), urls.size());
    ASSERT_EQ(curl.size(), urls.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(native[i].code, cases[i].code);
        EXPECT_EQ(native[i].text, cases[i].text);
        EXPECT_EQ(native[i].data, cases[i].data);
        EXPECT_EQ(native[i].state, cases[i].code ? TDownloadItem::StateFailed : TDownloadItem::StateDone);
        if (cases[i].sameWithLibcurl) {
            EXPECT_EQ(curl[i].code, native[i].code);
            EXPECT_EQ(curl[i].text, native[i].text);
            EXPECT_EQ(curl[i].data, native[i].data);
        }
    }
    const std::size_t refused = std::size(cases), unknown = refused + 1, refused6 = refused + 2;
    EXPECT_EQ(native[refused].code, 12029);
    EXPECT_EQ(native[unknown].code, 12007);
    EXPECT_EQ(native[refused6].code, 12029);
    for (const std::size_t i : {refused, unknown, refused6}) {
        EXPECT_EQ(curl[i].code, native[i].code);
        EXPECT_EQ(curl[i].text, native[i].text);
    }
}

TEST_F(Downloads, ChunkedBodiesAndCutBodiesSavedToFiles)
{
    const auto folder = TestEnvironment::Root() / "chunks";
    std::filesystem::create_directories(folder);
    TDownloads downloads;
    TDownloadItem& chunked = AddUrl(downloads, Server().Url("/chunked/200000?chunk=3000"));
    TDownloadItem& saved = AddUrl(downloads, Server().Url("/chunked/100000?chunk=7000"));
    saved.FileName = (folder / "saved.bin").string();
    saved.SaveToFile = true;
    std::vector<TDownloadItem*> cut;
    for (const char* path : {"/raw/short", "/raw/cut-chunk", "/raw/cut-headers"}) {
        TDownloadItem& item = AddUrl(downloads, Server().Url(path));
        item.FileName = (folder / (std::string(path).substr(5) + ".bin")).string();
        item.SaveToFile = true;
        cut.push_back(&item);
    }
    ASSERT_TRUE(RunToEnd(downloads));

    ASSERT_EQ(chunked.State, TDownloadItem::StateDone) << chunked.ErrorText;
    EXPECT_EQ(chunked.Size, 200000);
    EXPECT_TRUE(IsPattern(chunked.Data));
    EXPECT_EQ(chunked.Percent, 100);
    ASSERT_EQ(saved.State, TDownloadItem::StateDone) << saved.ErrorText;
    EXPECT_TRUE(IsPattern(TestEnvironment::ReadFile(folder / "saved.bin")));
    EXPECT_EQ(saved.Size, 100000);
    for (TDownloadItem* item : cut)
        EXPECT_EQ(item->ErrorText, "Connection aborted") << item->URL;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"saved.bin"});
}

// One worker, so that every item of a case goes over the same connection while the server keeps it.
TEST_F(Downloads, OneKeptAliveConnectionCarriesTheItemsOfItsHost)
{
    const struct {
        const char* name;
        std::vector<std::string> paths;
        int connections;
    } cases[] = {
        {"kept alive", {"/echo-path/1", "/data/1000", "/chunked/5000", "/status/200", "/echo-path/2"}, 1},
        {"Connection: close", {"/data/10?close=1", "/data/20?close=1", "/data/30?close=1"}, 3},
        {"body up to the close", {"/data/10?length=0", "/data/20?length=0"}, 2},
        // The server drops the kept connection as the next request comes: it goes again over a new one.
        {"closed by the server meanwhile", {"/drop-next", "/echo-path/again", "/echo-path/more"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> states;
        const int opened = ConnectionsOpenedBy([&] {
            TDownloads downloads;
            downloads.WorkerCount = 1;
            for (const auto& path : c.paths)
                AddUrl(downloads, Server().Url(path));
            ASSERT_TRUE(RunToEnd(downloads));
            for (int i = 0; i < downloads.Count(); ++i)
                states.push_back(downloads[i].State);
        });
        EXPECT_EQ(opened, c.connections);
        EXPECT_EQ(states, std::vector<std::uint8_t>(c.paths.size(), TDownloadItem::StateDone));
    }
}

TEST_F(Downloads, RedirectToFtpGoesOnWithLibcurl)
{
    const auto folder = TestEnvironment::Root() / "handed";
    std::filesystem::create_directories(folder);
    TestEnvironment::WriteFile(folder / "moved.txt", "over ftp");
    const LoopbackServer ftp = LoopbackServer::Ftp(folder.string());
    if (!ftp.Available())
        GTEST_SKIP() << "no loopback FTP server (Debian package python3-pyftpdlib)";
    TDownloads downloads;
    TDownloadItem& moved = AddUrl(downloads, Server().Url("/redirect?to=" + ftp.Url("/moved.txt", "ftp")));
    TDownloadItem& missing = AddUrl(downloads, Server().Url("/redirect?to=" + ftp.Url("/none.txt", "ftp")));
    ASSERT_TRUE(RunToEnd(downloads));
    EXPECT_EQ(moved.State, TDownloadItem::StateDone) << moved.ErrorText;
    EXPECT_EQ(moved.Data, "over ftp");
    EXPECT_EQ(missing.ErrorCode, 12003);
    EXPECT_EQ(missing.ErrorText.substr(0, 4), "550 ");
}

// Runs itself in a process of its own, where nothing has loaded libcurl yet.
TEST_F(Downloads, LibcurlIsOpenedOnlyForItemsThatNeedIt)
{
    const auto mapsLibcurl = [] {
        return TestEnvironment::ReadFile("/proc/self/maps").find("libcurl") != std::string::npos;
    };
    if (std::getenv("VELLUMRY_LIBCURL_CHILD")) {
        ASSERT_FALSE(mapsLibcurl());
        TDownloads downloads;
        TDownloadItem& page = AddUrl(downloads, Server().Url("/redirect?to=/echo-path/page.html"));
        ASSERT_TRUE(RunToEnd(downloads));
        EXPECT_EQ(page.Data, "/echo-path/page.html");
        EXPECT_FALSE(mapsLibcurl());
        const auto path = TestEnvironment::Root() / "local.txt";
        TestEnvironment::WriteFile(path, "local");
        page.URL = "file://" + path.string();
        ASSERT_TRUE(RunToEnd(downloads));
        EXPECT_EQ(page.Data, "local");
        EXPECT_TRUE(mapsLibcurl());
        return;
    }
    const std::string command = "VELLUMRY_LIBCURL_CHILD=1 " + std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=Downloads.LibcurlIsOpenedOnlyForItemsThatNeedIt >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A library by libcurl's name that is not libcurl (a copy of a small system library found first on
// the library path): the items that need libcurl fail with the client's error, plain http goes on.
TEST_F(Downloads, WithoutAUsableLibcurlOnlyItsItemsFail)
{
    if (std::getenv("VELLUMRY_NO_CURL_CHILD")) {
        const auto path = TestEnvironment::Root() / "local.txt";
        TestEnvironment::WriteFile(path, "local");
        TDownloads downloads;
        TDownloadItem& page = AddUrl(downloads, Server().Url("/echo-path/page.html"));
        TDownloadItem& local = AddUrl(downloads, "file://" + path.string());
        ASSERT_TRUE(RunToEnd(downloads));
        EXPECT_EQ(page.Data, "/echo-path/page.html");
        EXPECT_EQ(local.State, TDownloadItem::StateFailed);
        EXPECT_EQ(local.ErrorCode, 2);
        EXPECT_EQ(local.ErrorText, "Cannot initialize the Internet client");
        return;
    }
    fs::path stand;
    for (const char* candidate : {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/x86_64-linux-gnu/libdl.so.2",
                                  "/lib64/libdl.so.2", "/usr/lib64/libdl.so.2"})
        if (fs::exists(candidate)) {
            stand = candidate;
            break;
        }
    if (stand.empty())
        GTEST_SKIP() << "no small system library to stand for libcurl";
    const fs::path folder = TestEnvironment::TestDir() / "not-curl";
    fs::create_directories(folder);
    fs::copy_file(stand, folder / "libcurl.so.4", fs::copy_options::overwrite_existing);
    const std::string command = "VELLUMRY_NO_CURL_CHILD=1 LD_LIBRARY_PATH=" + folder.string() + " " +
                                fs::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=Downloads.WithoutAUsableLibcurlOnlyItsItemsFail >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A listener that never accepts, its queue taken by a first connection: connecting hangs until the
// connect time-out, natively as with libcurl.
TEST_F(Downloads, ConnectTimesOutOnAFullListenQueue)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int first = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&address), length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never";
    for (const bool viaLibcurl : {false, true}) {
        SCOPED_TRACE(viaLibcurl ? "libcurl" : "native");
        TDownloads downloads;
        downloads.Options.ConnectTimeout = 1;
        downloads.Options.ConnectRetries = 1;
        downloads.Options.SearchTimeout = 3600000;
        if (viaLibcurl) {
            // A named proxy goes through libcurl: the same dead end as its proxy.
            downloads.Options.UseProxy = true;
            downloads.Options.ProxyName = "127.0.0.1";
            downloads.Options.ProxyPort = ntohs(address.sin_port);
        }
        TDownloadItem& item = AddUrl(downloads, url);
        const auto start = Clock::now();
        ASSERT_TRUE(RunToEnd(downloads, 20s));
        EXPECT_EQ(item.ErrorCode, 12002);
        EXPECT_EQ(item.ErrorText, "Timeout");
        EXPECT_LT(Clock::now() - start, 10s);
    }
    close(first);
    close(listener);
}
