// The fatal error's message names the file being read.
#include "corvane/foundation/error.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fatal.h"

namespace {

// With no ERROR_FILE_SCOPE alive, the message passes through unchanged.
TEST(ErrorFileScope, AMessageNamesTheFileBeingRead) {
  EXPECT_FATAL(Error("Bad thing"), "Bad thing") << "no file read";
  {
    ERROR_FILE_SCOPE reading("sounds\\crash.sdp");
    // Inside a scope the message gains " (in <name>)", and a trailing newline is dropped before
    // that suffix is added.
    EXPECT_FATAL(Error("Bad thing\n"), "Bad thing (in sounds\\crash.sdp)");
    // A message that already contains the scoped name gets no suffix, so the name is not repeated.
    EXPECT_FATAL(Error("Unable to read file %s", "sounds\\crash.sdp"), "Unable to read file sounds\\crash.sdp")
        << "a message that names the file already";
    // An empty message stays empty even inside a scope.
    EXPECT_FATAL(Error("%s", ""), "") << "the player's own quit";
    // ErrorAsItStands skips the suffix although a scope is alive.
    EXPECT_FATAL(ErrorAsItStands("handed on from another thread"), "handed on from another thread");
    {
      // The innermost scope's name wins, and the outer name returns once the inner scope ends.
      ERROR_FILE_SCOPE inner("crash.sdp in sounds.ovk");
      EXPECT_FATAL(Error("Bad decompression size"), "Bad decompression size (in crash.sdp in sounds.ovk)");
    }
    EXPECT_FATAL(Error("Bad thing"), "Bad thing (in sounds\\crash.sdp)") << "the inner scope has ended";
  }
  // With every scope ended, ErrorFileInScope reports none.
  EXPECT_EQ(ErrorFileInScope(), nullptr);
  EXPECT_FATAL(Error("Bad thing"), "Bad thing");
}

// The text is cut so that the suffix stays whole. Here the suffix is 137 characters (" (in " plus
// a 131-character name plus ")"), so the text keeps kErrorMessageSize - 1 - 137 of its 400
// characters.
TEST(ErrorFileScope, ALongMessageIsCutSoThatTheNameFits) {
  const std::string name = "levels\\" + std::string(120, 'n') + ".3df";
  ERROR_FILE_SCOPE reading(name.c_str());
  const std::string long_text(400, 'x');
  const std::string message = FatalMessage([&] { Error("%s", long_text.c_str()); });
  const std::string suffix = " (in " + name + ")";
  // ASSERT, because the substr arithmetic below relies on this exact size.
  ASSERT_EQ(message.size(), size_t(kErrorMessageSize - 1));
  EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
  EXPECT_EQ(message.substr(0, message.size() - suffix.size()), long_text.substr(0, message.size() - suffix.size()));
}

}  // namespace
