/*
 * Builds and edits the simulator's property values and objects. Each factory sets kind and
 * declared to the same kind, while Null leaves kind at Null and records only the declared type.
 * Objects keep their properties in a vector searched linearly. Names are matched by SameName,
 * which folds only the ASCII letters A to Z, and Set, Remove and both Finds go through that match.
 * DeepCopy gives a copy whose nested objects are no longer shared with the source.
 */
#include "SimValue.h"

#include <algorithm>

namespace QorvSim {

PropValue PropValue::Int(int32_t v)
{
    PropValue p;
    p.kind = p.declared = ValueKind::Int;
    p.i = v;
    return p;
}

PropValue PropValue::Str(const std::wstring& v)
{
    PropValue p;
    p.kind = p.declared = ValueKind::String;
    p.s = v;
    return p;
}

PropValue PropValue::Ints(const std::vector<int32_t>& v)
{
    PropValue p;
    p.kind = p.declared = ValueKind::IntArray;
    p.ints = v;
    return p;
}

PropValue PropValue::Strs(const std::vector<std::wstring>& v)
{
    PropValue p;
    p.kind = p.declared = ValueKind::StringArray;
    p.strs = v;
    return p;
}

PropValue PropValue::Obj(const ObjectPtr& v)
{
    PropValue p;
    p.kind = p.declared = ValueKind::Object;
    p.obj = v;
    return p;
}

PropValue PropValue::Null(ValueKind declared)
{
    PropValue p;
    p.declared = declared;
    return p;
}

// Only A to Z are folded; every other character, accented letters included, compares as is.
static wchar_t LowerChar(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring Lower(const std::wstring& s)
{
    std::wstring r(s);
    std::transform(r.begin(), r.end(), r.begin(), LowerChar);
    return r;
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (LowerChar(a[k]) != LowerChar(b[k]))
            return false;
    return true;
}

Property* ObjectData::Find(const std::wstring& name)
{
    for (Property& p : props)
        if (SameName(p.name, name))
            return &p;
    return nullptr;
}

const Property* ObjectData::Find(const std::wstring& name) const
{
    return const_cast<ObjectData*>(this)->Find(name);
}

// An existing property keeps its first spelling, its putName and its putType; only the value is
// replaced.
void ObjectData::Set(const std::wstring& name, const PropValue& value)
{
    if (Property* p = Find(name)) {
        p->value = value;
        return;
    }
    Property p;
    p.name = name;
    p.value = value;
    props.push_back(p);
}

bool ObjectData::Remove(const std::wstring& name)
{
    for (auto it = props.begin(); it != props.end(); ++it)
        if (SameName(it->name, name)) {
            props.erase(it);
            return true;
        }
    return false;
}

// The copy constructor shares each nested object with the source; the loop then replaces each one
// with its own recursive copy.
ObjectPtr ObjectData::DeepCopy() const
{
    auto copy = std::make_shared<ObjectData>(*this);
    for (Property& p : copy->props)
        if (p.value.obj)
            p.value.obj = p.value.obj->DeepCopy();
    return copy;
}

}  // namespace QorvSim
