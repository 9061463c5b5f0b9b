#pragma once
// The two titles whose data sets the generator writes.
#include <string>

enum class TITLE { kKaltaro, kPellorin };

// "kaltaro" or "pellorin" to a title; false for anything else.
bool ParseTitle(const std::string& name, TITLE* title);
