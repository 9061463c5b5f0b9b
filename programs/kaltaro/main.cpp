// Kaltaro, the ski title.
#include "game/program_entry.h"
#include "game/title.h"

int main() { return RunProgram(KaltaroTitle); }
