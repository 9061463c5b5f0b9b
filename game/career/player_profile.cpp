/*
 * Keeps the career record: score tables ranked per mode, course progress, wins and character
 * unlocks. After a run, EnterRun places it in its table and sets last_row; RecordResult then opens
 * courses and marks wins from that row, and UpdateWinCount counts won courses into the new row, so
 * it must follow RecordResult for the count to include this race. Sanitize clamps a loaded record,
 * and each index read from a RACE_SETUP passes through InRange, so bad values land on entry 0
 * instead of outside the arrays.
 */
#include "game/career/player_profile.h"

#include <cmath>
#include <cstring>

#include "game/career/mode_rules.h"

const char* const kDefaultTableNames[kTableRows] = {"ASTRID", "BRANKO", "CELINE", "DAVIN", "ELSA", "FINN"};

namespace {

// The character each mode's first place unlocks.
constexpr int32_t kModeCharacter[kModes] = {2, 3, 4};

// Out-of-range indices fall to 0 rather than to the nearest end.
int32_t InRange(int32_t value, int32_t count) { return value >= 0 && value < count ? value : 0; }

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

uint8_t Flag(uint8_t value) { return value ? 1 : 0; }
int32_t Flag(int32_t value) { return value ? 1 : 0; }

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Terminates a stored name inside its field and replaces what the fonts
// cannot draw.
void SanitizeName(char* name, size_t size) {
  // The terminator goes in first so the scan below stops inside the field even when the file held
  // no zero byte.
  name[size - 1] = '\0';
  for (size_t i = 0; name[i]; ++i) {
    if (!IsNameCharacter(name[i])) name[i] = '_';
  }
}

void CopyName(char* out, size_t size, const char* name) {
  // strncpy cuts a long name at size - 1 and zero-fills the rest of a short one.
  std::strncpy(out, name, size - 1);
  out[size - 1] = '\0';
}

}  // namespace

bool IsNameCharacter(char c) { return c >= 32 && c <= 126 && c != '#'; }

PLAYER_PROFILE::PLAYER_PROFILE() {
  // Zeroes the padding bytes too, so every byte of the record as written to the save is
  // determined.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  for (auto& sport : tables)
    for (auto& mode : sport)
      for (auto& course : mode)
        for (SCORE_ENTRY& row : course) row = SCORE_ENTRY();
  CopyName(name, sizeof name, "New Player");
  new_course = -1;
  new_character = -1;
  last_row = -1;
}

void PLAYER_PROFILE::ResetToDefaults() {
  for (int s = 0; s < kSports; ++s) {
    for (int m = 0; m < kModes; ++m) {
      for (int c = 0; c < kCourses; ++c) {
        for (int r = 0; r < kTableRows; ++r) {
          SCORE_ENTRY& row = tables[s][m][c][r];
          CopyName(row.name, sizeof row.name, kDefaultTableNames[r]);
          SetDefaultRankedValue(m, c, r, row);
        }
      }
    }
    for (int m = 0; m < kModes; ++m) {
      progress[s][m] = 0;
      for (int c = 0; c < kCourses; ++c) won[s][m][c] = 0;
    }
    // Characters 0 and 1 start open; kModeCharacter names the first-place rewards.
    for (int k = 0; k < kCharacters; ++k) unlocked[s][k] = k < 2 ? 1 : 0;
  }
  has_profile = 0;
  wins_improved = 0;
  for (int32_t& best : best_wins) best = 0;
  new_course = -1;
  new_character = -1;
}

SCORE_ENTRY* PLAYER_PROFILE::GetTable(int32_t sport, int32_t mode, int32_t course) {
  return tables[InRange(sport, kSports)][InRange(mode, kModes)][InRange(course, kCourses)];
}

void PLAYER_PROFILE::SetProgress(const RACE_SETUP& setup, int32_t n) {
  progress[InRange(setup.sport, kSports)][InRange(setup.mode, kModes)] = Clamp(n, 0, kCourses);
}

int32_t PLAYER_PROFILE::EnterRun(const RACE_SETUP& setup, float time, int32_t score) {
  SCORE_ENTRY* table = GetTable(setup.sport, setup.mode, setup.course);
  last_row = -1;
  // Finds the first row the run beats strictly and shifts the rows below down one, dropping row 5.
  // By time: rows 60, 65, 70, 75, 80, 85 and a run of 65 does not beat 65, so it takes row 2 and
  // 85 is lost.
  for (int r = 0; r < kTableRows; ++r) {
    if (!RanksAbove(setup.mode, time, score, table[r])) continue;
    for (int k = kTableRows - 1; k > r; --k) table[k] = table[k - 1];
    SCORE_ENTRY entry;
    CopyName(entry.name, sizeof entry.name, name);
    SetRankedValue(setup.mode, time, score, entry);
    table[r] = entry;
    last_row = r;
    break;
  }
  return last_row;
}

void PLAYER_PROFILE::RecordResult(const RACE_SETUP& setup) {
  new_course = -1;
  new_character = -1;
  // Only a top-three row opens courses or counts as a win.
  if (last_row < 0 || last_row > 2) return;
  const int32_t s = InRange(setup.sport, kSports), m = InRange(setup.mode, kModes);
  const int32_t c = InRange(setup.course, kCourses);
  // A podium on course 0 with progress 0 sets progress to 1 and announces course 1; one on course
  // 2 sets it to 3 and announces nothing.
  if (progress[s][m] <= c) {
    SetProgress(setup, c + 1);
    // Finishing the last course announces nothing.
    if (progress[s][m] != kCourses) new_course = progress[s][m];
  }
  if (last_row == 0) {
    won[s][m][c] = 1;
    const int32_t character = kModeCharacter[m];
    if (!unlocked[s][character]) {
      unlocked[s][character] = 1;
      new_character = character;
    }
  }
}

void PLAYER_PROFILE::UpdateWinCount(const RACE_SETUP& setup) {
  wins_improved = 0;
  if (last_row < 0 || last_row >= kTableRows) return;
  const int32_t s = InRange(setup.sport, kSports), m = InRange(setup.mode, kModes);
  int32_t count = 0;
  for (int c = 0; c < kCourses; ++c) count += won[s][m][c] ? 1 : 0;
  // The count lands in the row the run just took; best_wins is kept per mode over both sports.
  GetTable(s, m, setup.course)[last_row].wins = count;
  if (count > best_wins[m]) {
    best_wins[m] = count;
    wins_improved = 1;
  }
}

void PLAYER_PROFILE::Sanitize() {
  SanitizeName(name, sizeof name);
  has_profile = Flag(has_profile);
  new_course = Clamp(new_course, -1, kCourses - 1);
  new_character = Clamp(new_character, -1, kCharacters - 1);
  wins_improved = Flag(wins_improved);
  for (int32_t& best : best_wins) best = Clamp(best, 0, kCourses);
  for (auto& sport : tables) {
    for (auto& mode : sport) {
      for (auto& course : mode) {
        for (SCORE_ENTRY& row : course) {
          SanitizeName(row.name, sizeof row.name);
          row.time = FiniteOrZero(row.time);
          row.wins = Clamp(row.wins, 0, kCourses);
        }
      }
    }
  }
  last_row = Clamp(last_row, -1, kTableRows - 1);
  for (auto& sport : progress)
    for (int32_t& p : sport) p = Clamp(p, 0, kCourses);
  for (auto& sport : won)
    for (auto& mode : sport)
      for (int32_t& w : mode) w = Flag(w);
  for (auto& sport : unlocked)
    for (int32_t& u : sport) u = Flag(u);
}
