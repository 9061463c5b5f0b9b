#pragma once
// Runs a statement that must end in the engine's fatal error, and gives the
// message it threw ("<returned>" when it returned normally, "<other>" for another throw).
#include <string>

template <class Statement>
std::string FatalMessage(Statement statement) {
  try {
    statement();
  } catch (const char* message) {
    return message;
  } catch (...) {
    return "<other>";
  }
  return "<returned>";
}

#define EXPECT_FATAL(statement, message) EXPECT_EQ(FatalMessage([&] { statement; }), std::string(message))
