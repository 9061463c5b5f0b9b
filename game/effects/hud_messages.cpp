/*
 * Keeps the on-screen messages in one singly linked list: each item owns a copy of its text and
 * passes in turn through a delay, a hold, a move that slides and scales it, and a final still
 * time. Update advances the list and may fire an item's callback, which adds a stored value to an
 * int or float once its own delay runs out. Draw prints each item past its delay through HudPrint,
 * which also feeds any capture hook. A new item cuts short the waiting items of its owner.
 */
#include "game/effects/hud_messages.h"

#include <cstring>
#include <string>

#include "corvane/foundation/locale.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/vector.h"
#include "corvane/render/font.h"
#include "game/user_interface.h"

namespace {

// Messages are centred on their point both ways.
constexpr uint8_t kFlags = FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE | 1;

HUD_MESSAGES::ITEM* list_head = nullptr;
HUD_PRINT_CAPTURE print_capture = nullptr;
HUD_MESSAGE_HANDLE last_handle = kNoHudMessage;

char* CopyText(const char* text) {
  const size_t length = std::strlen(text ? text : "");
  char* copy = new char[length + 1];
  std::memcpy(copy, text ? text : "", length + 1);
  return copy;
}

// Handles count up and, on wrap, skip kNoHudMessage so no item gets the "none" value.
HUD_MESSAGE_HANDLE NextHandle() {
  if (++last_handle == kNoHudMessage) ++last_handle;
  return last_handle;
}

void Destroy(HUD_MESSAGES::ITEM* item) {
  delete[] item->text;
  Free(item, __FILE__, "HUD_MESSAGES", __LINE__);
}

void ApplyCallback(HUD_MESSAGES::ITEM& item) {
  item.callback_pending = 0;
  if (item.float_target) *item.float_target += item.float_value;
  if (item.int_target) *item.int_target += item.int_value;
}

// Advances exactly one phase; false when every phase is over.
bool Advance(HUD_MESSAGES::ITEM& item, float dt) {
  // Leftover time never carries into the next phase: a delay of 0.05 s with dt 0.1 s ends at -0.05
  // and the hold starts next update. Each branch reads the remaining times, so a hold set above 0
  // later pauses the item again even mid-move.
  if (item.delay > 0.0f) {
    item.delay -= dt;
  } else if (item.hold > 0.0f) {
    item.hold -= dt;
  } else if (item.move_time > 0.0f) {
    item.move_time -= dt;
    item.x += item.velocity_x * dt;
    item.y += item.velocity_y * dt;
    item.scale += item.scale_velocity * dt;
  } else if (item.final_time > 0.0f) {
    item.final_time -= dt;
  } else {
    return false;
  }
  return true;
}

}  // namespace

HUD_MESSAGE_HANDLE HUD_MESSAGES::AddMoving(const HUD_MOVE& move) {
  // Earlier items of the same owner skip their delay and hold and go straight to their move or
  // final phase.
  CutShort(move.owner);
  auto* item = static_cast<ITEM*>(Malloc(sizeof(ITEM), __FILE__, "HUD_MESSAGES", __LINE__));
  // Zeroing leaves both callback targets null and no callback pending.
  std::memset(item, 0, sizeof *item);
  item->owner = move.owner;
  item->text = CopyText(move.text);
  item->delay = move.delay;
  item->hold = move.hold;
  item->move_time = move.move_time;
  item->final_time = move.final_time;
  item->x = static_cast<float>(move.start_x);
  item->y = static_cast<float>(move.start_y);
  // A move time of 0 gives velocities that are never used: the phase is skipped.
  const float inverse = 1.0f / move.move_time;
  item->velocity_x = static_cast<float>(move.end_x - move.start_x) * inverse;
  item->velocity_y = static_cast<float>(move.end_y - move.start_y) * inverse;
  item->scale = move.start_scale;
  item->scale_velocity = (move.end_scale - move.start_scale) * inverse;
  item->colour = move.colour;
  item->font = move.font ? move.font : &SystemFont;
  item->handle = NextHandle();
  // Newest first, so Find and Draw reach recent items before older ones.
  item->next = list_head;
  list_head = item;
  return item->handle;
}

HUD_MESSAGE_HANDLE HUD_MESSAGES::Add(const char* text, float time, uint32_t owner, FONT* font, uint32_t colour,
                                     float x, float y) {
  const HUD_MESSAGE_HANDLE handle =
      AddMoving(HUD_MOVE().Text(text).At(static_cast<int32_t>(x), static_cast<int32_t>(y)).Scales(2.0f, 2.0f)
                    .FinalTime(time).Owner(owner).Font(font).Colour(colour));
  // The still item keeps its exact position.
  ITEM* item = Find(handle);
  // AddMoving takes the point as int32_t, cutting its fraction.
  item->x = x;
  item->y = y;
  return handle;
}

HUD_MESSAGES::ITEM* HUD_MESSAGES::Find(HUD_MESSAGE_HANDLE handle) {
  if (handle == kNoHudMessage) return nullptr;
  for (ITEM* item = list_head; item; item = item->next) {
    if (item->handle == handle) return item;
  }
  return nullptr;
}

HUD_MESSAGES::ITEM* HUD_MESSAGES::First() { return list_head; }

void HUD_MESSAGES::SetIntCallback(HUD_MESSAGE_HANDLE handle, int32_t* target, int32_t value, float delay) {
  ITEM* item = Find(handle);
  // One callback per item: a later call replaces the delay, while a target set earlier of the
  // other kind stays, so both may fire together.
  if (!item || !target) return;
  item->callback_pending = 1;
  item->callback_delay = delay;
  item->int_target = target;
  item->int_value = value;
}

void HUD_MESSAGES::SetFloatCallback(HUD_MESSAGE_HANDLE handle, float* target, float value, float delay) {
  ITEM* item = Find(handle);
  if (!item || !target) return;
  item->callback_pending = 1;
  item->callback_delay = delay;
  item->float_target = target;
  item->float_value = value;
}

void HUD_MESSAGES::SetText(HUD_MESSAGE_HANDLE handle, const char* text) {
  ITEM* item = Find(handle);
  if (!item) return;
  delete[] item->text;
  item->text = CopyText(text);
}

void HUD_MESSAGES::SetHold(HUD_MESSAGE_HANDLE handle, float hold) {
  if (ITEM* item = Find(handle)) item->hold = hold;
}

void HUD_MESSAGES::CutShort(uint32_t owner) {
  for (ITEM* item = list_head; item; item = item->next) {
    if (item->owner != owner) continue;
    // The callback delay drops by the skipped time so it fires at the same point of the remaining
    // phases: delay 1, hold 2 and callback at 4 gives a callback at 1.
    if (item->callback_pending) item->callback_delay -= item->delay + item->hold;
    item->delay = 0.0f;
    item->hold = 0.0f;
  }
}

void HUD_MESSAGES::Update(float dt) {
  ITEM** link = &list_head;
  while (ITEM* item = *link) {
    // The callback is checked before Advance, so an item whose phases end first is removed with
    // its callback never applied.
    if (item->callback_pending) {
      item->callback_delay -= dt;
      if (item->callback_delay <= 0.0f) ApplyCallback(*item);
    }
    if (Advance(*item, dt)) {
      link = &item->next;
    } else {
      *link = item->next;
      Destroy(item);
    }
  }
}

void HUD_MESSAGES::Draw() {
  for (ITEM* item = list_head; item; item = item->next) {
    if (!item->font || !item->text || item->delay > 0.0f) continue;
    HudPrint(HUD_PRINT{item->font, item->x, item->y, item->text, UI_LAYER_HUD, kFlags, item->colour, item->scale,
                       item->scale});
  }
}

void HUD_MESSAGES::Clear() {
  // Every pending callback fires now; with dt 0 only items already past all their phases are
  // removed.
  for (ITEM* item = list_head; item; item = item->next) item->callback_delay = -1.0f;
  Update(0.0f);
}

void HUD_MESSAGES::FreeAll() {
  while (ITEM* item = list_head) {
    list_head = item->next;
    Destroy(item);
  }
}

void HudPrint(const HUD_PRINT& print) {
  // The capture hook sees every print, even one with no font that draws nothing.
  if (print_capture) print_capture(print);
  if (!print.font) return;
  print.font->PrintText(VECTOR2(print.x, print.y), print.text, print.layer, print.flags, &print.colour,
                        VECTOR2(print.scale_x, print.scale_y), 0.0f);
}

void HudPrintStringId(FONT* font, float x, float y, int32_t id, int32_t layer, uint8_t flags, uint32_t colour,
                      float scale_x, float scale_y) {
  HudPrint(HUD_PRINT{font, x, y, Locale().GetString(id), layer, flags, colour, scale_x, scale_y});
}

void SetHudPrintCapture(HUD_PRINT_CAPTURE capture) { print_capture = capture; }
