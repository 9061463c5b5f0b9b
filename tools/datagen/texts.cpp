/*
 * Builds a title's string table as a vector indexed by string id. Every slot starts empty, the
 * texts both titles share are written first, and then the chosen title's own texts and credit
 * names follow. ParseTitle turns a command-line name into the TITLE that StringTableTexts takes.
 * An id missing from every table stays an empty string, and a later table overwrites an earlier
 * one's entry for the same id.
 */
#include "tools/datagen/texts.h"

#include <utility>

// Leaves *title untouched when the name matches neither title. Matching is exact and
// case-sensitive, so "Kaltaro" returns false.
bool ParseTitle(const std::string& name, TITLE* title) {
  if (name == "kaltaro") {
    *title = TITLE::kKaltaro;
  } else if (name == "pellorin") {
    *title = TITLE::kPellorin;
  } else {
    return false;
  }
  return true;
}

namespace {

using ENTRY = std::pair<int, const char*>;

// Texts both titles share. The options menu sets its volume bars after the
// item's width measured in the 60-pixel font, so the two volume items are
// single words: the bar of eleven segments still ends inside the screen.
const ENTRY kCommonTexts[] = {
    {1, "Back"},
    {3, "Delete"},
    {4, "Select"},
    {5, "Next"},
    {6, "Change"},
    {7, "Options"},
    {8, "Yes"},
    {9, "No"},
    {10, "Left/Right to choose"},
    {11, "Time"},
    {13, "Tokens"},
    {14, "Points"},
    {16, "Faults"},
    {34, "Main Menu"},
    {35, "Continue"},
    {36, "New Game"},
    {37, "High Scores"},
    {38, "Options"},
    {39, "Quit"},
    {40, "Carry on with your career where you left it."},
    {41, "Start a new career under a new name."},
    {42, "See the best runs on every course."},
    {43, "Set the music, the effects and the controls."},
    {44, "Leave the game."},
    {45, "Start a new career?"},
    {46, "High Scores"},
    {47, "Slalom"},
    {48, "Token Dash"},
    {49, "Race"},
    {50, "The fastest runs through the gates."},
    {51, "The highest token dash scores."},
    {52, "The fastest runs from top to bottom."},
    {53, "Slalom rank: %s"},
    {54, "Token Dash rank: %s"},
    {55, "Race rank: %s"},
    {56, "Every course won. Well done, champion!"},
    {57, "%s to change course"},
    {58, "Left"},
    {59, "Right"},
    {60, "Left or Right"},
    {72, "Choose a Mode"},
    {73, "Slalom"},
    {74, "Token Dash"},
    {75, "Race"},
    {76, "Pass between the flags. Every missed gate costs time."},
    {77, "Grab tokens and power-ups for points on the way down."},
    {78, "A straight race against the clock."},
    {79, "Choose a Course"},
    {86, "Paused"},
    {87, "Resume"},
    {88, "Options"},
    {89, "Quit Race"},
    {90, "Back to the race."},
    {91, "Set the music, the effects and the controls."},
    {92, "Leave this race for the menus."},
    {93, "Quit this race?"},
    {94, "Options"},
    {95, "Music"},
    {96, "Effects"},
    {97, "Redefine Controls"},
    {98, "Save"},
    {99, "Credits"},
    {100, "Left and Right set the music volume."},
    {101, "Left and Right set the effects volume."},
    {102, "Choose your own keys and buttons."},
    {103, "Save your career and settings now."},
    {104, "The people who made the game."},
    {108, "First Place!"},
    {109, "Second Place!"},
    {110, "Third Place!"},
    {111, "New Character!"},
    {112, "New Course!"},
    {113, "%s is now open"},
    {114, "%s joins the team"},
    {115, "Congratulations"},
    {117, "New Rank!"},
    {118, "Your rank is now %s"},
    {119, "Rookie"},
    {120, "Racer"},
    {121, "Expert"},
    {122, "Champion"},
    {151, "A game file could not be read. Check that the game is installed completely, then press Return to leave."},
    {166, "The save could not be read. Start anew?"},
    {167, "Could not save your career. Try again?"},
};

// The first title's texts for the ids the shared table leaves out: the character picker (61 to 71,
// a heading, five names and one line for each), the three courses with their lines (80 to 85) and
// the win screen's tail (116).
const ENTRY kKaltaroTexts[] = {
    {61, "Choose Your Skier"},
    {62, "Anja"},
    {63, "Bruno"},
    {64, "Carla"},
    {65, "Dario"},
    {66, "Elin"},
    {67, "Anja: light and quick through the turns."},
    {68, "Bruno: strong and steady at top speed."},
    {69, "Carla: a sure edge on hard ice."},
    {70, "Dario: big air off every ramp."},
    {71, "Elin: the all-round mountain champion."},
    {80, "Pine Valley"},
    {81, "Glacier Run"},
    {82, "Summit Peak"},
    {83, "A gentle run through the pine woods."},
    {84, "Fast and icy across the glacier."},
    {85, "Steep and wild from the very top."},
    {116, "rules the slopes of Kaltaro!"},
};

// The credits' names: what the game is really made with. Sections:
// executive producer, original game design, production and design,
// programming (3), art (5 here, 3 in the second title), sound and music, QA (2).
const ENTRY kKaltaroCredits[] = {
    {152, "The Kaltaro Team"},
    {153, "The Kaltaro Team"},
    {154, "The Kaltaro Team"},
    {155, "The Corvane Engine Team"},
    {156, "SDL2 and Mesa OpenGL"},
    {157, "ODE and zlib"},
    {158, "The Kaltaro Team"},
    {159, "cairo"},
    {160, "FreeType"},
    {161, "libpng"},
    {162, "The DejaVu Fonts"},
    {163, "FluidSynth with TimGM6mb"},
    {164, "The Kaltaro Team"},
    {165, "GoogleTest"},
};

// Uses the same ids as kKaltaroTexts, so both titles fill exactly the same slots.
const ENTRY kPellorinTexts[] = {
    {61, "Choose Your Rider"},
    {62, "Finn"},
    {63, "Greta"},
    {64, "Hugo"},
    {65, "Ines"},
    {66, "Jonas"},
    {67, "Finn: loose and playful on the board."},
    {68, "Greta: carves the cleanest lines."},
    {69, "Hugo: heavy and fast on the straights."},
    {70, "Ines: lands every jump."},
    {71, "Jonas: master of the whole mountain."},
    {80, "Powder Park"},
    {81, "Ice Canyon"},
    {82, "Thunder Ridge"},
    {83, "Soft snow and wide open turns."},
    {84, "A narrow run between walls of ice."},
    {85, "The steepest ride on the mountain."},
    {116, "rules the slopes of Pellorin!"},
};

// Both credit lists start at kFirstCreditName (152). This list has two entries fewer than
// kKaltaroCredits, so ids 164 and 165 stay empty for this title.
const ENTRY kPellorinCredits[] = {
    {152, "The Pellorin Team"},
    {153, "The Pellorin Team"},
    {154, "The Pellorin Team"},
    {155, "The Corvane Engine Team"},
    {156, "SDL2 and Mesa OpenGL"},
    {157, "ODE and zlib"},
    {158, "The Pellorin Team"},
    {159, "cairo, FreeType and libpng"},
    {160, "The DejaVu Fonts"},
    {161, "FluidSynth with TimGM6mb"},
    {162, "The Pellorin Team"},
    {163, "GoogleTest"},
};

// Copies each pair into the slot its id names. at() throws std::out_of_range for an id of
// kStringCount (168) or more rather than writing past the vector, so a new id needs kStringCount
// raised first.
template <size_t N>
void Fill(std::vector<std::string>& texts, const ENTRY (&entries)[N]) {
  for (const ENTRY& entry : entries) texts.at(entry.first) = entry.second;
}

}  // namespace

// The shared texts go in before the title's own, so a title entry that reused a shared id would
// win.
std::vector<std::string> StringTableTexts(TITLE title) {
  std::vector<std::string> texts(kStringCount);
  Fill(texts, kCommonTexts);
  // Any title other than kKaltaro takes the second title's tables.
  if (title == TITLE::kKaltaro) {
    Fill(texts, kKaltaroTexts);
    Fill(texts, kKaltaroCredits);
  } else {
    Fill(texts, kPellorinTexts);
    Fill(texts, kPellorinCredits);
  }
  return texts;
}
