// The simulator's process-wide state: machines, faults, holds, the journal and the object counts.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FaultTable.h"
#include "HoldGates.h"
#include "Journal.h"
#include "Machine.h"

namespace QorvSim {

class Simulator {
public:
    static Simulator& Instance();

    // Guards the machines and their boards.
    std::mutex& ModelLock() { return m_model; }
    Machine* FindMachine(const std::string& key);   // caller holds ModelLock

    // Every named step: waits at a hold, then answers the fault that fires (if any).
    FaultHit Enter(const std::string& step, const std::string& target, const std::string& machine);
    void Record(JournalEntry entry) { m_journal.Add(std::move(entry)); }

    std::string Command(const std::string& line);
    void Reset();

    std::atomic<long> liveObjects{0};
    std::atomic<long> violations{0};

private:
    Simulator();
    std::string MachineCommand(const std::vector<std::string>& t);
    std::string BoardCommand(const std::vector<std::string>& t);
    std::string GetCommand(const std::vector<std::string>& t);
    std::string FaultCommand(const std::vector<std::string>& t);
    std::string JournalCommand(const std::vector<std::string>& t);

    std::mutex m_model;
    std::map<std::string, Machine> m_machines;
    FaultTable m_faults;
    HoldGates m_holds;
    Journal m_journal;
};

std::string Narrow(const std::wstring& w);    // UTF-8
std::wstring Widen(const std::string& s);     // from UTF-8

}  // namespace QorvSim
