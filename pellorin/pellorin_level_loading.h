#pragma once
// The snowboard title's level loader: every step of the shared loader, but
// the snow machines come from the scene alone (no ".sno" cache is read or
// written, and no mesh is searched).
class CONTROLLER_MAP;
class GameLogic;
class LOADING_THREAD;
struct RACE_SETUP;

void PellorinLoadLevel(GameLogic& logic, LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                       CONTROLLER_MAP* input_map);

// The numbered scene objects of index i: a snow plough, a snow machine placed
// from its node (below its origin and ahead, turned as the node), the flares.
void PellorinPlaceNumberedVehicles(GameLogic& logic, int i);
