// The FUNCtion and FSPecial trees in process over the whole control database: which function
// controls a definition writes, what the definition query answers, the scales and their units,
// and the change flags of a function without a definition.
#include <gtest/gtest.h>

#include <string>

#include "math/derived_defs.h"
#include "remote/commands/tests/function_commands_fixture.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"

namespace function_commands_test {

using setting_test::FunctionCommands;
using setting_test::Shown;

// Each test sends commands to the internal session, takes the resulting error number and then
// reads the control behind the command through Value or Number, which apply pending changes before
// they read. Where a command is refused, the test goes on to check that the earlier definition
// still stands. Groups 30 to 32 hold the controls of functions 1 to 3. In the operand controls 0
// stands for CHAN1, 48 for FUNC1, 49 for FUNC2 and 55 for a constant.
constexpr int32_t kFunction1Group = 30, kFunction2Group = 31, kFunction3Group = 32;

TEST_F(FunctionCommands, OperandsMayNameOnlyALowerFunction) {
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {":FUNC1:ADD CHAN1,FUNC2", -224}, {":FUNC1:ADD FUNC1,CHAN1", -224},
      {":FUNC3:ADD FUNC1,FUNC2", 0},    {":FUNC2:ADD FUNC2,CHAN1", -224},
      {":FUNC2:INV FUNC1", 0},          {":FSP:ADD FUNC4,FUNC3", 0},
  };
  // A function that names only lower ones can never depend on itself, directly or in a ring. The
  // cases share one database, so the accepted definition of FUNC3 is still there to be read after
  // the loop.
  for (const Case& c : cases) {
    Internal(c.command);
    EXPECT_EQ(Error(), c.error) << c.command;
  }
  EXPECT_EQ(Value(kFunction3Group, kFnCtlOperator), 10);
  EXPECT_EQ(Value(kFunction3Group, kFnCtlOperand1), 48);
  EXPECT_EQ(Value(kFunction3Group, kFnCtlOperand1 + 1), 49);
}

TEST_F(FunctionCommands, OnlyAveragingSmoothingAndTheFiltersTakeASecondNumber) {
  Internal(":FUNC2:ADD CHAN1,CHAN2");
  // The ADD before it gives the refused command something to leave alone: the operator must still
  // be 10 afterwards.
  Internal(":FUNC2:INV CHAN1,10");
  EXPECT_EQ(Error(), -224);
  EXPECT_EQ(Value(kFunction2Group, kFnCtlOperator), 10);  // unchanged
  Internal(":FUNC2:AVER CHAN1,16");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Value(kFunction2Group, kFnCtlAverages), 16);
  EXPECT_EQ(Value(kFunction2Group, kFnCtlOperator), 20);
  EXPECT_EQ(Value(kFunction2Group, kFnCtlOperand1), 0);
  // The point count is cut, not rounded: 7.9 is stored as 7.
  Internal(":FUNC2:SMO CHAN2,7.9");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Value(kFunction2Group, kFnCtlSmoothPoints), 7);
  EXPECT_EQ(Value(kFunction2Group, kFnCtlOperator), 23);
}

TEST_F(FunctionCommands, ANumberOperandIsAConstantAndTheDefinitionReadsAsItsCommand) {
  Internal(":FUNC1:ADD CHAN1,0.5");
  EXPECT_EQ(Error(), 0);
  // The operand control only says that the second operand is a constant; the number itself goes to
  // a control of its own.
  EXPECT_EQ(Value(kFunction1Group, kFnCtlOperand1 + 1), 55);
  EXPECT_DOUBLE_EQ(Number(kFunction1Group, kFnCtlConstant2), 0.5);
  const std::string reply = Ask(":SYST:HEAD ON;:FUNC1?");
  EXPECT_EQ(reply.rfind(":FUNC1:ADD CHAN1,", 0), 0u) << reply;
  // The constant reads back in exponent form, so 0.5 shows up as a mantissa followed by E-01.
  EXPECT_NE(reply.find("E-01"), std::string::npos) << reply;
  EXPECT_EQ(Ask(":SYST:HEAD OFF;:FUNC1?").rfind("CHAN1,", 0), 0u);
  Internal(":FUNC1:ONLY CHAN2");
  EXPECT_EQ(Value(kFunction1Group, kFnCtlOperator), 8);
  EXPECT_EQ(Ask(":FUNC1?"), "CHAN2");
}

TEST_F(FunctionCommands, AnOperatorTheModelLacksChangesNothing) {
  Internal(":FUNC1:ADD CHAN1,CHAN2");
  Internal(":FUNC1:CLO CHAN3");  // clock recovery is offered on no model of this set
  EXPECT_EQ(Error(), 0);
  // The command names CHAN3, so an operand that still reads 0 shows that the old definition was
  // kept whole.
  EXPECT_EQ(Value(kFunction1Group, kFnCtlOperator), 10);
  EXPECT_EQ(Value(kFunction1Group, kFnCtlOperand1), 0);
}

TEST_F(FunctionCommands, AHorizontalUnitMustSuitTheFunctionsAxis) {
  Internal(":FUNC1:MAGN CHAN1");
  Internal(":FUNC1:HOR:RANG 1 MHZ");
  EXPECT_EQ(Error(), -131);
  Internal(":FUNC1:HOR:RANG 1 US");
  EXPECT_EQ(Error(), 0);
  // Giving a range also switches the horizontal axis to manual, which reads as 1.
  EXPECT_EQ(Value(kFunction1Group, kFnCtlHorizontalMode), 1);
  // The new definition changes the axis from time to frequency: megahertz is now taken and seconds
  // are refused.
  Internal(":FUNC1:FFTM CHAN1");
  Internal(":FUNC1:HOR:RANG 1 MHZ");
  EXPECT_EQ(Error(), 0);
  Internal(":FUNC1:HOR:POS 2 S");
  EXPECT_EQ(Error(), -131);
}

TEST_F(FunctionCommands, ScalingModesAndRanges) {
  Internal(":FUNC1:ADD CHAN1,CHAN2");
  Internal(":FUNC1:VERT MAN");
  EXPECT_EQ(Ask(":FUNC1:VERT?"), "MAN");
  Internal(":FUNC1:VERT AUTO");
  EXPECT_EQ(Ask(":FUNC1:VERT?"), "AUTO");
  Internal(":FUNC1:RANG 8");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Value(kFunction1Group, kFnCtlVerticalMode), 1);
  // The range covers eight times the scale, so 8 is stored as 1.0. Setting it also took the axis
  // out of the automatic mode chosen just before.
  EXPECT_NEAR(Number(kFunction1Group, kFnCtlVerticalScale), 1.0, 1e-6);
  EXPECT_NEAR(std::stod(Ask(":FUNC1:RANG?")), 8.0, 1e-6);
  Internal(":FUNC1:OFFS 0.25");
  EXPECT_NEAR(Number(kFunction1Group, kFnCtlOffset), 0.25, 1e-6);
}

// The setup reply sent back restores the function without an error: an axis that follows its
// sources keeps doing so, a manual one gets its numbers back, and the horizontal axis of an
// arithmetic function (its sources' axis) replays no position or range it would refuse.
TEST_F(FunctionCommands, TheSetupReplySentBackRestoresTheScalesWithoutError) {
  struct {
    const char* scales;
    int32_t horizontal, vertical;
  } const cases[] = {
      {":FUNC1:HOR AUTO;:FUNC1:VERT AUTO", 0, 0},
      {":FUNC1:VERT:RANG 4;:FUNC1:VERT:OFFS 0.5", 0, 1},
      {":FUNC1:VERT AUTO;:FUNC1:HOR MAN", 1, 0},
  };
  for (const auto& c : cases) {
    Internal(":FUNC1:ADD CHAN1,CHAN2");
    Internal(c.scales);
    ASSERT_EQ(Error(), 0) << c.scales;
    const std::string setup = Ask(":FUNC1:SET?");
    EXPECT_EQ(setup.find("HOR:POS"), std::string::npos) << setup;
    // Both axes go back to automatic first, so a manual mode found after the replay can only have
    // come from the setup reply.
    Internal(":FUNC1:VERT AUTO;:FUNC1:HOR AUTO");
    ASSERT_EQ(Error(), 0);
    Internal(setup.c_str());
    EXPECT_EQ(Error(), 0) << setup;
    EXPECT_EQ(Value(kFunction1Group, kFnCtlHorizontalMode), c.horizontal) << setup;
    EXPECT_EQ(Value(kFunction1Group, kFnCtlVerticalMode), c.vertical) << setup;
    if (c.vertical) EXPECT_NEAR(Number(kFunction1Group, kFnCtlOffset), 0.5, 1e-6) << setup;
  }
}

TEST_F(FunctionCommands, ChangeFlagsWithoutADefinitionShowTheConflict) {
  for (const char* command : {":FUNC1:VAL ON", ":FUNC1:SCH ON", ":FUNC1:DCH OFF"}) {
    // The list is emptied before each command, so that each one has to show message 137 by itself.
    Shown().clear();
    Internal(command);
    EXPECT_EQ(Error(), 0) << command;
    EXPECT_TRUE(WasShown(137)) << command;
  }
  Shown().clear();
  EXPECT_EQ(Ask(":FUNC1:SOUR1:DCH?"), "0");
  EXPECT_TRUE(WasShown(137));
}

}  // namespace function_commands_test
