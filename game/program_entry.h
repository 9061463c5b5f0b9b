#pragma once
// The top of each program: start-up in a fixed order, the endless frame loop
// and the ordered shut-down when a text is thrown (a fatal error, the main
// menu's quit item or the window's quit request).
#include <functional>
#include <string>

struct GAME_TITLE;
struct TITLE_RECORD;
class Game;

// Called at the start of every frame with the game (tests drive input here).
using FRAME_HOOK = std::function<void(Game& game, int frame)>;

// Selects the title, starts everything, runs the game until a text is
// thrown, shuts down. Returns 0 when the program was quit (an empty text or
// the window's quit request). Any other text is a fatal error: it is written
// to standard error and shown in a message box (ReportFatalError), and the
// result is 1. The text is kept for LastExitText().
int RunProgram(const GAME_TITLE& title, const FRAME_HOOK& hook = nullptr);
const char* LastExitText();

// Writes "<program>: <message>" to standard error and, when asked, shows the
// message in a message box captioned with the full title (nothing is shown
// where no display is, or on SDL's offscreen driver).
void ReportFatalError(const TITLE_RECORD& title, const std::string& text, bool show);

// Never returns: shows the text that a game file could not be read with the
// failing file's name, and ends through Error, with the file's name, once
// Return or Escape is pressed.
void FileErrorScreen();
