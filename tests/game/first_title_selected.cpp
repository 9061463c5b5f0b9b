// The game layer's tests run in the first title unless a test selects
// another: the programs select their title at start-up, these tests at load.
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"

namespace {

[[maybe_unused]] const bool g_first_title_selected = (SelectTitle(KaltaroTitle), true);

}  // namespace
