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
    // Starts count more workers; returns how many could be.
    int StartWorkers(int count);
    // Workers beyond the first start as the items wait for them, up to wanted: a server that answers
    // at once is served best by a few connections (a further thread and connection costs more than
    // it saves), while items that wait for their servers get all the workers they can use at once: at
    // the start when their servers were slow to answer before, else once nothing has arrived for a step.
    void RampUp(int wanted);

    TDownloads& m_owner;
    std::jthread m_thread;
};
