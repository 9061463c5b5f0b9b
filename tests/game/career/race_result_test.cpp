// A race time as the HUD and the result screens show it.
#include "game/career/race_result.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RACE_TIME_TEXT, MinutesSecondsAndHundredthsOfTheShownTime) {
  struct CASE {
    float seconds;
    const char* text;
  } cases[] = {
      {77.5f, "01:17:50"},
      {0.0f, "00:00:00"},
      {59.999f, "00:59:99"},
      {125.678f, "02:05:67"},
      {3600.0f, "60:00:00"},
      // The last times before a whole minute are still in the minute before.
      {std::nextafter(60.0f, 0.0f), "00:59:99"},
      {std::nextafter(120.0f, 0.0f), "01:59:99"},
      // No time, and times beyond what the screens show (a damaged save).
      {-5.0f, "00:00:00"},
      {std::nanf(""), "00:00:00"},
      {1.0e30f, "16666:40:00"},
      {INFINITY, "16666:40:00"},
  };
  for (const CASE& c : cases) {
    char text[32];
    FormatRaceTime(c.seconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

TEST(RACE_TIME_TEXT, ANarrowBufferTakesTheTextCutAndNoBufferNothing) {
  char text[6] = "xxxxx";
  FormatRaceTime(77.5f, text, sizeof text);
  EXPECT_STREQ(text, "01:17");
  char untouched[4] = "abc";
  FormatRaceTime(77.5f, untouched, 0);
  EXPECT_STREQ(untouched, "abc");
  FormatRaceTime(77.5f, untouched, -1);
  EXPECT_STREQ(untouched, "abc");
}

}  // namespace
