// Property values and objects of the simulated WMI classes, without any Windows type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QorvSim {

struct ObjectData;
using ObjectPtr = std::shared_ptr<ObjectData>;

enum class ValueKind { Null, Int, String, IntArray, StringArray, Object };

struct PropValue {
    ValueKind kind = ValueKind::Null;
    int32_t i = 0;
    std::wstring s;
    std::vector<int32_t> ints;
    std::vector<std::wstring> strs;
    ObjectPtr obj;

    static PropValue Int(int32_t v);
    static PropValue Str(const std::wstring& v);
    static PropValue Ints(const std::vector<int32_t>& v);
    static PropValue Strs(const std::vector<std::wstring>& v);
    static PropValue Obj(const ObjectPtr& v);
    static PropValue Null(ValueKind declared);   // a declared property without a value yet
    ValueKind declared = ValueKind::Null;         // the property's type when the value is null
};

struct Property {
    std::wstring name;          // the class's own spelling
    PropValue value;
    std::wstring putName;       // the spelling the caller used in its last Put
    uint16_t putType = 0;       // the VARIANT type of that Put
};

// One class, instance or parameter object. Names compare without case, as WMI does.
struct ObjectData {
    std::wstring className;
    bool isClass = false;
    std::wstring relPath;                  // instances: the key part of "__PATH"; empty otherwise
    std::vector<Property> props;

    Property* Find(const std::wstring& name);
    const Property* Find(const std::wstring& name) const;
    void Set(const std::wstring& name, const PropValue& value);   // adds when absent
    bool Remove(const std::wstring& name);
    ObjectPtr DeepCopy() const;
};

bool SameName(const std::wstring& a, const std::wstring& b);
std::wstring Lower(const std::wstring& s);

}  // namespace QorvSim
