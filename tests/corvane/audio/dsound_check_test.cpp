/*
 * Checks that DSoundCheck returns on zero and raises a fatal error for every other code. Known
 * codes get their own message, and unknown ones such as 1 get a generic one.
 */
#include <gtest/gtest.h>

#include "corvane/audio/dsound_check.h"
#include "tests/support/fatal.h"

TEST(DSoundCheck, ZeroReturnsAndEveryOtherCodeIsFatal) {
  struct Case {
    uint32_t code;
    const char* message;
  };
  const Case cases[] = {
      {0x8878000A, "DSound Error: The call failed because resources (such as a priority level) were already being "
                   "used by another caller"},
      {0x88780078, "DSound Error: No sound driver is available for use"},
      {0x0878000A, "DSound Error: The call succeeded, but we had to substitute the 3D algorithm"},
      {1, "DSound Error: Undetermined error encountered"},
      {0x88781234, "DSound Error: Undetermined error encountered"},
  };
  // FatalMessage yields <returned> when the call ends without a fatal error.
  EXPECT_EQ(FatalMessage([] { DSoundCheck(0); }), "<returned>");
  for (const Case& c : cases) {
    EXPECT_EQ(FatalMessage([&] { DSoundCheck(static_cast<HRESULT>(c.code)); }), c.message) << std::hex << c.code;
  }
}
