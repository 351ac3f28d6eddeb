// What the digital lines need from the page that shows them: its pin boxes, the reaction to a
// lost connection, a redraw and the lock that keeps a drawing pass off a half-written pin word.
#pragma once

#include <mutex>

class CDioPinsHost {
public:
    virtual ~CDioPinsHost() = default;

    // Shows pin box `entry` checked or not; notifies nobody. The page's own thread only.
    virtual void SetPinCheck(int entry, int checked) = 0;

    // A mark of the poll timer's starts, taken before each firmware call of a poll.
    virtual unsigned PollTimerSets() = 0;
    // Called after "Server is OFF Line" is in the status text: tell the main window and stop
    // the poll timer, in this order; a timer started again since `setsBefore` (the mark taken
    // before the failed call) stays.
    virtual void OnConnectionLost(unsigned setsBefore) = 0;
    // Ask the main window to draw the page again.
    virtual void RequestRedraw() = 0;
    // True once the page is closing: a poll then makes no further firmware call.
    virtual bool IsStopping() { return false; }

    // The page's record lock, held around every access to the records and the pin word that
    // the other thread may make at the same time; never across a firmware call or a sent
    // message.
    virtual std::unique_lock<std::mutex> LockRecords() = 0;
};
