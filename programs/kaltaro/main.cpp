// Kaltaro, the ski title.
#include "game/program_entry.h"
#include "kaltaro/kaltaro_title.h"

int main() { return RunProgram(KaltaroTitle); }
