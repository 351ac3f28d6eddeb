/*
 * Gives every simulated COM object its reference count and a lifetime that ends in a zombie state.
 * Construction counts the object as live; the final Release journals a "finalrelease" step through
 * Enter, marks the object as a zombie, uncounts it, lets OnZombie drop its contents and hands it
 * to the graveyard. Any later call checked with Zombie counts a violation and journals it with
 * RPC_E_DISCONNECTED. RecordCall and FailsAtStep tie each named step to the simulator's journal
 * and fault injection.
 */
#include "ComBase.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "SimCodes.h"
#include "Simulator.h"

namespace QorvSim {

namespace {

// Zombies are kept so that a late call on one is caught; only the oldest are really freed,
// which bounds the memory of a long run.
const size_t kGraveyardLimit = 100000;

struct Graveyard {
    std::mutex lock;
    std::deque<ComBase*> zombies;
};

// Only the object pushed out by the limit is deleted, and outside the lock, so its destructor
// never runs while the lock is held.
void Bury(ComBase* zombie)
{
    // Never destroyed, like the simulator's state: static destructors release objects too.
    static Graveyard* const graveyard = new Graveyard();
    ComBase* freed = nullptr;
    {
        std::lock_guard<std::mutex> g(graveyard->lock);
        graveyard->zombies.push_back(zombie);
        if (graveyard->zombies.size() > kGraveyardLimit) {
            freed = graveyard->zombies.front();
            graveyard->zombies.pop_front();
        }
    }
    delete freed;
}

}  // namespace

ComBase::ComBase() { ++Simulator::Instance().liveObjects; }

ULONG ComBase::AddRefImpl()
{
    // A call on a zombie leaves the count alone and returns 0.
    if (Zombie("AddRef"))
        return 0;
    return static_cast<ULONG>(++m_refs);
}

ULONG ComBase::ReleaseImpl()
{
    if (Zombie("Release"))
        return 0;
    // The atomic decrement lets exactly one caller see 0, so the final-release step runs once per
    // object.
    const long r = --m_refs;
    if (r == 0) {
        // The last reference is a step of its own: a test sees when an object went, or holds
        // the release that a real proxy may spend waiting on the network.
        JournalEntry e;
        e.step = "finalrelease";
        e.target = TypeName();
        // The result of Enter is not used, so a hold applies to the final release but a fault
        // cannot fail it.
        Simulator::Instance().Enter(e.step, e.target, "");
        RecordCall(e, S_OK);
        // The object is marked as a zombie before its contents are dropped and before it is
        // buried.
        m_zombie = true;
        --Simulator::Instance().liveObjects;
        OnZombie();
        Bury(this);
    }
    return static_cast<ULONG>(r);
}

bool ComBase::Zombie(const char* method)
{
    if (!m_zombie)
        return false;
    ++Simulator::Instance().violations;
    JournalEntry e;
    e.step = "violation";
    e.target = std::string(TypeName()) + "::" + method;
    RecordCall(e, RPC_E_DISCONNECTED);
    return true;
}

void RecordCall(JournalEntry& entry, HRESULT hr)
{
    entry.thread = GetCurrentThreadId();
    entry.hr = hr;
    Simulator::Instance().Record(std::move(entry));
}

bool FailsAtStep(JournalEntry& entry, HRESULT* hr, FaultHit* hit)
{
    // The hit is reported to the caller even when the call goes on.
    const FaultHit f = Simulator::Instance().Enter(entry.step, entry.target, entry.machine);
    if (hit)
        *hit = f;
    // "applied" fails only after the call has taken effect (SimServices::ExecMethod).
    if (!f.hit || SUCCEEDED(f.hr) || f.mode == "applied")
        return false;
    *hr = f.hr;
    RecordCall(entry, f.hr);
    return true;
}

// Each null out-pointer is skipped, and the call always succeeds.
HRESULT DefaultBlanket(DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName, DWORD* pAuthnLevel,
                       DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites)
{
    if (pAuthnSvc) *pAuthnSvc = RPC_C_AUTHN_WINNT;
    if (pAuthzSvc) *pAuthzSvc = RPC_C_AUTHZ_NONE;
    if (pServerPrincName) *pServerPrincName = nullptr;
    if (pAuthnLevel) *pAuthnLevel = RPC_C_AUTHN_LEVEL_CONNECT;
    if (pImpLevel) *pImpLevel = RPC_C_IMP_LEVEL_IMPERSONATE;
    if (pAuthInfo) *pAuthInfo = nullptr;
    if (pCapabilites) *pCapabilites = EOAC_NONE;
    return S_OK;
}

// Flag prefixes come first, e.g. VT_ARRAY | VT_BSTR gives "VT_ARRAY|VT_BSTR"; a base type not
// listed is printed as its number.
std::string VtName(VARTYPE vt)
{
    std::string s;
    if (vt & VT_ARRAY)
        s = "VT_ARRAY|";
    if (vt & VT_BYREF)
        s += "VT_BYREF|";
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return s + "VT_EMPTY";
    case VT_NULL: return s + "VT_NULL";
    case VT_I1: return s + "VT_I1";
    case VT_I2: return s + "VT_I2";
    case VT_I4: return s + "VT_I4";
    case VT_I8: return s + "VT_I8";
    case VT_UI1: return s + "VT_UI1";
    case VT_UI2: return s + "VT_UI2";
    case VT_UI4: return s + "VT_UI4";
    case VT_UI8: return s + "VT_UI8";
    case VT_INT: return s + "VT_INT";
    case VT_UINT: return s + "VT_UINT";
    case VT_BOOL: return s + "VT_BOOL";
    case VT_BSTR: return s + "VT_BSTR";
    case VT_UNKNOWN: return s + "VT_UNKNOWN";
    case VT_DISPATCH: return s + "VT_DISPATCH";
    case VT_R4: return s + "VT_R4";
    case VT_R8: return s + "VT_R8";
    case VT_VARIANT: return s + "VT_VARIANT";
    default: {
        char b[16];
        std::snprintf(b, sizeof b, "VT_%u", static_cast<unsigned>(vt & VT_TYPEMASK));
        return s + b;
    }
    }
}

std::string HrText(HRESULT hr) { return ResultText(static_cast<int32_t>(hr)); }

std::string PrincipalText(const OLECHAR* principal)
{
    if (!principal)
        return "null";
    // The default principal is recognised by pointer identity, before any text is narrowed.
    if (principal == COLE_DEFAULT_PRINCIPAL)
        return "default";
    return Narrow(principal);
}

}  // namespace QorvSim
