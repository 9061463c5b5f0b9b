#pragma once
// The top of each program: start-up in a fixed order, the endless frame loop
// and the ordered shut-down when a text is thrown (a fatal error, the main
// menu's quit item or the window's quit request).
#include <functional>

struct TITLE_RECORD;
class Game;

// Called at the start of every frame with the game (tests drive input here).
using FRAME_HOOK = std::function<void(Game& game, int frame)>;

// Selects the title, starts everything, runs the game until a text is
// thrown, shuts down. Returns 0 when the program was quit (an empty text or
// the window's quit request), else 1; the text is kept for LastExitText().
int RunProgram(const TITLE_RECORD& title, const FRAME_HOOK& hook = nullptr);
const char* LastExitText();

// Never returns: ends through Error once Return or Escape is pressed.
void FileErrorScreen();
