// What each title's menus draw, read from the recording fake device's call
// log while the program runs in-process on the generated data: the menu
// title's line, a list's rows (spacing, letter size, colours), the help
// bar's text, the options menu's volume bars, the score table's columns and
// the medal screen's page texts. The expected places are each title's own,
// as a player sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/foundation/rect2d.h"
#include "corvane/render/video_card.h"
#include "game/career/game_save.h"
#include "game/career/player_profile.h"
#include "game/game.h"
#include "game/menus/main_menus.h"
#include "game/menus/medal_menus.h"
#include "game/menus/pause_menus.h"
#include "game/menus/result_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/title_data_folder.h"
#include "tests/support/virtual_clock.h"

namespace {
namespace title_drawing {

// One drawn rectangle of a frame: a sprite's quad (two triangles) or one
// triangle of an untextured shape, in screen pixels (the window is 640 x 480,
// the interface's own size, unless a test asks for another).
struct SHAPE {
  float left, top, right, bottom;
  uint32_t colour;
  std::string texture;  // the device's texture at the draw, "" for none
  float Middle() const { return (top + bottom) * 0.5f; }
  float Height() const { return bottom - top; }
};

// The frame the game draws now, as shapes: the device's log read draw by
// draw (the interface's batches of screen triangles, drawn from memory),
// with the texture each draw was given. The frame is drawn whole, though
// it may be the one the back buffer shows already.
std::vector<SHAPE> DrawnShapes(Game& game) {
  d3d8::FakeDevice* device = d3d8::AsFakeDevice(VideoCards[0]->device);
  game.GetMenus()->background_picture.Forget();
  device->ClearCalls();
  game.Draw();
  std::vector<SHAPE> shapes;
  std::string texture;
  for (const d3d8::FakeCall& call : device->calls()) {
    char name[32] = {};
    unsigned stage = 0, stride = 0;
    if (std::sscanf(call.text.c_str(), "SetTexture(%u, %31[^)])", &stage, name) == 2 && stage == 0) {
      texture = std::strncmp(name, "(nil", 4) == 0 || std::strcmp(name, "0") == 0 ? "" : name;
    } else if (std::sscanf(call.text.c_str(), "DrawIndexedPrimitiveUP(4, %*u, %*u, %*u, %*[^,], stride %u)",
                           &stride) == 1 &&
               stride >= 20) {
      // Screen vertices: x, y, z, rhw, colour (and u, v).
      const size_t count = call.vertices.size() / stride;
      auto vertex = [&](uint32_t index, float* x, float* y, uint32_t* colour) {
        const uint8_t* at = call.vertices.data() + size_t(index) * stride;
        std::memcpy(x, at, 4);
        std::memcpy(y, at + 4, 4);
        std::memcpy(colour, at + 16, 4);
      };
      const size_t per_shape = texture.empty() ? 3 : 6;
      for (size_t i = 0; i + per_shape <= call.indices.size(); i += per_shape) {
        SHAPE shape{1e9f, 1e9f, -1e9f, -1e9f, 0, texture};
        for (size_t k = i; k < i + per_shape; ++k) {
          if (call.indices[k] >= count) continue;
          float x, y;
          vertex(call.indices[k], &x, &y, &shape.colour);
          shape.left = std::min(shape.left, x);
          shape.right = std::max(shape.right, x);
          shape.top = std::min(shape.top, y);
          shape.bottom = std::max(shape.bottom, y);
        }
        shapes.push_back(shape);
      }
    }
  }
  return shapes;
}

// Shapes drawn in a window `scale` times the interface's size, in interface
// units.
std::vector<SHAPE> InInterfaceUnits(std::vector<SHAPE> shapes, float scale) {
  for (SHAPE& shape : shapes) {
    shape.left /= scale;
    shape.right /= scale;
    shape.top /= scale;
    shape.bottom /= scale;
  }
  return shapes;
}

// Text: the sprites (textured quads) inside an area of the screen, left to
// right. Each letter's quad is its font's whole line at the text's scale.
std::vector<SHAPE> Letters(const std::vector<SHAPE>& shapes, const RECT2D& area) {
  std::vector<SHAPE> letters;
  for (const SHAPE& shape : shapes) {
    const float x = (shape.left + shape.right) * 0.5f;
    if (!shape.texture.empty() && x >= area.left && x < area.right && shape.Middle() >= area.top &&
        shape.Middle() < area.bottom && shape.right - shape.left < 60.0f) {
      letters.push_back(shape);
    }
  }
  std::sort(letters.begin(), letters.end(), [](const SHAPE& a, const SHAPE& b) { return a.left < b.left; });
  return letters;
}

// Lines of letters, top to bottom, each as its outline with the colour of
// its first letter. A line's letters share its top; the next line starts
// lower by more than half a letter (a close list's lines may overlap a
// little: a line's quads hold the font's space above and below its letters).
std::vector<SHAPE> Lines(std::vector<SHAPE> letters) {
  std::sort(letters.begin(), letters.end(), [](const SHAPE& a, const SHAPE& b) { return a.top < b.top; });
  std::vector<SHAPE> lines;
  for (const SHAPE& letter : letters) {
    if (lines.empty() || letter.top >= lines.back().top + letter.Height() * 0.5f) {
      lines.push_back(letter);
      continue;
    }
    SHAPE& line = lines.back();
    line.left = std::min(line.left, letter.left);
    line.right = std::max(line.right, letter.right);
    line.bottom = std::max(line.bottom, letter.bottom);
  }
  return lines;
}

// Words of one line: a word ends where the gap to the next letter is wider
// than 12 pixels. Each word as its outline.
std::vector<SHAPE> Words(const std::vector<SHAPE>& letters) {
  std::vector<SHAPE> words;
  for (const SHAPE& letter : letters) {
    if (words.empty() || letter.left - words.back().right > 12.0f) {
      words.push_back(letter);
      continue;
    }
    words.back().right = std::max(words.back().right, letter.right);
  }
  return words;
}

// The volume bar's segments on a row: the untextured triangles of the row's
// colour right of x, joined into the rectangles they make.
std::vector<SHAPE> BarSegments(const std::vector<SHAPE>& shapes, const SHAPE& row) {
  std::vector<SHAPE> pieces;
  for (const SHAPE& shape : shapes) {
    if (shape.texture.empty() && shape.colour == row.colour && shape.left > row.right &&
        shape.Middle() > row.top && shape.Middle() < row.bottom) {
      pieces.push_back(shape);
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const SHAPE& a, const SHAPE& b) { return a.left < b.left; });
  std::vector<SHAPE> segments;
  for (const SHAPE& piece : pieces) {
    if (segments.empty() || piece.left > segments.back().right) {
      segments.push_back(piece);
      continue;
    }
    SHAPE& segment = segments.back();
    segment.right = std::max(segment.right, piece.right);
    segment.top = std::min(segment.top, piece.top);
    segment.bottom = std::max(segment.bottom, piece.bottom);
  }
  return segments;
}

// What a player sees of each title's menus, in screen pixels. A text's
// line is the height of its letters' quads: its font's line at its scale.
struct TITLE_LOOKS {
  const GAME_TITLE* title;
  float title_middle;             // the middle of the menu title's line
  float row_spacing;              // from one list row to the next
  float row_height;               // a list row's line
  uint32_t selected, unselected;  // a list row's colours
  float help_height;              // the help bar text's line
  float bar_gaps[2];              // from the music and effects items' last letters to their bars
  float score_columns[4];         // the left of each score-table heading
  float medal_page_middle;        // the middle of the medal page's heading
  float medal_page_height;        // its line, and the detail's
  uint32_t medal_page_colour;     // at the low end of its pulse
  int width = 640, height = 480;  // the window: interface units are its pixels
};

const TITLE_LOOKS kLooks[] = {
    {&KaltaroTitle, 83.0f, 60.0f, 46.0f, 0xFFFF0000u, 0xFFFFFFFFu, 19.0f, {45.5f, 53.0f}, {29.5f, 129.5f, 309.5f, 454.5f},
     376.3f, 26.5f, 0xFFFFFFFFu},
    {&PellorinTitle, 66.0f, 70.0f, 61.0f, 0xFFFFFFFFu, 0xFF808080u, 22.0f, {14.5f, 14.5f}, {56.5f, 146.5f, 346.5f, 491.5f},
     416.0f, 31.0f, 0xFF808080u},
};

// One step of the script: once `ready`, run `then` (which may look at the
// frame or change the menus).
struct STEP {
  std::function<bool(Game&)> ready;
  std::function<void(Game&)> then;
};

// The program of the parameter's title in-process on the recording fake
// device, in a window of the parameter's size.
template <class PARAM>
class PROGRAM_ON_FAKE_DEVICE : public ::testing::TestWithParam<PARAM> {
 protected:
  void SetUp() override {
    const PARAM& param = this->GetParam();
    data_.emplace(FRONT_END_DATA_ROOT, (param.title == &KaltaroTitle ? "kaltaro" : "pellorin"), "title_drawing_");
    FAKE_GRAPHICS::UseSmallWindowIn(data_->path());
    std::ofstream(data_->path() / FAKE_GRAPHICS::SettingsFileName())
        << FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\nWidth=" + std::to_string(param.width) +
                                             "\nHeight=" + std::to_string(param.height) + "\n");
    image_before_ = SaveImage;
  }
  void TearDown() override {
    d3d8::SetDirect3DCreate8Override(nullptr);
    data_.reset();
    SelectTitle(KaltaroTitle);
    SaveImage = image_before_;
  }

  // Runs the program through the steps; it quits once they are done.
  void Run(std::vector<STEP> steps) {
    VirtualClockScope clock;
    FakeInputBackend input;
    input.AddKeyboard();
    size_t next = 0;
    auto hook = [&](Game& game, int frame) {
      if (frame > 5000) throw "title drawing script stalled";
      if (next >= steps.size()) throw "";
      if (!steps[next].ready(game)) return;
      steps[next++].then(game);
    };
    EXPECT_EQ(RunProgram(*this->GetParam().title, hook), 0) << LastExitText();
    EXPECT_EQ(next, steps.size());
  }

  std::optional<TITLE_DATA_FOLDER> data_;
  GAME_SAVE image_before_;
};

using TITLE_DRAWING = PROGRAM_ON_FAKE_DEVICE<TITLE_LOOKS>;

// One run of the program: the main menu, then the options menu, a score
// table and a medal page pushed over it; each frame is read once the menu is
// settled on top.
TEST_P(TITLE_DRAWING, MenusAsEachTitleDrawsThem) {
  const TITLE_LOOKS& looks = GetParam();
  std::vector<SHAPE> main_menu, options, scores, medal;
  Run({
      {TopIs<MAIN_MENU>,
       [&](Game& game) {
         main_menu = DrawnShapes(game);
         SaveImage.music_volume = 0.5f;
         game.GetMenus()->Push(new OPTIONS_MENU, TRANSITION_FORWARD);
       }},
      {TopIs<OPTIONS_MENU>,
       [&](Game& game) {
         options = DrawnShapes(game);
         game.GetMenus()->Push(new SCORE_MENU(SCORE_BROWSING, 0), TRANSITION_FORWARD);
       }},
      {[](Game& game) { return TopIs<SCORE_MENU>(game) && TopMenu<SCORE_MENU>(game)->timer > 4.0f; },
       [&](Game& game) {
         scores = DrawnShapes(game);
         game.GetProfile()->last_row = -1;
         game.GetProfile()->new_course = 1;
         game.GetMenus()->Push(new MEDAL_MENU, TRANSITION_FORWARD);
       }},
      {TopIs<MEDAL_MENU>,
       [&](Game& game) {
         // The page's pulse at its low end: sin(6 t) = -1.
         TopMenu<MEDAL_MENU>(game)->page = MEDAL_MENU::PAGE_COURSE;
         TopMenu<MEDAL_MENU>(game)->time = 0.25f * 3.14159265f;
         medal = DrawnShapes(game);
       }},
  });
  ASSERT_FALSE(main_menu.empty());
  constexpr float kNear = 1.0f;

  // The main menu: the title's line, the rows below it, the help bar's text
  // between the button pictures.
  {
    SCOPED_TRACE("main menu");
    const std::vector<SHAPE> title = Lines(Letters(main_menu, RECT2D{0, 640, 0, 120}));
    ASSERT_EQ(title.size(), 1u);
    EXPECT_NEAR(title[0].Middle(), looks.title_middle, kNear);
    const std::vector<SHAPE> rows = Lines(Letters(main_menu, RECT2D{0, 640, 120, 405}));
    ASSERT_GE(rows.size(), 3u);
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_NEAR(rows[r].Height(), looks.row_height, kNear);
      EXPECT_NEAR(rows[r].left, 30.0f, 1.0f) << "rows start at the left margin";
      if (r > 0) {
        EXPECT_NEAR(rows[r].top - rows[r - 1].top, looks.row_spacing, 0.01f);
      }
      EXPECT_EQ(rows[r].colour, r == 0 ? looks.selected : looks.unselected);
    }
    const std::vector<SHAPE> help = Lines(Letters(main_menu, RECT2D{120, 520, 425, 470}));
    ASSERT_FALSE(help.empty());
    for (const SHAPE& line : help) EXPECT_NEAR(line.Height(), looks.help_height, kNear);
  }


  // The options menu: the music item (selected) at half volume shows six
  // segments, the effects item at full volume eleven, each bar on its row's
  // middle and its title's distance from the item's text.
  {
    SCOPED_TRACE("options");
    const std::vector<SHAPE> rows = Lines(Letters(options, RECT2D{0, 640, 90, 410}));
    ASSERT_EQ(rows.size(), 5u);
    const size_t segments[2] = {6, 11};
    for (size_t r = 0; r < 2; ++r) {
      SCOPED_TRACE(r);
      const std::vector<SHAPE> bar = BarSegments(options, rows[r]);
      ASSERT_EQ(bar.size(), segments[r]);
      EXPECT_NEAR(bar[0].left - rows[r].right, looks.bar_gaps[r], kNear);
      for (size_t i = 0; i < bar.size(); ++i) {
        EXPECT_NEAR(bar[i].Middle(), rows[r].Middle(), kNear);
        EXPECT_NEAR(bar[i].right - bar[i].left, 14.0f, 0.01f);
        if (i > 0) {
          EXPECT_NEAR(bar[i].left - bar[i - 1].left, 22.0f, 0.01f);
        }
      }
    }
  }

  // The score table: its headings start at the title's columns.
  {
    SCOPED_TRACE("score table");
    const std::vector<SHAPE> headings = Words(Letters(scores, RECT2D{0, 640, 110, 150}));
    ASSERT_EQ(headings.size(), 4u);
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(headings[c].left, looks.score_columns[c], kNear) << "column " << c;
  }

  // The medal screen's page: the heading and, 32 pixels lower, the detail,
  // in the page's colour.
  {
    SCOPED_TRACE("medal page");
    const std::vector<SHAPE> lines = Lines(Letters(medal, RECT2D{120, 520, 340, 470}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].Middle(), looks.medal_page_middle, kNear);
    EXPECT_NEAR(lines[1].top - lines[0].top, 32.0f, 0.01f);
    for (const SHAPE& line : lines) {
      EXPECT_NEAR(line.Height(), looks.medal_page_height, kNear);
      EXPECT_EQ(line.colour, looks.medal_page_colour);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, TITLE_DRAWING, ::testing::ValuesIn(kLooks),
                         [](const auto& info) { return std::string(info.param.title->name); });

// The options menu in a window of each size, in interface units: the first
// row lies below the band behind the menu title, the last ends above the
// help bar, and each volume bar's black rim stands clear of its item's text
// and of the next row. A row's line is its letters' quads, which hold the
// font's space above and below the letters and the outline at their right.
struct WINDOW_CASE {
  const GAME_TITLE* title;
  int width, height;
};

void PrintTo(const WINDOW_CASE& window, std::ostream* out) {
  *out << window.title->name << " at " << window.width << "x" << window.height;
}

using OPTIONS_LAYOUT = PROGRAM_ON_FAKE_DEVICE<WINDOW_CASE>;

TEST_P(OPTIONS_LAYOUT, RowsClearTheTitleBandAndTheVolumeBars) {
  std::vector<SHAPE> options;
  Run({
      {TopIs<MAIN_MENU>, [](Game& game) { game.GetMenus()->Push(new OPTIONS_MENU, TRANSITION_FORWARD); }},
      {TopIs<OPTIONS_MENU>,
       [&](Game& game) { options = InInterfaceUnits(DrawnShapes(game), float(GetParam().width) / 640.0f); }},
  });
  // The menus' picture's title band ends at 118; the help bar's button
  // pictures start at 408. A bar segment's rim is 2 wider than its inside;
  // a letter's quad reaches half a unit past its line at each side.
  constexpr float kBandBottom = 118.0f, kHelpBarTop = 408.0f, kRim = 2.0f, kQuadEdge = 0.5f, kClear = 4.0f;
  const std::vector<SHAPE> rows = Lines(Letters(options, RECT2D{0, 640, 90, 410}));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_GE(rows.front().top + kQuadEdge, kBandBottom) << "the first row reaches into the title band";
  EXPECT_LE(rows.back().bottom - kQuadEdge, kHelpBarTop + 0.01f) << "the last row reaches into the help bar";
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const std::vector<SHAPE> bar = BarSegments(options, rows[r]);
    ASSERT_FALSE(bar.empty());
    EXPECT_GE(bar.front().left - kRim - rows[r].right, kClear) << "the item's text touches its bar";
    for (const SHAPE& segment : bar) {
      EXPECT_GE(segment.top - kRim, rows[r].top) << "a bar reaches above its row";
      EXPECT_GE(rows[r + 1].top - (segment.bottom + kRim), kClear) << "a bar touches the next row";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachSize, OPTIONS_LAYOUT,
                         ::testing::Values(WINDOW_CASE{&KaltaroTitle, 640, 480}, WINDOW_CASE{&KaltaroTitle, 800, 600},
                                           WINDOW_CASE{&KaltaroTitle, 1024, 768},
                                           WINDOW_CASE{&PellorinTitle, 640, 480},
                                           WINDOW_CASE{&PellorinTitle, 800, 600},
                                           WINDOW_CASE{&PellorinTitle, 1024, 768}),
                         [](const auto& info) {
                           return std::string(info.param.title->name) + "_" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace title_drawing
}  // namespace
