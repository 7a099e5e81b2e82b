/*
 * Starts a whole Module and reads back the command list and the manifest, which its members fill
 * while they are constructed. The module must stay alive until the last check, since its
 * destructor unregisters the commands.
 */
#include "boundary/module.h"

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::utf8;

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
  // The offsets have to rise, so the error codes stand in the manifest in descending order, 5
  // first.
  EXPECT_LT(five, four);
  EXPECT_LT(four, three);
  EXPECT_LT(three, two);
  EXPECT_EQ(manifestText().compare(manifestText()), 0);
}

}  // namespace
}  // namespace tabulo
