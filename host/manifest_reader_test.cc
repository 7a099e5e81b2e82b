// Reading a manifest back: the text forms undone, and the records.
#include "host/manifest_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tabulo::host {
namespace {

// The three decoders share one signature, so a single table of function pointer, input and
// expected text can drive them all.
TEST(ManifestReaderTest, UndoesTheManifestTextForms) {
  struct Case {
    Text (*decode)(std::u16string_view);
    Text encoded;
    Text plain;
  };
  // The surrogate row, traced: the bytes ED A0 BD give unit D83D and ED B8 80 give DE00, which
  // side by side form U+1F600. In the second name row, the units C3 and A9 stand for the two UTF-8
  // bytes of one accented letter and must come back as one unit. The path row shows that a
  // backslash before a letter that names no control character stays in the text.
  const Case cases[] = {
      {decodePercent, u"Range%2e  Use %27TXTRange%27%2c not %22x%22%2e", u"Range.  Use 'TXTRange', not \"x\"."},
      {decodePercent, u"caf%c3%a9 %2a%28%29", u"caf\u00e9 *()"},
      {decodePercent, u"a+b", u"a b"},
      {decodePercent, u"%ed%a0%bd%ed%b8%80", u"\U0001F600"},  // each surrogate by itself
      {decodePercent, u"100%", u"100%"},                       // a stray percent stays
      {decodeXmlName, u"a&amp;b&apos;c&quot;&lt;&gt;", u"a&b'c\"<>"},
      {decodeXmlName, u"\u00c3\u00a9t\u00c3\u00a9", u"\u00e9t\u00e9"},
      {decodeControls, u"\\t\\n\\a\\r", u"\t\n\a\r"},
      {decodeControls, u"C:\\data\\x", u"C:\\data\\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decode(c.encoded), c.plain) << narrow(c.encoded);
  }
}

TEST(ManifestReaderTest, ReadsCommandsParametersAndErrors) {
  // Two forms are stacked in this text: "%5ct" is first a percent-encoded backslash followed by t,
  // and only then the escape for a tab. The codes in errors="7,3" stand in descending order on
  // purpose, so that the ascending order expected below cannot come about by accident.
  const Manifest manifest = Manifest::parse(
      u"<Varnel>\n  <Demo>\n    <errors>\n"
      u"      <error code=\"7\" description=\"Seven%2e\"/>\n"
      u"      <error code=\"-2\" description=\"No alias%2e\"/>\n"
      u"    </errors>\n    <commands>\n"
      u"      <command name=\"pick\" description=\"Pick one%2e\" errors=\"7,3\">\n"
      u"        <parameter name=\"sep\" description=\"\" type=\"IN\" default=\"%5ct\" "
      u"values=\"%5ct%2c%3b\"/>\n"
      u"        <parameter name=\"file\" description=\"A path%2e\" type=\"IN\" filespec=\"TRUE\" "
      u"required=\"TRUE\"/>\n"
      u"        <parameter name=\"result\" description=\"Out%2e\" type=\"OUT\" required=\"TRUE\"/>\n"
      u"      </command>\n"
      u"      <command name=\"bare\" async=\"TRUE\"/>\n"
      u"      <command name=\"empty\" description=\"None%2e\">\n      </command>\n"
      u"    </commands>\n  </Demo>\n</Varnel>\n");
  // The name comes from the element under the root, so "Demo" and not "Varnel".
  EXPECT_EQ(manifest.pluginName(), u"Demo");
  ASSERT_EQ(manifest.commands().size(), 3u);
  EXPECT_EQ(*manifest.errorMessage(7), u"Seven.");
  EXPECT_EQ(*manifest.errorMessage(-2), u"No alias.");
  // Code 3 is named by the command "pick" but has no entry in the errors list, so there is no
  // message to point at.
  EXPECT_EQ(manifest.errorMessage(3), nullptr);

  // Blanks around the name and its case must not matter. The ASSERT ends the test on null, because
  // the lines after it dereference the pointer.
  const CommandInfo* pick = manifest.command(u" PICK ");
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->description, u"Pick one.");
  EXPECT_EQ(pick->errors, (std::vector<int32_t>{3, 7}));
  ASSERT_EQ(pick->parameters.size(), 3u);
  const ParameterInfo& sep = pick->parameters[0];
  EXPECT_TRUE(sep.hasDefault);
  EXPECT_EQ(sep.defaultValue, u"\t");
  // The encoded values "%5ct%2c%3b" read as backslash, t, comma, semicolon: the comma separates
  // two allowed values, a tab and a semicolon.
  EXPECT_EQ(sep.allowedValues, (std::vector<Text>{u"\t", u";"}));
  EXPECT_FALSE(sep.required);
  EXPECT_TRUE(pick->parameter(u"FILE")->filespec);
  EXPECT_TRUE(pick->parameter(u"file")->required);
  // Two of the three parameters have type IN and one has type OUT, so the counts must be 2 and 1.
  EXPECT_EQ(pick->inputs().size(), 2u);
  ASSERT_EQ(pick->outputs().size(), 1u);
  EXPECT_EQ(pick->outputs()[0]->name, u"result");

  // A self-closing command has no parameters, and the next command's
  // parameters do not slip into it.
  EXPECT_TRUE(manifest.command(u"bare")->async);
  EXPECT_TRUE(manifest.command(u"bare")->parameters.empty());
  EXPECT_TRUE(manifest.command(u"empty")->parameters.empty());
}

TEST(ManifestReaderTest, ReadsTheModulesManifest) {
  // Binary mode keeps the line ends as they are in the file. Should the file fail to open, the
  // text is empty, the checks on name and counts fail, and the ASSERT below stops the test before
  // a null command is used.
  std::ifstream file(TABULO_SOURCE_DIR "/tests/data/manifest.golden", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const Manifest manifest = Manifest::parse(widen(bytes.str()));
  EXPECT_EQ(manifest.pluginName(), u"Tabulo");
  EXPECT_EQ(manifest.commands().size(), 12u);
  // The list holds the framework's six codes, -1 to -6, as well as the plugin's own, so a new
  // plugin code changes this number.
  EXPECT_EQ(manifest.errors().size(), 10u);
  const CommandInfo* add = manifest.command(u"addRange");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->parameter(u"matchType")->defaultValue, u"TXTRange");
  EXPECT_EQ(add->parameter(u"exclusive")->allowedValues, (std::vector<Text>{u"true", u"false"}));
  EXPECT_EQ(*manifest.errorMessage(3), u"The matchType must be \"Exact\" or \"Partial\".");
  // An empty default is still a default: only hasDefault tells it from a parameter that declares
  // none.
  EXPECT_EQ(manifest.command(u"results")->parameter(u"count")->defaultValue, u"");
  EXPECT_TRUE(manifest.command(u"results")->parameter(u"count")->hasDefault);
}

TEST(ManifestReaderTest, TextThatIsNoManifestGivesAnEmptyOne) {
  // The last text closes elements that were never opened and then places a parameter outside any
  // command, so the parser has to cope with having no command to attach it to.
  for (const Text& text : {Text(), Text(u"not xml"), Text(u"<a <b c=\"unclosed"),
                           Text(u"</x></y><parameter name=\"p\"/>")}) {
    const Manifest manifest = Manifest::parse(text);
    EXPECT_TRUE(manifest.commands().empty()) << narrow(text);
    EXPECT_TRUE(manifest.errors().empty()) << narrow(text);
  }
}

}  // namespace
}  // namespace tabulo::host
