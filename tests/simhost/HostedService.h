// A private simulator service for one test program: started on a free port, its port given
// to this process's locator DLL through QORV_SIM_PORT, commands sent over its control port.
#pragma once

#include "Wire.h"

#include <string>

namespace SimHostTest {

class HostedService {
public:
    ~HostedService() { Stop(); }

    // Starts QorvSimService.exe from beside this program and waits until it listens.
    bool Start();
    // Asks it to stop and waits until the process has ended.
    void Stop();
    bool Running() const { return m_process != nullptr; }
    unsigned short Port() const { return m_port; }

    // One command line of the simulator's language; the answer's lines joined by '\n'.
    std::string Cmd(const std::string& line) const;
    long Number(const std::string& line) const;

private:
    HANDLE m_process = nullptr;
    HANDLE m_job = nullptr;
    unsigned short m_port = 0;
};

// One command line to the service at address:port (its control port on 127.0.0.1); the
// answer's lines joined by '\n', "no service" when nothing listens. A service that does not
// answer within a minute fails the caller instead of hanging it.
std::string Ask(unsigned short port, const std::string& line, const std::string& address = "127.0.0.1");

// Runs a program from beside this one to its end; its exit code, -1 when it did not run.
int RunBeside(const wchar_t* name);

// The one service of the test program.
HostedService& Service();

}  // namespace SimHostTest
