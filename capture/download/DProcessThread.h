#pragma once

#include <thread>

class TDownloads;

// Drives one run of a collection: resets the items, starts the workers, waits for them and
// raises the collection's FinishedEvent on the main thread. Joined when destroyed.
class TDProcessThread {
public:
    explicit TDProcessThread(TDownloads& owner);

private:
    void Execute();
    // Under the collection's list lock.
    void StartWorkers(int count);

    TDownloads& m_owner;
    std::jthread m_thread;
};
