// The board simulator as the unit tests and the simulator's service use it in-process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace QorvSim {

// Registers the simulator as CLSID_WbemLocator for this process (COM must be initialised on
// the calling thread); CoCreateInstance(CLSID_WbemLocator) then reaches the simulator.
HRESULT RegisterInProcess();
void RevokeInProcess();

// Runs one command of the simulator's text language (simulator/README.md) and answers it.
std::string Command(const std::string& line);

// Splits a command line into blank-separated tokens; double quotes group.
std::vector<std::string> Tokens(const std::string& line);

}  // namespace QorvSim
