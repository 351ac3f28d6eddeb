// The text commands themselves: answers, errors and what reset restores.
#include "SimTestSupport.h"

using namespace SimTest;

namespace {

class CommandTest : public SimFixture {};

TEST_F(CommandTest, UnknownOrIncompleteCommandsAnswerAnError)
{
    // Each command lacks a part, uses an unknown word or names an unknown machine; find returning
    // 0 checks that the answer starts with "error: ".
    const char* const bad[] = {"", "frobnicate", "board", "board gizmo", "board temp", "get", "get object 0x99",
                               "machine 10.0.0.9 user=x", "power 10.0.0.9 off", "power local sideways",
                               "board dio maybe", "board idnum pump 3", "wait-held next", "hold",
                               "journal frob", "board temp x1"};
    for (const char* c : bad)
        EXPECT_EQ(0u, Sim(c).find("error: ")) << c;
}

TEST_F(CommandTest, BoardObjectsCanBeCreatedChangedAndRemoved)
{
    EXPECT_EQ("ok", Sim("board fan 0x22 name=\"Rear Fan\" value=1234 high=3000 low=100 check=1"));
    // The fields come back as set: id 0x22 shows as 34, value 1234 as 0x000004D2 in value1, and
    // high, low and check as 3000, 100 and 1 in info.
    EXPECT_EQ("kind=fan id=34 name=\"Rear Fan\" value1=0x000004D2 value2=0x00000000 status=0 info=0,3000,100,1,0,0,0 "
              "infostatus=0",
              Sim("get object 0x22"));
    EXPECT_EQ("ok", Sim("board remove 0x22"));
    EXPECT_EQ(0u, Sim("get object 0x22").find("error: "));
    // After clearing everything even the demo object 0x10 is gone until board demo brings the demo
    // board back.
    EXPECT_EQ("ok", Sim("board clear all"));
    EXPECT_EQ(0u, Sim("get object 0x10").find("error: "));
    EXPECT_EQ("ok", Sim("board demo"));
    EXPECT_EQ(0u, Sim("get object 0x10").find("kind=temp"));
}

TEST_F(CommandTest, ResetRestoresTheDemoMachines)
{
    ASSERT_EQ("ok", Sim("machine add 127.0.0.3 user=a password=b"));
    ASSERT_EQ("ok", Sim("board dio absent"));
    ASSERT_EQ("ok", Sim("power 192.0.2.20 off"));
    ASSERT_EQ("ok", Sim("fault next hr=E_FAIL"));
    ASSERT_EQ("ok", Sim("reset"));
    // Reset drops the added machine, powers the remote back on, brings back the present dio board
    // and empties the fault list.
    EXPECT_EQ("192.0.2.20\nlocal", Sim("machines"));
    EXPECT_EQ(0u, Sim("get dio").find("present=yes"));
    EXPECT_EQ("power=on user=\"operator\" password=\"Qorv%42pw\" mac=00163E5A1B2C name=QORV-REMOTE epoch=0 "
              "shutdowns=0 reboots=0",
              Sim("get machine 192.0.2.20"));
    EXPECT_EQ("", Sim("faults"));
}

TEST_F(CommandTest, BoardCommandsReachARemoteMachine)
{
    ASSERT_EQ("ok", Sim("board temp 0x10 value=60 at=192.0.2.20"));
    // at= picks the machine: the remote temperature is now 60 (0x3C) while the local one stays 45
    // (0x2D); an unknown machine is an error.
    EXPECT_EQ(0u, Sim("get object 0x10 at=192.0.2.20").find("kind=temp id=16 name=\"CPU Temperature\" value1=0x0000003C"));
    EXPECT_EQ(0u, Sim("get object 0x10").find("kind=temp id=16 name=\"CPU Temperature\" value1=0x0000002D"));
    EXPECT_EQ(0u, Sim("board temp 0x10 value=1 at=10.0.0.1").find("error: "));
}

}  // namespace
