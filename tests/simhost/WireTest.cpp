// The wire on its own: what a peer sends is outside input, and values keep their types.
#include <gtest/gtest.h>

#include "VariantWire.h"

using namespace QorvSimHost;

namespace {

// Objects as plain numbers: enough to see them travel.
class NumberCodec : public ObjectCodec {
public:
    // Writes a Null tag for a null pointer, otherwise Handle, then the pointer value itself as the
    // 64-bit handle, so any number can travel disguised as an object.
    HRESULT WriteObject(Writer& w, IUnknown* obj) override
    {
        w.U8(static_cast<uint8_t>(obj ? ObjTag::Handle : ObjTag::Null));
        w.U64(reinterpret_cast<uintptr_t>(obj));
        return S_OK;
    }
    // Records the handle that arrived and yields no object, so reading needs no live COM object.
    HRESULT ReadObject(ObjTag, uint64_t handle, IUnknown** out) override
    {
        lastHandle = handle;
        *out = nullptr;
        return S_OK;
    }
    uint64_t lastHandle = 0;
};

TEST(WireTest, OnlyCanonicalLoopbackTextIsALoopbackMachine)
{
    // Only four dot-separated decimal parts, 127 first, each 0 to 255 without a leading zero,
    // count as loopback; names, trailing spaces, missing or empty parts do not.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"127.0.0.2", true},    {L"127.255.255.254", true}, {L"127.0.0.02", false}, {L"127.0.0", false},
        {L"127.0.0.2.1", false}, {L"127.0.0.256", false},    {L"128.0.0.2", false},  {L"192.0.2.20", false},
        {L"localhost", false},   {L"127..0.2", false},       {L"", false},           {L"127.0.0.2 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IsLoopbackText(c.first)) << c.first;
}

TEST(WireTest, ReadingPastTheEndFailsWithoutReadingOutside)
{
    Writer w;
    w.U32(1000);   // a string that claims 1000 characters
    w.U16('x');
    std::vector<uint8_t> data = w.Data();
    data.insert(data.begin(), 1);   // present
    Reader r(data);
    bool present = false;
    // The string claims more characters than the two bytes behind it, so WStr returns empty and
    // marks the reader failed; every later read, like U32 here, then gives 0.
    EXPECT_TRUE(r.WStr(&present).empty());
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(0u, r.U32());
}

TEST(WireTest, AHugeArrayCountIsRefusedBeforeAnyAllocation)
{
    Writer w;
    // Built by hand: an array-of-VT_I4 type followed by a byte, a 32-bit zero and a count near
    // four billion, with no element bytes behind it, so only the count can be refused.
    w.U16(VT_ARRAY | VT_I4);
    w.U8(1);
    w.I32(0);
    w.U32(0xFFFFFFF0u);
    NumberCodec codec;
    Reader r(w.Data());
    VARIANT v;
    EXPECT_EQ(RPC_E_INVALID_DATA, ReadVariant(r, &v, codec));
    // On failure the output is set to VT_EMPTY even though v was never initialised here.
    EXPECT_EQ(VT_EMPTY, V_VT(&v));
}

TEST(WireTest, VariantsKeepTypeAndValue)
{
    NumberCodec codec;
    Writer w;
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = -5;
    ASSERT_EQ(S_OK, WriteVariant(w, &v, codec));
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = nullptr;   // a null BSTR stays null, not empty
    ASSERT_EQ(S_OK, WriteVariant(w, &v, codec));
    // A vector with lower bound 1 and two elements; only element 1 is set, so element 2 stays a
    // null BSTR and must come back null, not empty.
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 1, 2);
    LONG k = 1;
    BSTR a = SysAllocString(L"CPU");
    SafeArrayPutElement(names, &k, a);
    // SafeArrayPutElement stores its own copy, so the original can be freed at once.
    SysFreeString(a);
    V_VT(&v) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&v) = names;
    ASSERT_EQ(S_OK, WriteVariant(w, &v, codec));
    // Frees the array before v is reused for the object.
    VariantClear(&v);
    V_VT(&v) = VT_UNKNOWN;
    // Not a real object: NumberCodec writes only the pointer value as a handle.
    V_UNKNOWN(&v) = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(0x1234));
    ASSERT_EQ(S_OK, WriteVariant(w, &v, codec));
    V_VT(&v) = VT_I4 | VT_BYREF;
    // By-reference variants are refused; only the four writes above are read back below.
    EXPECT_EQ(DISP_E_BADVARTYPE, WriteVariant(w, &v, codec));

    Reader r(w.Data());
    VARIANT got;
    ASSERT_EQ(S_OK, ReadVariant(r, &got, codec));
    EXPECT_EQ(VT_I2, V_VT(&got));
    EXPECT_EQ(-5, V_I2(&got));
    ASSERT_EQ(S_OK, ReadVariant(r, &got, codec));
    EXPECT_EQ(VT_BSTR, V_VT(&got));
    EXPECT_EQ(nullptr, V_BSTR(&got));
    ASSERT_EQ(S_OK, ReadVariant(r, &got, codec));
    ASSERT_EQ(VT_ARRAY | VT_BSTR, V_VT(&got));
    LONG lo = 0, hi = 0;
    // The bounds arrive as sent, 1 to 2, not rebased to 0.
    SafeArrayGetLBound(V_ARRAY(&got), 1, &lo);
    SafeArrayGetUBound(V_ARRAY(&got), 1, &hi);
    EXPECT_EQ(1, lo);
    EXPECT_EQ(2, hi);
    BSTR first = nullptr, second = nullptr;
    k = 1;
    SafeArrayGetElement(V_ARRAY(&got), &k, &first);
    k = 2;
    SafeArrayGetElement(V_ARRAY(&got), &k, &second);
    EXPECT_STREQ(L"CPU", first);
    EXPECT_EQ(nullptr, second);
    SysFreeString(first);
    VariantClear(&got);
    ASSERT_EQ(S_OK, ReadVariant(r, &got, codec));
    // The object travelled as its handle, 0x1234, which ReadObject recorded.
    EXPECT_EQ(0x1234u, codec.lastHandle);
    EXPECT_TRUE(r.Ok());
}

TEST(WireTest, AnIdentityArrivesWithItsLengthsAndNoMoreThanWasSent)
{
    std::wstring user = L"operator", password = L"Qorv%42pw";
    COAUTHIDENTITY id{};
    id.User = reinterpret_cast<USHORT*>(&user[0]);
    id.UserLength = static_cast<ULONG>(user.size());
    id.Password = reinterpret_cast<USHORT*>(&password[0]);
    id.PasswordLength = static_cast<ULONG>(password.size());
    id.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    Writer w;
    WriteIdentity(w, &id);
    WritePrincipal(w, COLE_DEFAULT_PRINCIPAL);
    Reader r(w.Data());
    BlanketArgs args;
    ASSERT_TRUE(args.ReadIdentity(r));
    ASSERT_TRUE(args.ReadPrincipal(r));
    const COAUTHIDENTITY* got = static_cast<const COAUTHIDENTITY*>(args.AuthInfo());
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(user, std::wstring(reinterpret_cast<const wchar_t*>(got->User), got->UserLength));
    EXPECT_EQ(password, std::wstring(reinterpret_cast<const wchar_t*>(got->Password), got->PasswordLength));
    // No domain was sent, so Domain comes back null, not empty.
    EXPECT_EQ(nullptr, got->Domain);
    EXPECT_TRUE(args.DefaultPrincipal());

    // A length beyond the bytes that came is refused.
    std::vector<uint8_t> cut = w.Data();
    // Twelve bytes end before the identity's strings do, whose lengths they announce, so
    // ReadIdentity must fail.
    cut.resize(12);
    Reader short_(cut);
    BlanketArgs bad;
    EXPECT_FALSE(bad.ReadIdentity(short_));
}

}  // namespace
