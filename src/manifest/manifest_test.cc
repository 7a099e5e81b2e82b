/*
 * Checks how command names act as keys: bindings are found regardless of outer blanks and case,
 * while the name itself is kept as registered.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include "framework/command_registry.h"
#include "registry/registries.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::utf8;

// Two separate functions, so that the test can tell by address which registration won.
int32_t invokeOne(TableEngine&, CommandCall&) { return 1; }
int32_t invokeTwo(TableEngine&, CommandCall&) { return 2; }

// Holds the registries open for one test.
class ManifestTest : public ::testing::Test {
 protected:
  ManifestTest() { enterRegistries(); }
  ~ManifestTest() override { leaveRegistries(); }
};

TEST_F(ManifestTest, KeysNamesAndReplacement) {
  BindingRegistrar spaced(u" Spaced ", invokeOne, 0);
  DescriptorRegistrar spacedDescriptor(u" Spaced ", nullptr, u"d");
  EXPECT_TRUE(findBinding(WideString(u"SPACED")).has_value());
  EXPECT_EQ(findDescriptor(WideString(u"spaced")), nullptr);  // descriptor key kept the blanks
  EXPECT_EQ(utf8(commandListText()), " Spaced ");
  // With no descriptor found for the binding's name, the manifest falls back to the self-closed
  // form.
  EXPECT_NE(utf8(manifestText()).find("      <command name=\" Spaced \"/>\n"), std::string::npos);

  BindingRegistrar first(u"Find", invokeOne, 0);
  // Both names reduce to the same binding key, so the later registration must replace the invoker,
  // the flag and the stored name.
  BindingRegistrar second(u" FIND", invokeTwo, 1);
  const auto binding = findBinding(WideString(u"  fInD "));
  ASSERT_TRUE(binding.has_value());
  EXPECT_EQ(binding->invoker, &invokeTwo);
  EXPECT_EQ(binding->async, 1);
  EXPECT_EQ(utf8(binding->name), " FIND");
}

}  // namespace
}  // namespace tabulo
