// Pellorin, the snowboard title.
#include "game/program_entry.h"
#include "pellorin/pellorin_title.h"

int main() { return RunProgram(PellorinTitle); }
