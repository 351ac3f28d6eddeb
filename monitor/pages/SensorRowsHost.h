// What the sensor rows need from the page that shows them: its row controls, the reaction to a
// lost connection, a redraw and the lock that keeps a drawing pass off half-written records.
#pragma once

#include <mutex>
#include <string>

class CSensorRowsHost {
public:
    virtual ~CSensorRowsHost() = default;

    // The limit edits of a row (high or low) and its Alert box; UI thread only.
    virtual std::wstring GetLimitText(int row, bool high) = 0;
    virtual void SetLimitText(int row, bool high, const std::wstring& text) = 0;
    virtual int GetAlertState(int row) = 0;
    virtual void SetAlertState(int row, int state) = 0;   // shows it; notifies nobody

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

    // The page's record lock, held around every access to the records, masks and limits that
    // the other thread may make at the same time; never across a firmware call or a sent
    // message.
    virtual std::unique_lock<std::mutex> LockRecords() = 0;
};
