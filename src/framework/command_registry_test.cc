#include "framework/command_registry.h"

#include <gtest/gtest.h>

#include "boundary/module.h"
#include "boundary/registries.h"
#include "framework/command_call.h"
#include "manifest/manifest.h"
#include "messaging/message_list.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::utf8;

int32_t invokeOne(TableEngine&, CommandCall&) { return 1; }
int32_t invokeTwo(TableEngine&, CommandCall&) { return 2; }

int32_t declareSample(DescriptorRegistrar& r) {
  EXPECT_EQ(r.declareParameter(u"FieldName", u"", 0, 0, 0, u"", u""), 1);
  EXPECT_EQ(r.declareParameter(u"path", u"", 1, 0, 0, u"", u""), 2);
  EXPECT_EQ(r.declareParameter(u"count", u"", 0, 0, 1, u"", u""), 3);
  EXPECT_EQ(r.declareParameter(u"number", u"", 0, 0, 1, u"100", u""), 4);
  EXPECT_EQ(r.declareParameter(u"odd", u"", 0, 0, 2, u"never", u""), 5);
  EXPECT_EQ(r.declareParameter(u"result", u"", 0, 1, 0, u"", u""), 6);
  EXPECT_EQ(r.declareError(2, u"first message"), 1);
  EXPECT_EQ(r.declareError(2, u"second message"), 2);
  return 0;
}

// Holds the registries open for one test.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() { enterRegistries(); }
  ~RegistryTest() override { leaveRegistries(); }
};

TEST_F(RegistryTest, KeysNamesAndReplacement) {
  BindingRegistrar spaced(u" Spaced ", invokeOne, 0);
  DescriptorRegistrar spacedDescriptor(u" Spaced ", nullptr, u"d");
  EXPECT_TRUE(findBinding(WideString(u"SPACED")).has_value());
  EXPECT_EQ(findDescriptor(WideString(u"spaced")), nullptr);  // descriptor key kept the blanks
  EXPECT_EQ(utf8(commandListText()), " Spaced ");
  EXPECT_NE(utf8(manifestText()).find("      <command name=\" Spaced \"/>\n"), std::string::npos);

  BindingRegistrar first(u"Find", invokeOne, 0);
  BindingRegistrar second(u" FIND", invokeTwo, 1);
  const auto binding = findBinding(WideString(u"  fInD "));
  ASSERT_TRUE(binding.has_value());
  EXPECT_EQ(binding->invoker, &invokeTwo);
  EXPECT_EQ(binding->async, 1);
  EXPECT_EQ(utf8(binding->name), " FIND");
}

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
  call.addParameter(WideString(u" FIELDNAME "), WideString(u"Price"));
  call.addParameter(WideString(u"count"), WideString());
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
  call.data().collector = &collector;
  call.setOutput(u"Result", WideString(u"1"));
  call.setOutput(u"Unnamed", WideString(u"2"));  // no target: dropped
  call.setOutput(u"Result", WideString(u"3"));
  EXPECT_EQ(collector.count(), 2);
  int32_t slot = 0;
  call.returnCodeSlot = &slot;
  call.finish(5);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(collector.count(), 2);  // the code is never a pair of a synchronous call
}

TEST(ModuleStart, RegistersCommandsAndErrorsInTheFixedOrder) {
  testing::useFreshWindowDirectory();
  Module module;
  const std::string list = utf8(commandListText());
  // Test builds register extra commands after the twelve.
  for (const char* name : {"rowCount", "maxRows", "load", "fields", "addRange", "reset",
                           "results", "find", "browse", "addPattern", "found", "unload"}) {
    EXPECT_NE(list.find(name), std::string::npos) << name;
  }
  const std::string manifest = utf8(manifestText());
  const size_t five = manifest.find("<error code=\"5\"");
  const size_t four = manifest.find("<error code=\"4\"");
  const size_t three = manifest.find("<error code=\"3\"");
  const size_t two = manifest.find("<error code=\"2\"");
  EXPECT_LT(five, four);
  EXPECT_LT(four, three);
  EXPECT_LT(three, two);
  EXPECT_EQ(manifestText().compare(manifestText()), 0);
}

}  // namespace
}  // namespace tabulo
