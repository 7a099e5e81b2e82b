// Random command sequences from several threads, each thread on an alias
// of its own, checked against a simple model of what the alias holds; plus
// load and unload churn on other aliases, asynchronous calls whose return
// codes must each arrive exactly once, and finally unloading the module
// while commands still run.
#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "module/module_test_base.h"
#include "platform/thread.h"

namespace tabulo::testing {
namespace {

// One table row. The same vector of these feeds both the file the module loads and the model, so a
// row's index here is its index in the loaded table.
struct Book {
  std::string title;
  int price;
  std::string genre;
};

// A fixed seed gives the same prices and genres on each run. Words mix cases on purpose of the
// search: "war" has to match "WARM" as well. Prices run from 0 to 29.
std::vector<Book> makeBooks(int count, unsigned seed) {
  static const char* kWords[] = {"war", "peace", "Star", "night", "WARM", "sea"};
  static const char* kGenres[] = {"fantasy", "history", "horror"};
  std::mt19937 random(seed);
  std::vector<Book> books;
  for (int i = 0; i < count; ++i) {
    books.push_back({std::string(kWords[random() % 6]) + " " + kWords[random() % 6],
                     static_cast<int>(random() % 30), kGenres[random() % 3]});
  }
  return books;
}

std::string tableText(const std::vector<Book>& books) {
  std::string text = "Title\tPrice\tGenre\n";
  for (const Book& b : books) text += b.title + "\t" + std::to_string(b.price) + "\t" + b.genre + "\n";
  return text;
}

// Both strings are taken by value and lowered in place. The cast to unsigned char is needed
// because std::tolower is undefined for negative char values.
bool containsNoCase(std::string text, std::string part) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

// What one alias holds, as the commands define it, for the criteria this
// test uses: Partial '*word*' on Title, NUMRange on Price, Exact on Genre.
struct Model {
  // Null until the first load. It points into the test's const tables, which outlive the threads
  // because these are joined before the test returns.
  const std::vector<Book>* table = nullptr;
  // The kind picks the fields that count: 0 is a partial match on text, 1 a price range from low
  // to high, 2 an exact genre in text.
  struct Criterion { int kind; std::string text; int low; int high; bool exclusive; };
  std::vector<Criterion> criteria;
  // Row indexes into the table, ascending, as the last find left them; adding a criterion does not
  // touch them.
  std::vector<int> found;
  int rowLimit = 100;

  // Both ends of a range are included. The genre comparison is case-sensitive, unlike the module's
  // Exact match, which finds "horror" for "HORROR" in the session test; genres used as criteria
  // here must therefore be spelled as in the table.
  bool accepts(const Book& b, const Criterion& c) const {
    if (c.kind == 0) return containsNoCase(b.title, c.text);
    if (c.kind == 1) return b.price >= c.low && b.price <= c.high;
    return b.genre == c.text;
  }
  // A row is found when every exclusive criterion accepts it and, if there are non-exclusive ones,
  // at least one of those does too. With exclusive "war" and the alternatives "fantasy" and
  // "history", a "WARM sea" horror book is left out. Without criteria every row is found.
  void find() {
    // Cleared before the null check, so a find without a table leaves zero hits.
    found.clear();
    if (table == nullptr) return;
    for (int r = 0; r < static_cast<int>(table->size()); ++r) {
      const Book& b = (*table)[r];
      bool ok = true;
      bool anyAlternative = false;
      bool alternativeMatched = false;
      for (const Criterion& c : criteria) {
        if (c.exclusive) {
          ok = ok && accepts(b, c);
        } else {
          anyAlternative = true;
          alternativeMatched = alternativeMatched || accepts(b, c);
        }
      }
      if (ok && (!anyAlternative || alternativeMatched)) found.push_back(r);
    }
  }
  std::string window(int start, int count) const {
    std::string text;
    // Clips the window to the hits: with 12 found, start 10 and count 5 give last = 12 and two
    // lines. A start past the end gives an empty text.
    const int last = std::min<int>(start + count, static_cast<int>(found.size()));
    for (int p = start; p < last; ++p) {
      if (p > start) text += "\n";
      text += (*table)[found[p]].genre + "\t" + std::to_string((*table)[found[p]].price);
    }
    return text;
  }
};

class ModelStressTest : public ModuleTest {};

TEST_F(ModelStressTest, RandomSequencesAgreeWithTheModel) {
  EventSink host;
  // Set before any dispatch, so that the asynchronous return codes have a window to go to.
  ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host.handle()))), 0);
  const std::vector<std::vector<Book>> tables = {makeBooks(300, 1), makeBooks(500, 2)};
  TempFile fileA(tableText(tables[0]));
  TempFile fileB(tableText(tables[1]));
  const TempFile* files[] = {&fileA, &fileB};

  constexpr int kThreads = 3;
  constexpr int kSteps = 250;
  std::atomic<int> mismatches{0};
  std::atomic<int> syncCalls{0};
  std::atomic<int> asyncCalls{0};
  std::atomic<bool> churnDone{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      std::mt19937 random(100 + t);
      const std::u16string alias = u"model" + utf16(std::to_string(t));
      module().onLoad(alias);
      Model model;
      // A mismatch is counted and the thread carries on with its steps; the total is checked once
      // all threads are joined.
      auto expect = [&](bool same) { if (!same) ++mismatches; };
      for (int step = 0; step < kSteps; ++step) {
        const int choice = static_cast<int>(random() % 10);
        // Unique per thread and step, such as "t1-37", so each asynchronous return code can be
        // told apart. The leading 't' is what the collecting loop below filters on; the row count
        // itself goes to "rowst1-37" and is passed over.
        const std::u16string target = u"t" + utf16(std::to_string(t) + "-" + std::to_string(step));
        if (choice == 0) {
          const int which = static_cast<int>(random() % 2);
          expect(call(alias + u".load", {u"", u"path", files[which]->widePath()}) == 0);
          // A load drops the criteria and the hits of the previous table, but the row limit
          // carries over.
          model = Model{&tables[which], {}, {}, model.rowLimit};
        } else if (choice <= 3) {
          static const char16_t* kParts[] = {u"war", u"STAR", u"e"};
          static const char16_t* kGenres[] = {u"fantasy", u"history"};
          const bool exclusive = random() % 2 == 0;
          const std::u16string flag = exclusive ? u"true" : u"false";
          const int kind = static_cast<int>(random() % 3);
          int32_t code;
          if (kind == 0) {
            const std::u16string part = kParts[random() % 3];
            code = call(alias + u".addPattern", {u"", u"fieldName", u"title", u"pattern", u"*" + part + u"*", u"exclusive", flag});
            // The model keeps the bare part, without the asterisks, since containsNoCase already
            // searches anywhere in the title.
            model.criteria.push_back({0, utf8(part), 0, 0, exclusive});
          } else if (kind == 1) {
            const int low = static_cast<int>(random() % 20);
            // Never below low. With low up to 19 and high up to 33, a range can reach past the
            // highest price, 29.
            const int high = low + static_cast<int>(random() % 15);
            code = call(alias + u".addRange", {u"", u"fieldName", u"Price", u"lowValue", utf16(std::to_string(low)), u"highValue", utf16(std::to_string(high)), u"matchType", u"NUMRange", u"exclusive", flag});
            model.criteria.push_back({1, "", low, high, exclusive});
          } else {
            const std::u16string genre = kGenres[random() % 2];
            code = call(alias + u".addPattern", {u"", u"fieldName", u"GENRE", u"pattern", genre, u"matchType", u"exact", u"exclusive", flag});
            model.criteria.push_back({2, utf8(genre), 0, 0, exclusive});
          }
          const bool loaded = model.table != nullptr;
          // Without a table no field name can be resolved, so code 2 is expected, the one an
          // unknown field gets. The criterion pushed above is then taken back, to keep the model
          // equal to the alias.
          expect(code == (loaded ? 0 : 2));
          if (!loaded) model.criteria.pop_back();
        } else if (choice == 4) {
          expect(call(alias + u".find", {u""}) == 0);
          model.find();
          expect(output(alias + u".found") == utf16(std::to_string(model.found.size())));
        } else if (choice == 5) {
          const int start = static_cast<int>(random() % 20);
          const int count = 1 + static_cast<int>(random() % 10);
          // Criteria added since the last find must not show here: the window is compared with the
          // hits of that find, or with an empty text after a reset or load.
          expect(output(alias + u".results", {u"start", utf16(std::to_string(start)), u"count", utf16(std::to_string(count)), u"fieldList", u"genre,price"}) ==
                 utf16(model.found.empty() || start >= static_cast<int>(model.found.size()) ? "" : model.window(start, count)));
        } else if (choice == 6) {
          expect(call(alias + u".reset", {u""}) == 0);
          model.criteria.clear();
          model.found.clear();
        } else if (choice == 7) {
          // Asynchronous: only the return code is checked, later.
          module().dispatch(request(alias + u".rowCount", {target, u"result", u"rows" + target}));
          ++asyncCalls;
        } else if (choice == 8) {
          const std::u16string rows = output(alias + u".rowCount");
          expect(rows == utf16(std::to_string(model.table ? model.table->size() : 0)));
        } else {
          const int limit = static_cast<int>(random() % 5);
          expect(call(alias + u".maxRows", {u"", u"number", utf16(std::to_string(limit))}) == 0);
          // A limit of 0 is accepted with code 0 and kept in the model as 1.
          model.rowLimit = limit < 1 ? 1 : limit;
        }
        syncCalls += choice == 7 ? 0 : 1;
      }
    });
  }
  std::thread churn([&] {
    // Four aliases with an unload on every third pass: as 3 and 4 share no factor, each alias gets
    // its turn (churn0, churn3, churn2, churn1 at i = 0, 3, 6, 9). In between, an alias is loaded
    // again without an unload.
    for (int i = 0; !churnDone.load(); ++i) {
      const std::u16string alias = u"churn" + utf16(std::to_string(i % 4));
      module().onLoad(alias);
      module().dispatch(request(alias + u".load", {u"", u"path", fileA.widePath()}));
      if (i % 3 == 0) module().onUnload(alias);
    }
  });
  for (auto& thread : threads) thread.join();
  // Must come before churn.join(), as the churn loop ends on this flag alone.
  churnDone.store(true);
  churn.join();
  EXPECT_EQ(mismatches.load(), 0);

  std::map<std::u16string, int> codes;
  // Codes may still be on their way after the threads have ended; this polls for about five
  // seconds at most.
  for (int i = 0; i < 500; ++i) {
    // Counted afresh on each pass, or an event seen in two passes would look like a duplicate.
    codes.clear();
    for (const auto& [target, value] : EventSink::events(host.received())) {
      if (target[0] == u't') ++codes[target];
    }
    // The map's size is the number of distinct targets, so a code delivered twice cannot stand in
    // for a lost one; the counts are checked separately below.
    if (static_cast<int>(codes.size()) >= asyncCalls.load()) break;
    platform::sleepMilliseconds(10);
  }
  EXPECT_EQ(static_cast<int>(codes.size()), asyncCalls.load());
  for (const auto& [target, count] : codes) EXPECT_EQ(count, 1) << utf8(target);
  RecordProperty("syncCalls", syncCalls.load());
  RecordProperty("asyncCalls", asyncCalls.load());
}

TEST_F(ModelStressTest, UnloadingTheModuleWhileCommandsRun) {
  TempFile table(tableText(makeBooks(20000, 3)));
  for (int round = 0; round < 3; ++round) {
    for (int a = 0; a < 4; ++a) {
      const std::u16string alias = u"a" + utf16(std::to_string(a));
      // Expected to succeed in each round, because openModule returns a module only once its alias
      // list is empty.
      ASSERT_EQ(module().onLoad(alias), 0);
      module().dispatch(request(alias + u".load", {u"", u"path", table.widePath()}));
      module().dispatch(request(alias + u".find", {u""}));
      module().dispatch(request(alias + u".results", {u"", u"result", u"r"}));
    }
    module_.reset();  // while the loads and finds are under way
    module_ = openModule(TABULO_MODULE_PATH);
    // Ends the test here on failure, before the next round would use a null module_.
    ASSERT_NE(module_, nullptr) << openError_;
  }
}

}  // namespace
}  // namespace tabulo::testing
