/*
 * Checks the fighter table kv_moves as data: each move input has to follow the notation and fit
 * the move player, and names and biographies have to be present and unique. A small parser,
 * check_input, walks an input once and reports its verdict as text, the symbols seen and the
 * length in pad words. One test runs it over the whole roster, and another feeds it good and bad
 * inputs to show that it can also refuse.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "data/kv_moves.h"

namespace {

// 0 is no direction, so "0 6+F" is refused, and so is a hold of zero seconds such as "4h0".
bool is_direction(char c) { return c >= '1' && c <= '9'; }

// Checks one move input against the notation; records every symbol it uses
// and counts the pad words the move player would store for it (two neutral
// words at the end included). Returns an empty string when the input is sound.
std::string check_input(const char* in, std::set<std::string>& used, int& words) {
  // The count is assigned anew on each call, while the symbols in used pile up over all calls that
  // share the set.
  words = 2;
  if (!in || !*in) return "empty input";
  bool pressed_something = false;
  for (const char* p = in; *p; ++p) {
    char c = *p;
    if (is_direction(c)) {
      used.insert(std::string(1, c));
      pressed_something = true;
      if (p[1] == 'h') {
        // If the input ends after the h, p[2] is the terminator, which is no digit, so "4h" is
        // refused without reading further.
        if (!is_direction(p[2])) return "'h' without a digit of seconds";
        used.insert("h");
        // A hold costs 50 words for each second plus 4, so "4h1" adds 54.
        words += 50 * (p[2] - '0') + 4;
        // Steps over the h and its digit; otherwise the 1 of "4h1" would count as a further
        // direction.
        p += 2;
      } else {
        words += 3;
      }
    } else if (c == 'F') {
      used.insert("F");
      pressed_something = true;
      words += 5;
    } else if (c == 'J') {
      used.insert("J");
      pressed_something = true;
      words += 18;
    } else if (c == '+') {
      used.insert("+");
      // The test for the first character comes first, because p[-1] would otherwise read in front
      // of the string.
      if (p == in || p[1] == 0 || p[1] == ' ' || p[-1] == ' ') return "'+' does not join two inputs";
    } else if (c == ' ') {
      used.insert(" ");
      if (p[1] == ' ' || p == in || p[1] == 0) return "stray blank";
    } else if (c == 'h') {
      return "'h' not after a direction";
    } else {
      return std::string("symbol outside the notation: '") + c + "'";
    }
  }
  if (!pressed_something) return "input presses nothing";
  return "";
}

}  // namespace

TEST(Roster, MoveInputsUseTheNotationAndFitTheMovePlayer) {
  std::set<std::string> used;
  for (const KvFighter& f : kv_moves) {
    for (const KvMove& m : f.moves) {
      int words = 0;
      std::string err = check_input(m.input, used, words);
      EXPECT_EQ(err, "") << f.short_name << " / " << m.name << ": \"" << m.input << "\"";
      // The move player keeps 256 pad words; anything longer would be cut.
      EXPECT_LE(words, 256) << f.short_name << " / " << m.name;
    }
  }
  const char* all[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "h", "F", "J", "+", " "};
  for (const char* s : all) EXPECT_EQ(used.count(s), 1u) << "symbol never used: '" << s << "'";
  // The loop proves that each listed symbol occurs; the equal size then rules out any other.
  EXPECT_EQ(used.size(), std::size(all));
}

TEST(Roster, CheckerRefusesInputsOutsideTheNotation) {
  struct Case {
    const char* input;
    bool ok;
  } cases[] = {
      {"2 3 6+F", true}, {"4h1 6+F", true}, {"J", true},       {"2 3 6+P", false}, {"4h 6+F", false},
      {"h1 6", false},   {"0 6+F", false},  {"2  6+F", false}, {"+F", false},      {"", false},
  };
  for (const Case& c : cases) {
    std::set<std::string> used;
    int words = 0;
    EXPECT_EQ(check_input(c.input, used, words).empty(), c.ok) << "\"" << c.input << "\"";
  }
  std::set<std::string> used;
  int words = 0;
  check_input("2 3 6+F", used, words);
  EXPECT_EQ(words, 16);  // 3 + 3 + 3 + 5 + 2
  check_input("4h1 6+F", used, words);
  // The held 4 costs 54, the 6 costs 3 and F costs 5, plus the two neutral words: 64. Blanks and
  // '+' cost nothing.
  EXPECT_EQ(words, 54 + 3 + 5 + 2);
}

TEST(Roster, EveryFighterIsComplete) {
  std::set<std::string> short_names, full_names, bios;
  for (const KvFighter& f : kv_moves) {
    // A null pointer has to stop the test here, since the sets below build strings from these
    // fields.
    ASSERT_NE(f.short_name, nullptr);
    ASSERT_NE(f.full_name, nullptr);
    ASSERT_NE(f.bio, nullptr);
    EXPECT_TRUE(short_names.insert(f.short_name).second) << f.short_name;
    EXPECT_TRUE(full_names.insert(f.full_name).second) << f.full_name;
    EXPECT_TRUE(bios.insert(f.bio).second) << f.bio;
    // The cast matters because isupper is undefined for a negative char. Digits and blanks fail
    // the check too.
    for (const char* p = f.short_name; *p; ++p)
      EXPECT_TRUE(std::isupper((unsigned char)*p)) << "short name not in capitals: " << f.short_name;
    EXPECT_EQ(std::strchr(f.bio, '\n'), nullptr) << "biography on more than one line: " << f.short_name;
    // A fresh set for each fighter: two fighters may share a move name, but one may not repeat it.
    std::set<std::string> move_names;
    for (const KvMove& m : f.moves) {
      ASSERT_NE(m.name, nullptr) << f.short_name;
      ASSERT_NE(m.input, nullptr) << f.short_name;
      EXPECT_GT(std::strlen(m.name), 0u);
      EXPECT_TRUE(move_names.insert(m.name).second) << f.short_name << " repeats " << m.name;
      if (m.note) {
        // Compares contents, not pointers, so a note passes if its text equals one of the two
        // shared Italian notes.
        EXPECT_TRUE(std::strcmp(m.note, kv_note_jump.it) == 0 || std::strcmp(m.note, kv_note_steer.it) == 0) << m.note;
      }
    }
  }
}
