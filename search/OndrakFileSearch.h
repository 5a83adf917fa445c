#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TIBTSyncObject;
class TSearchThread;
struct TSearchRun;     // the working copies of one run
struct TSearchBuffers; // what the runs read into, kept from one run to the next
class TOndrakFileSearch;

// Attribute bits of a directory entry as the search filters them.
enum TSearchAttribute : int {
    saArchive = 1,  // every regular file
    saReadOnly = 2, // no write permission for the user
    saHidden = 4,   // name begins with "."
    saSystem = 8,   // never set here
    saDirectory = 16,
};

// One directory entry as the search reports it. Times are local date-times (days since 1899-12-30).
struct TSearchRec {
    std::string Name;
    std::int64_t Size = 0;
    int Attr = 0;
    double CreationTime = 0;
    double LastAccessTime = 0;
    double LastWriteTime = 0;
};

// folder: the folder's path without trailing "/".
using TFileFoundEvent =
    std::function<void(TOndrakFileSearch& sender, const std::string& folder, const TSearchRec& entry)>;
using TFolderEvent = std::function<void(TOndrakFileSearch& sender, const std::string& folder, bool& skip)>;
using TSearchNotifyEvent = std::function<void(TOndrakFileSearch& sender)>;

// Finds files under a set of folders whose names, attributes, sizes and dates pass the filters and
// whose text holds a combination of keywords, directly or on a worker thread. The events always run
// on the thread that created the component; with Threaded that thread must keep its GLib main
// context running (a main loop, or Ui::ProcessMessages) while a run is going on.
class TOndrakFileSearch {
public:
    TOndrakFileSearch();
    // Asks a running worker to end and waits for it; no event is called any more.
    ~TOndrakFileSearch();
    TOndrakFileSearch(const TOndrakFileSearch&) = delete;
    TOndrakFileSearch& operator=(const TOndrakFileSearch&) = delete;

    // Settings, read by Start: changing them during a run has no effect on it.
    std::vector<std::string> SearchPaths; // each a folder path followed by a name mask
    std::string Folders;                  // used with FileMask when SearchPaths is empty; ";" between
    std::string FileMask = "*.*";
    bool IncludeSubfolders = true;
    std::string ContainingText; // empty: no text condition
    int SearchLogic = 0;        // plain words: 0 any word, 2 every word, 3 the whole text as one phrase
    bool IgnoreCase = true;
    bool UseFileFormats = true; // search the text of known formats (HTML without tags, MP3 tags)
    bool Threaded = false;
    std::vector<std::string> ExcludeMasks;
    std::string NamePattern; // regular expression; replaces ExcludeMasks when set
    int Attributes = saArchive | saReadOnly | saHidden | saSystem;
    bool ExactAttributes = false;
    double CreatedFrom = 0, CreatedTo = 0; // 0: no bound; a bound without time of day compares dates
    double ModifiedFrom = 0, ModifiedTo = 0;
    double AccessedFrom = 0, AccessedTo = 0;
    std::int64_t MinSize = 0, MaxSize = 0; // 0: no bound
    bool UnicodeSearch = false;            // keywords are regular expressions over the UTF-8 text

    TFileFoundEvent OnFileFound;
    TFolderEvent OnFolder;
    TSearchNotifyEvent OnFinish;

    // Starts a run; does nothing while one is going on. Without Threaded it returns after the run,
    // OnFinish included. A run that cannot start (an invalid pattern) ends at once with OnFinish.
    void Start();
    // Ends the run. With a worker running it returns only after OnFinish, dispatching the owner's
    // main context meanwhile; called from inside OnFolder or OnFileFound it only asks the run to end.
    void Stop();
    bool Busy() const { return m_busy; }

private:
    friend class TSearchThread;

    std::unique_ptr<TSearchRun> PrepareRun();
    void Execute(TSearchRun& run, const TSearchThread* thread);
    void Finish();
    // Calls an event handler, on the owner's thread.
    void Report(const TSearchRun& run, const std::function<void()>& call);

    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_dying{false};
    std::unique_ptr<TIBTSyncObject> m_sync;
    std::unique_ptr<TSearchBuffers> m_buffers;
    std::unique_ptr<TSearchThread> m_thread;
};

// The worker of a threaded run: searches on its own thread, hands each event to the owner's thread
// and waits for it there, and ends with the finish step on the owner's thread.
class TSearchThread {
public:
    TSearchThread(TOndrakFileSearch& owner, std::unique_ptr<TSearchRun> run);
    ~TSearchThread(); // asks the thread to end and joins it
    TSearchThread(const TSearchThread&) = delete;
    TSearchThread& operator=(const TSearchThread&) = delete;

    void Terminate() { m_thread.request_stop(); }
    bool Terminated() const { return m_thread.get_stop_token().stop_requested(); }
    // The thread function has returned (the finish step ran before).
    bool Finished() const { return m_finished; }

private:
    void Execute();

    TOndrakFileSearch& m_owner;
    std::unique_ptr<TSearchRun> m_run;
    std::atomic<bool> m_finished{false};
    std::jthread m_thread; // last: starts once the rest is set up
};
