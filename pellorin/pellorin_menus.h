#pragma once
// The snowboard title's own forms of the menu screens.
class LIST_MENU;

// Vertical lists: 70 apart, the selection white and the others grey.
void PellorinDrawListMenu(LIST_MENU& menu);
