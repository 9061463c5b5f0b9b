#pragma once
// The size of the coordinate space that menus, the HUD and all 2D drawing are
// laid out in. 800 x 600 until the program entry sets it (to 640 x 480).
extern float InterfaceWidth;
extern float InterfaceHeight;
