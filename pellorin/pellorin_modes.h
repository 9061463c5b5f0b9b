#pragma once
// The snowboard title's own set-up of the slalom and token-dash levels: gates
// that keep their scene orientation and loop a short animation, and its own
// token and power-up models.
class GameLogicSlalom;
class GameLogicTokenDash;
class SCENE;

// Gates from "SLALOML%02d" (kind 0, blue) and "SLALOMR%02d" (kind 1, red),
// each placed as its scene node, scaled, playing its loop from the start.
void PellorinPlaceSlalomGates(GameLogicSlalom& logic, SCENE* scene);
// Five tokens per line bound to "CYLINDER01", lit like the level.
void PellorinCreateTokens(GameLogicTokenDash& logic);
// Power-ups bound to "BOX01" (grip, boost) and "LINE01" (points-up, magnet).
void PellorinCreatePowerups(GameLogicTokenDash& logic);
