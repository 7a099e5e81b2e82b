// The shell against the built module: what a terminal shows (tables,
// completion) and the command reference that docs/commands.md keeps.
#include "host/shell/shell.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/host_test_support.h"
#include "host/shell/help_text.h"

namespace tabulo::shell {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = host::testing::writeTestFile(
        "shell.tsv", "Title\tPrice\tGenre\nSalt Road\t12.50\thistory\nStar Harbor\t9.99\tfantasy\n");
    std::string error;
    ASSERT_TRUE(session_.open(TABULO_MODULE_PATH, &error)) << error;
  }

  // What a statement prints, with tables on.
  std::string run(Shell& shell, const std::string& line) {
    console_.beginCapture();
    shell.runLine(line);
    return console_.endCapture();
  }

  std::vector<std::string> completions(Shell& shell, const std::string& before,
                                       const std::string& word) {
    return shell.complete(before, word).words;
  }

  std::string table_;
  host::Session session_;
  Console console_;
};

// Errors of a script name its file, the line and the statement.
TEST_F(ShellTest, ScriptErrorsSayWhere) {
  Shell shell(session_, console_, ShellSettings{});
  shell.setSource("tour.tsh", 7);
  EXPECT_EQ(run(shell, "load /no/such/table.tsv"),
            "tour.tsh:7: error 5: The specified file could not be loaded. (in: load "
            "/no/such/table.tsv)\n  /no/such/table.tsv: there is no such file\n");
  EXPECT_EQ(run(shell, "nosuch 1"),
            "tour.tsh:7: error: unknown command 'nosuch' (see .help) (in: nosuch 1)\n");
  shell.setSource(std::string(), 0);
  EXPECT_EQ(run(shell, "nosuch 1"),
            "error: unknown command 'nosuch' (see .help)\n");
}

// Cell text with control characters cannot drive the terminal.
TEST_F(ShellTest, ControlCharactersInCellsAreShown) {
  const std::string table = host::testing::writeTestFile(
      "controls.tsv", "Title\x1b[31m\tNote\nRed\x1b[0m\tback\bspace\n");
  Shell shell(session_, console_, ShellSettings{.tables = true, .width = 80});
  EXPECT_EQ(run(shell, "load \"" + table + "\""), "t: 1 rows, 2 fields (Title^[[31m, Note)\n");
  EXPECT_EQ(run(shell, "browse 0 1"),
            "Title^[[31m  Note\n"
            "-----------  -----------\n"
            "Red^[[0m     back^Hspace\n"
            "(1 row: 0 of 1)\n");
  Shell raw(session_, console_, ShellSettings{});
  EXPECT_EQ(run(raw, "browse 0 1"), "Red\x1b[0m\tback\bspace\n");
}

// A long output is written a piece at a time; a character of two units
// (a surrogate pair) where one piece ends must come out whole.
TEST_F(ShellTest, ALongOutputIsWrittenWhole) {
  const std::string cell = std::string(65535, 'a') + "\xF0\x9F\x98\x80" + std::string(70000, 'b');
  const std::string table = host::testing::writeTestFile("long.tsv", "Long\n" + cell + "\n");
  Shell raw(session_, console_, ShellSettings{});
  run(raw, "load \"" + table + "\"");
  EXPECT_TRUE(run(raw, "browse 0 1") == cell + "\n");
}

TEST_F(ShellTest, RowsShowAsTablesOnATerminal) {
  Shell shell(session_, console_, ShellSettings{.tables = true, .width = 80});
  // On a terminal a load says what came in.
  ASSERT_EQ(run(shell, "load \"" + table_ + "\""), "t: 2 rows, 3 fields (Title, Price, Genre)\n");
  EXPECT_EQ(run(shell, "browse 0 5 price,TITLE"),
            "Price  Title\n"
            "-----  -----------\n"
            "12.50  Salt Road\n"
            " 9.99  Star Harbor\n"
            "(2 rows: 0-1 of 2)\n");
  EXPECT_EQ(run(shell, "addPattern Genre fantasy; find; results 0 1"),
            "Title        Price  Genre\n"
            "-----------  -----  -------\n"
            "Star Harbor   9.99  fantasy\n"
            "(1 row: 0 of 1 found)\n");
  EXPECT_EQ(run(shell, "results 5"), "(no rows; 1 found)\n");
  // Other outputs and errors print as in a script.
  EXPECT_EQ(run(shell, "rowCount"), "2\n");
  EXPECT_EQ(run(shell, "browse 0 0"),
            "error 4: Bad browse range.  The start parameter must be at least 0, and the count "
            "parameter must be at least 1.\n");
}

TEST_F(ShellTest, CompletesCommandsParametersAndValues) {
  Shell shell(session_, console_, ShellSettings{});
  using Words = std::vector<std::string>;
  EXPECT_EQ(completions(shell, "", "res"), (Words{"reset", "results"}));
  EXPECT_EQ(completions(shell, "", "t.rowc"), Words{"t.rowCount"});
  EXPECT_EQ(completions(shell, "", "T"), Words{"t."});
  EXPECT_EQ(completions(shell, "", ".as"), Words{".async"});
  EXPECT_EQ(completions(shell, ".async ", ""), (Words{"on", "off"}));
  EXPECT_EQ(completions(shell, ".help ", "add"), (Words{"addRange", "addPattern"}));
  EXPECT_EQ(completions(shell, "results 0 ", "f"), Words{"fieldList="});
  EXPECT_EQ(completions(shell, "results fieldList=x ", "f"), Words{});
  EXPECT_EQ(completions(shell, "addPattern Title x ", "p"), (Words{"pattern=", "Partial"}));
  EXPECT_EQ(completions(shell, "addPattern ", "matchType=e"), Words{"matchType=Exact"});
  EXPECT_EQ(completions(shell, "rowCount; addRange Price 1 2 ", "n"), Words{"NUMRange"});
  // A path: file names, not parameter names.
  const Completions path = shell.complete("load ", "");
  EXPECT_TRUE(path.words.empty());
  EXPECT_TRUE(path.fileNames);
  // Field names of the alias the request goes to, also inside a list.
  ASSERT_EQ(run(shell, "load \"" + table_ + "\""), "");
  EXPECT_EQ(completions(shell, "addPattern ", "ti"), Words{"Title"});
  EXPECT_EQ(completions(shell, "addRange ", ""), (Words{"Title", "Price", "Genre"}));
  EXPECT_EQ(completions(shell, "results 0 5 ", "Title,p"), Words{"Title,Price"});
  EXPECT_EQ(completions(shell, "t.browse ", "fieldList=g"), Words{"fieldList=Genre"});
}

// A path completes with the monikers set, and inside a moniker's folder with
// that folder's files, written with the moniker.
TEST_F(ShellTest, CompletesMonikersInPaths) {
  Shell shell(session_, console_, ShellSettings{});
  using Words = std::vector<std::string>;
  const std::string folder = std::filesystem::path(table_).parent_path().string();
  ASSERT_EQ(run(shell, ".moniker %tables% \"" + folder + "\""), "");
  ASSERT_EQ(run(shell, ".moniker %other% /nowhere"), "");
  const Completions start = shell.complete("load ", "%t");
  EXPECT_EQ(start.words, Words{"%tables%/"});
  EXPECT_TRUE(start.fileNames);
  EXPECT_EQ(completions(shell, "load ", "%tables%/shell."), Words{"%tables%/shell.tsv"});
  EXPECT_EQ(completions(shell, "load ", "path=%tables%/shell."), Words{"path=%tables%/shell.tsv"});
  EXPECT_EQ(completions(shell, "load ", "%other%/x"), Words{});
}

TEST_F(ShellTest, CommandReferenceIsCurrent) {
  auto property = [&](const char16_t* name) {
    host::Text value;
    session_.property(name, &value);
    return host::narrow(value);
  };
  const PluginFacts facts{property(u"Plugin_Name"), property(u"Plugin_Version"),
                          property(u"Plugin_Author"), property(u"Plugin_Description")};
  std::ifstream file(TABULO_SOURCE_DIR "/docs/commands.md", std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), referenceMarkdown(session_.manifest(), facts))
      << "docs/commands.md is out of date: regenerate it with\n"
         "  tabulo-shell --reference > docs/commands.md";
}

}  // namespace
}  // namespace tabulo::shell
