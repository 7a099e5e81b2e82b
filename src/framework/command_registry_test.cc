/*
 * Checks declaration, look-up and the handling of a call's inputs and outputs with one sample
 * command. The fixture opens the registries, a local registrar fills them through declareSample,
 * and the tests then read the descriptor back or attach it to a call. A local message list stands
 * in for the one that dispatch supplies, so outputs can be counted without a host window.
 */
#include "framework/command_registry.h"

#include <gtest/gtest.h>

#include "framework/command_call.h"
#include "messaging/message_list.h"
#include "registry/registries.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::utf8;

int32_t declareSample(DescriptorRegistrar& r) {
  // The results are running counts, with parameters and errors counted apart, so the order of
  // these calls matters.
  EXPECT_EQ(r.declareParameter(u"FieldName", u"", 0, 0, 0, u"", u""), 1);
  EXPECT_EQ(r.declareParameter(u"path", u"", 1, 0, 0, u"", u""), 2);
  EXPECT_EQ(r.declareParameter(u"count", u"", 0, 0, 1, u"", u""), 3);
  EXPECT_EQ(r.declareParameter(u"number", u"", 0, 0, 1, u"100", u""), 4);
  EXPECT_EQ(r.declareParameter(u"odd", u"", 0, 0, 2, u"never", u""), 5);
  EXPECT_EQ(r.declareParameter(u"result", u"", 0, 1, 0, u"", u""), 6);
  EXPECT_EQ(r.declareError(2, u"first message"), 1);
  // The repeated code gives a second entry in the descriptor but replaces the message in the
  // shared registry.
  EXPECT_EQ(r.declareError(2, u"second message"), 2);
  return 0;
}

// Holds the registries open for one test.
class RegistryTest : public ::testing::Test {
 protected:
  // The sample registrar in a test body is destroyed before the fixture, so this hold keeps the
  // registries open past the registrar's own leave.
  RegistryTest() { enterRegistries(); }
  ~RegistryTest() override { leaveRegistries(); }
};

TEST_F(RegistryTest, DeclarationsKeepOrderAndErrorsKeepTheLastMessage) {
  DescriptorRegistrar sample(u"Sample", declareSample, u"");
  const CommandDescriptor* descriptor = findDescriptor(WideString(u"SAMPLE"));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(utf8(descriptor->name), "sample");
  ASSERT_EQ(descriptor->parameters.size(), 6u);
  EXPECT_EQ(utf8(descriptor->parameters[0]->name), "fieldName");
  EXPECT_EQ(descriptor->errors.size(), 2u);
  WideString message;
  EXPECT_TRUE(registries()->errors->find(2u, &message));
  EXPECT_EQ(utf8(message), "second message");
  EXPECT_EQ(isFilespec(*descriptor, WideString(u"PATH")), 1);
  EXPECT_EQ(isFilespec(*descriptor, WideString(u"count")), 0);
  EXPECT_EQ(isFilespec(*descriptor, WideString(u"none")), 0);
}

TEST_F(RegistryTest, CallInputsDefaultsAndOutputs) {
  DescriptorRegistrar sample(u"sample", declareSample, u"");
  CommandCall call;
  call.data().descriptor = findDescriptor(WideString(u"sample"));
  // Blanks and case are dropped from the key, so both spellings used below find this value.
  call.addParameter(WideString(u" FIELDNAME "), WideString(u"Price"));
  call.addParameter(WideString(u"count"), WideString());
  // For an output the passed text is the target name, here "out", and not a value.
  call.addParameter(WideString(u"Result"), WideString(u"out"));
  bool missing = true;
  EXPECT_EQ(utf8(call.getInput(u"fieldName", &missing)), "Price");
  EXPECT_FALSE(missing);
  EXPECT_EQ(utf8(call.getInput(u"FieldName")), "Price");
  EXPECT_EQ(utf8(call.getInput(u"count", &missing)), "");  // passed empty beats the default
  EXPECT_FALSE(missing);
  EXPECT_EQ(utf8(call.getInput(u"Number", &missing)), "100");
  EXPECT_FALSE(missing);
  call.getInput(u"odd", &missing);  // optional but not exactly 1
  EXPECT_TRUE(missing);
  call.getInput(u"path", &missing);  // required and not passed
  EXPECT_TRUE(missing);

  MessageList collector(1);
  // The call does not own the list, which must stay alive for as long as outputs are delivered.
  call.data().collector = &collector;
  call.setOutput(u"Result", WideString(u"1"));
  call.setOutput(u"Unnamed", WideString(u"2"));  // no target: dropped
  // Setting the same output again adds another pair instead of replacing the first, hence a count
  // of 2 with the unnamed one dropped.
  call.setOutput(u"Result", WideString(u"3"));
  EXPECT_EQ(collector.count(), 2);
  int32_t slot = 0;
  call.returnCodeSlot = &slot;
  call.finish(5);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(collector.count(), 2);  // the code is never a pair of a synchronous call
}

}  // namespace
}  // namespace tabulo
