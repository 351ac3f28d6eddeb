// Reference counting shared by every COM object the simulator hands out. After its last
// Release an object stays as a zombie (only the oldest of very many are freed), and any later
// call on it is counted as a violation and answered with RPC_E_DISCONNECTED.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace QorvSim {

class ComBase {
public:
    ComBase();
    virtual ~ComBase() = default;
    ComBase(const ComBase&) = delete;
    ComBase& operator=(const ComBase&) = delete;

protected:
    ULONG AddRefImpl();
    ULONG ReleaseImpl();
    // True (and the violation recorded) when the caller uses an object it already released.
    bool Zombie(const char* method);
    // Drops what the object holds once it became a zombie.
    virtual void OnZombie() {}
    virtual const char* TypeName() const = 0;

private:
    std::atomic<long> m_refs{1};
    std::atomic<bool> m_zombie{false};
};

struct JournalEntry;
struct FaultHit;
// Records one call of a named step in the journal.
void RecordCall(JournalEntry& entry, HRESULT hr);
// Runs the hold and the fault of the call's step (entry's step, target and machine). True,
// with *hr set and the call recorded, when an injected failure ends the call.
bool FailsAtStep(JournalEntry& entry, HRESULT* hr, FaultHit* hit = nullptr);
// The blanket both kinds of proxy report.
HRESULT DefaultBlanket(DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName, DWORD* pAuthnLevel,
                       DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites);

std::string VtName(VARTYPE vt);
// A blanket's server principal for the journal: "null", "default" (COLE_DEFAULT_PRINCIPAL) or the name.
std::string PrincipalText(const OLECHAR* principal);
std::string HrText(HRESULT hr);

}  // namespace QorvSim
