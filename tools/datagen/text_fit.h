#pragma once
// The check that every menu and HUD text of a title fits the place the game
// draws it in: each text measured in its generated font, at the scale the
// title draws it with, against the width (or, for wrapped texts, the lines)
// of its box. A failure stops the build with the text and its overflow.
#include <map>
#include <string>
#include <vector>

#include "tools/datagen/sprite_bank_data.h"
#include "tools/datagen/title.h"

// The width of a one-line text in a proportional font, as the engine's font
// measures it: each glyph steps by its kerning with the next one (its own
// width at the end of the text or next to the space), the space by the
// width of "-".
float MeasureText(const SPRITE_BANK_DATA& font, const std::string& text);

// How many lines a text takes when it is wrapped at spaces into lines of at
// most `width` (a word wider than that takes a line of its own).
int WrappedLines(const SPRITE_BANK_DATA& font, const std::string& text, float scale, float width);

// One problem per text that does not fit, naming its string id or text, its
// box and by how much it is too wide or too long; empty when all fit.
// `fonts` holds the generated fonts by path ("fonts/font30.spr").
std::vector<std::string> TextFitProblems(TITLE title, const std::vector<std::string>& texts,
                                         const std::map<std::string, SPRITE_BANK_DATA>& fonts);
