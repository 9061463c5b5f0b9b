// The message box's text is wrapped so that every line shows whole.
#include "platform/win32/message_box.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits the wrapped text at its line breaks so each line can be checked alone; an empty text
// gives no lines, so the checks below see none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text without its spaces and line breaks: what wrapping must keep.
std::string Letters(const std::string& text) {
  std::string letters;
  for (char c : text) {
    if (c != ' ' && c != '\n') letters += c;
  }
  return letters;
}

TEST(MessageBoxText, LinesAreWrappedAtSpacesAndLongPathsAfterTheirFolders) {
  const struct {
    const char* text;
    size_t columns;
    const char* wrapped;
  } cases[] = {
      {"Short enough", 20, "Short enough"},
      {"", 20, ""},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"exactly nine", 12, "exactly nine"},
      {"a  b", 20, "a  b"},
      {"first line\nsecond", 20, "first line\nsecond"},
      {"in levels\\level1sp.3df", 12, "in\nlevels\\\nlevel1sp.3df"},
      {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
      {"DSound Error: The specified WAVE format is not supported (in Audio\\Char\\idle.sdp)", 60,
       "DSound Error: The specified WAVE format is not supported (in\nAudio\\Char\\idle.sdp)"},
  };
  // Breaks come at spaces and after backslashes, and a run with neither is cut at the width:
  // "abcdefghijkl" at 5 columns becomes "abcde", "fghij" and "kl". Text that already fits, doubled
  // spaces and existing line breaks come back unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::WrapMessageBoxText(c.text, c.columns), c.wrapped) << c.text;
  }
}

TEST(MessageBoxText, EveryLineFitsAndNothingIsLost) {
  // Twelve folders and then a file name of 52 characters with no space, so at narrow widths the
  // wrapping has to break at backslashes and also cut inside a word.
  std::string text = "FILE_SYSTEM::Load - Unable to read file ";
  for (int i = 0; i < 12; ++i) text += "folder" + std::to_string(i) + "\\";
  text += "a_long_file_name_without_any_spaces_in_it_at_all.sdp (in some archive.ovk)";
  // 10 and 33 columns are both narrower than the 52-character file name, so both force a cut
  // inside it.
  for (size_t columns : {size_t(10), size_t(33), platform::kMessageBoxColumns}) {
    const std::string wrapped = platform::WrapMessageBoxText(text.c_str(), columns);
    for (const std::string& line : Lines(wrapped)) {
      EXPECT_LE(line.size(), columns) << line;
      EXPECT_FALSE(line.empty());
    }
    // Spaces and breaks are removed before comparing, so the wrapping may turn a space into a
    // break, but any other lost, added or reordered character fails.
    EXPECT_EQ(Letters(wrapped), Letters(text)) << columns;
  }
}

}  // namespace
