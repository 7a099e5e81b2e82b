// Writes a deterministic, realistic book table for the engine benchmarks.
//
//   tabulo_generate_table <rows> <output path>
//
// Header: Id Title Author Year Price Genre Isbn Notes, TAB-separated, LF
// line ends, about 100 bytes per row. The content mimics a hand-kept
// catalogue: mixed-case words, genres spelt in several cases, some blank and
// non-numeric prices, blanks around some cells, a few accented (UTF-8) words.
// The same arguments always give the same bytes, on every platform: the
// generator uses its own random sequence, not the library's distributions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and identical everywhere.
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // Unsigned addition wraps at 2^64, and the step is odd, so the state passes through every
    // 64-bit value before it repeats.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, bound).
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
  bool percent(uint32_t chance) { return below(100) < chance; }
  // Returns a reference into the list, which must not be empty: the size becomes the divisor in
  // below().
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_;
};

// Words are picked by index, so adding, removing or moving an entry changes the generated bytes.
// "warden", "swarm", "reward" and "warrior" hold "war" inside a longer word.
const std::vector<std::string> kTitleWords = {
    "the",    "of",      "and",     "war",     "peace",   "night",    "river",  "garden",
    "shadow", "empire",  "silent",  "storm",   "secret",  "house",    "winter", "summer",
    "ghost",  "kingdom", "lost",    "island",  "stars",   "warden",   "swarm",  "reward",
    "iron",   "glass",   "city",    "forest",  "dragon",  "letters",  "blood",  "queen",
    "last",   "journey", "mirror",  "crown",   "wind",    "stone",    "fire",   "harbor",
    "a",      "in",      "history", "memory",  "silver",  "dark",     "wild",   "road",
    "warrior", "tower",  "song",    "light",   "sea",     "bridge",   "time",   "map",
};
const std::vector<std::string> kFirstNames = {
    "Anna",  "James", "Maria", "Li",     "Omar",   "Sofia", "John",  "Elena",
    "Kenji", "Grace", "Pablo", "Ingrid", "Ahmed",  "Chloe", "Ivan",  "Zoe",
    "Hugo",  "Mei",   "Ravi",  "Nora",   "Victor", "Ada",   "Felix", "Lucia",
};
const std::vector<std::string> kLastNames = {
    "Smith",   "Garcia",  "Okafor", "Nakamura", "Larsen", "Rossi",   "Dubois", "Kowalski",
    "Stewart", "Haddad",  "Brown",  "Novak",    "Silva",  "Fischer", "Moreau", "Petrov",
    "Walsh",   "Lindgren", "Tanaka", "Cohen",   "Reyes",  "Murphy",  "Ward",   "Schmidt",
};
// Each spelling is an equal share of the 18 entries, so the three spellings of history together
// take about one row in six.
const std::vector<std::string> kGenres = {
    "Fantasy",  "fantasy",  "History", "history",   "HISTORY", "Crime",    "Romance",
    "Science",  "Poetry",   "Travel",  "Biography", "Horror",  "Children", "Cookery",
    "Thriller", "Classics", "Drama",   "Philosophy",
};
// The last literal is split because a hex escape takes every hex digit after it: unsplit, the "d"
// of "dition" would become part of \xA9.
const std::vector<std::string> kNoteWords = {
    "signed",  "first",  "edition", "worn",  "cover",   "gift",    "reprint", "boxed",
    "library", "copy",   "foxing",  "mint",  "annotated", "maps",  "illustrated", "rare",
    "paperback", "hardcover", "donated", "caf\xC3\xA9", "na\xC3\xAFve", "\xC3\xA9" "dition",
};
const std::vector<std::string> kOddPrices = {"n/a", "TBD", "free", "?", "ask", "-"};

// Styles 0 to 5 raise the first letter, 6 to 8 leave the word alone and 9 raises all of it: 60, 30
// and 10 percent. The word comes by value, so the shared list stays lower-case.
std::string capitalised(std::string word, Sequence& random) {
  const uint32_t style = random.below(10);
  if (style < 6) {
    if (word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
  } else if (style == 9) {
    for (char& c : word) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  return word;
}

// Some cells carry blanks that loading trims away.
std::string padded(const std::string& cell, Sequence& random) {
  if (!random.percent(6)) return cell;
  // 0 pads in front, 1 behind, 2 on both sides. A blank price can be padded too, which gives a
  // cell of spaces only.
  const uint32_t side = random.below(3);
  std::string out;
  if (side != 1) out += random.percent(50) ? " " : "  ";
  out += cell;
  if (side != 0) out += random.percent(50) ? " " : "  ";
  return out;
}

// Of 100 rolls, 0 to 2 give a blank cell, 3 and 4 a non-numeric one, and the other 95 a number.
std::string price(Sequence& random) {
  const uint32_t roll = random.below(100);
  if (roll < 3) return "";
  if (roll < 5) return random.pick(kOddPrices);
  const uint32_t cents = 100 + random.below(9900);  // 1.00 .. 99.99
  char text[16];
  // Working in whole cents avoids floating-point rounding; %02u keeps the zero, so 1205 becomes
  // "12.05".
  std::snprintf(text, sizeof text, "%u.%02u", cents / 100, cents % 100);
  return text;
}

std::string isbn(Sequence& random) {
  std::string digits = "978";
  for (int i = 0; i < 10; ++i) digits += static_cast<char>('0' + random.below(10));
  // Groups the 13 digits 3-1-4-4-1: 9781234567890 becomes 978-1-2345-6789-0.
  return digits.substr(0, 3) + "-" + digits.substr(3, 1) + "-" + digits.substr(4, 4) + "-" +
         digits.substr(8, 4) + "-" + digits.substr(12, 1);
}

std::string words(const std::vector<std::string>& list, uint32_t count, Sequence& random,
                  bool capitalise) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    // The word is drawn before its style, since arguments are evaluated before the call runs.
    out += capitalise ? capitalised(random.pick(list), random) : random.pick(list);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <rows> <output path>\n", argv[0]);
    return 2;
  }
  const long rows = std::strtol(argv[1], nullptr, 10);
  if (rows < 0) {
    std::fprintf(stderr, "rows must not be negative\n");
    return 2;
  }
  // Binary mode keeps Windows from turning each LF into CR LF.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  Sequence random(0x7AB1E5EEDull);
  std::string line;
  out << "Id\tTitle\tAuthor\tYear\tPrice\tGenre\tIsbn\tNotes\n";
  // Rows draw from one running sequence and never look at the total, so a shorter table is the
  // beginning of a longer one from the same build.
  for (long id = 1; id <= rows; ++id) {
    line.clear();
    line += std::to_string(id);
    line += '\t';
    line += padded(words(kTitleWords, 2 + random.below(5), random, true), random);
    line += '\t';
    line += padded(random.pick(kFirstNames) + " " + random.pick(kLastNames), random);
    line += '\t';
    line += std::to_string(1800 + random.below(225));
    line += '\t';
    line += padded(price(random), random);
    line += '\t';
    line += padded(random.pick(kGenres), random);
    line += '\t';
    line += isbn(random);
    line += '\t';
    // Zero to five words; with zero the row ends in a TAB, which keeps its eight columns.
    line += words(kNoteWords, random.below(6), random, false);
    line += '\n';
    out << line;
  }
  // Closing flushes the last buffered bytes, so the stream is tested only afterwards; a failed
  // write earlier also leaves it in error, and the exit code is 1.
  out.close();
  return out ? 0 : 1;
}
