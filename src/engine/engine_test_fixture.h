// A TableEngine with helpers that speak UTF-8 test text, for the engine's
// tests.
#ifndef TABULO_ENGINE_ENGINE_TEST_FIXTURE_H_
#define TABULO_ENGINE_ENGINE_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/table_engine.h"
#include "support/fixtures.h"

namespace tabulo::testing {

inline WideString w(const std::string& text) { return WideString(utf16(text).c_str()); }

// An engine and the files it loaded; the files live as long as the test.
class EngineFixture : public ::testing::Test {
 protected:
  int32_t load(const std::string& bytes) {
    files_.push_back(std::make_unique<TempFile>(bytes));
    return engine_.load(WideString(files_.back()->widePath().c_str()));
  }

  std::vector<std::string> header() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < engine_.fieldCount(); ++i) names.push_back(utf8(engine_.fieldNameAt(i)));
    return names;
  }

  // All fields of the row, as far as the row itself reaches.
  std::vector<std::string> row(int32_t number, int32_t fields) const {
    std::vector<std::string> cells;
    for (int32_t i = 0; i < fields; ++i) cells.push_back(utf8(engine_.cellText(number, i)));
    return cells;
  }

  std::string browse(const std::string& start, const std::string& count,
                     const std::string& fields = "", int32_t* code = nullptr) {
    WideString text(u"untouched");
    const int32_t result = engine_.browse(w(start), w(count), w(fields), &text);
    if (code != nullptr) *code = result;
    return utf8(text);
  }

  std::string results(const std::string& start, const std::string& count,
                      const std::string& fields = "", int32_t* code = nullptr) {
    WideString text(u"untouched");
    const int32_t result = engine_.results(w(start), w(count), w(fields), &text);
    if (code != nullptr) *code = result;
    return utf8(text);
  }

  int32_t pattern(const std::string& field, const std::string& text, const std::string& type,
                  const std::string& exclusive) {
    return engine_.addPattern(w(field), w(text), w(type), w(exclusive));
  }

  int32_t range(const std::string& field, const std::string& low, const std::string& high,
                const std::string& type, const std::string& exclusive) {
    return engine_.addRange(w(field), w(low), w(high), w(type), w(exclusive));
  }

  // The first cell of every found row, in order, one per line.
  std::string foundNames() const {
    std::string names;
    for (const int32_t row : engine_.resultSet()) {
      if (!names.empty()) names += '\n';
      names += utf8(engine_.cellText(row, 0));
    }
    return names;
  }

  TableEngine engine_;
  std::vector<std::unique_ptr<TempFile>> files_;
};

}  // namespace tabulo::testing

#endif  // TABULO_ENGINE_ENGINE_TEST_FIXTURE_H_
