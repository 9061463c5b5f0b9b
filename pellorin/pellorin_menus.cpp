/*
 * Draws a list menu: a faded title, the enabled items in evenly spaced rows placed from their
 * count, and the selected item's help text.
 */
#include "pellorin/pellorin_menus.h"

#include "game/menus/list_menu.h"
#include "game/menus/menu_text.h"

void PellorinDrawListMenu(LIST_MENU& menu) {
  const float fade = menu.GetFade();
  DrawMenuTitle(MenuString(menu.TitleId()), FadeColour(fade, 0xFFFFFF));
  const int32_t rows = menu.CountEnabled();
  float y = ListFirstRowTop(rows, 70.0f);
  const float spacing = ListRowSpacing(rows, y, 70.0f);
  for (int32_t i = 0; i < menu.Count(); ++i) {
    if (!menu.Enabled(i)) continue;
    // The selected item is white, the others grey, both faded.
    const uint32_t colour = FadeColour(fade, i == menu.selected ? 0xFFFFFF : 0x808080);
    // Item ids count disabled slots too, so each text stays with its slot.
    menu.DrawItem(i, menu.FirstItemId() + i, VECTOR2(30, y), colour);
    y += spacing;
  }
  DrawMenuHelpBar(menu.GetController(), MenuString(menu.FirstHelpId() + menu.selected), menu.HelpFlags(),
                  FadeColour(fade, 0xFFFFFF));
}
