// The menus' full-screen picture on the OpenGL device, headless (SDL's
// offscreen driver on Mesa): the copy shown each frame must be the very
// picture a view draws stretched over the back buffer, at every size the
// back buffer takes and after every device reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane/foundation/colour.h"
#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/sprite_bank.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "platform/d3d8/device_base.h"
#include "game/menus/menu.h"
#include "game/menus/menu_picture.h"
#include "game/menus/menu_view.h"
#include "game/menus/startup_menus.h"
#include "game/user_interface.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/gl_driver.h"
#include "tools/file_writer/sprite_bank_writer.h"

namespace {

constexpr int32_t kPictureLayer = 18;

// A 16 x 12 picture of distinct opaque colours, so that every filtered
// pixel of its stretch depends on where it was sampled.
file_writer::TextureDesc PictureTexture(uint32_t alpha) {
  std::vector<uint32_t> texels;
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 16; ++x) texels.push_back((alpha << 24) | (x * 16u) << 16 | (y * 20u) << 8 | ((x ^ y) * 15u));
  return file_writer::MakeTexture(TEXFMT_A8R8G8B8, 16, 12, texels);
}

// The name holds "GlDevice" so that the test program's leak-checker settings
// for the GL driver apply when this test runs on its own.
class MenuPictureOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
  }
  void TearDown() override {
    bank_.Release();
    sandbox_.reset();
    CurrentViewState = CURRENT_VIEW_STATE();
  }

  void LoadPicture(uint32_t alpha) { LoadPicture(alpha, bank_); }
  void LoadPicture(uint32_t alpha, SPRITE_BANK& bank) {
    file_writer::SpriteBankDesc desc;
    desc.textures.push_back(PictureTexture(alpha));
    desc.sprites.push_back(file_writer::SpriteInTexture(0, desc.textures[0], 0, 0, 16, 12));
    sandbox_->folder.WriteFile("PICTURE.SPR", file_writer::WriteSpriteBank(desc));
    bank.Load("picture.spr");
    bank.Init();
    bank.Free();
  }

  // A reset that leaves the device windowed (each mode change switches
  // between the window and the full screen), and a first frame presented,
  // with which the device finds its window's size again.
  void WindowedReset() {
    ChangeMode(640, 480);
    ChangeMode(640, 480);
    EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  UINT DrawCount() const { return dynamic_cast<platform::d3d8::DeviceBase*>(card_->device)->draw_count(); }
  UINT CopyCount() const { return dynamic_cast<platform::d3d8::DeviceBase*>(card_->device)->copy_count(); }

  // The back buffer filled with a colour the picture does not have.
  void Scribble() { ASSERT_EQ(card_->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0), D3D_OK); }

  // The picture drawn stretched over the screen by a view of the interface
  // space, as the menus drew it before they copied it.
  BACK_BUFFER_PIXELS Stretched() {
    Scribble();
    MENU_VIEW view;
    EXPECT_TRUE(view.Begin());
    const uint32_t white = 0xFFFFFFFFu;
    bank_.Draw(0, RECT2D{0, InterfaceWidth, 0, InterfaceHeight}, kPictureLayer, &white);
    view.End();
    return ReadBackBuffer(card_->device);
  }

  BACK_BUFFER_PIXELS Shown(MENU_PICTURE& picture) {
    Scribble();
    EXPECT_TRUE(picture.Show(bank_, 0, kPictureLayer));
    return ReadBackBuffer(card_->device);
  }

  // A new mode at this size: SetVideoMode switches between the window and
  // the full screen, and either way resets the device at the settings' size.
  void ChangeMode(int32_t width, int32_t height) {
    card_->settings->width = width;
    card_->settings->height = height;
    ASSERT_TRUE(card_->SetVideoMode());
    ASSERT_EQ(card_->present_parameters.BackBufferWidth, UINT(width));
    // Views of the screen scale the interface to the new size.
    EXPECT_EQ(card_->textures[0]->width, width);
    EXPECT_EQ(card_->textures[0]->height, height);
  }

  // Each frame shown is, pixel for pixel, the frame copying the whole
  // picture showed.
  static void ExpectTheWholeCopysFrames(const std::vector<BACK_BUFFER_PIXELS>& shown,
                                        const std::vector<BACK_BUFFER_PIXELS>& whole_copy) {
    ASSERT_EQ(shown.size(), whole_copy.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(shown[i].width, 640u);
      EXPECT_TRUE(shown[i].pixels == whole_copy[i].pixels)
          << PixelsDiffering(shown[i], whole_copy[i]) << " pixels differ";
    }
  }

  // Pixels more than a rounding apart. Drawn into the window, whose rows
  // run bottom up, a stretched picture is interpolated from the other edge
  // and may differ from the copy by a few levels where colours change.
  static size_t PixelsDiffering(const BACK_BUFFER_PIXELS& a, const BACK_BUFFER_PIXELS& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return SIZE_MAX;
    size_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a.pixels[i] >> shift) & 255) - int((b.pixels[i] >> shift) & 255);
        if (d > 8 || d < -8) {
          ++differing;
          break;
        }
      }
    }
    return differing;
  }

  // The greatest difference of one colour level between two frames.
  static int GreatestDifference(const BACK_BUFFER_PIXELS& a, const BACK_BUFFER_PIXELS& b) {
    if (a.pixels.size() != b.pixels.size()) return 256;
    int greatest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a.pixels[i] >> shift) & 255) - int((b.pixels[i] >> shift) & 255);
        greatest = std::max(greatest, d < 0 ? -d : d);
      }
    }
    return greatest;
  }

  // One menu frame over the picture: a sprite and a see-through rectangle
  // that move each frame, a cleared patch on frame 3 and a triangle the
  // device transforms on frame 5; then shown. Returns what was shown.
  BACK_BUFFER_PIXELS MenuFrame(MENU_PICTURE& picture, int frame) {
    EXPECT_TRUE(picture.Show(bank_, 0, kPictureLayer));
    MENU_VIEW view;
    EXPECT_TRUE(view.Begin());
    const float x = 40.0f + 61.0f * float(frame), y = 30.0f + 47.0f * float(frame);
    const uint32_t tint = 0xFF80FF80u;
    bank_.Draw(0, RECT2D{x, x + 90.5f, y, y + 30.25f}, kPictureLayer + 1, &tint);
    USER_INTERFACE::DrawRect(RECT2D{600.0f - x, 640.0f - x * 0.5f, y + 20.0f, y + 70.0f}, kPictureLayer + 2,
                             PackColour(0.1f, 0.2f, 0.9f, 0.5f));
    view.End();
    IDirect3DDevice8* device = card_->device;
    if (frame == 3) {
      const D3DRECT patch{300, 200, 340, 260};
      EXPECT_EQ(device->Clear(1, &patch, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    }
    if (frame == 5) DrawTransformedTriangle(device);
    BACK_BUFFER_PIXELS shown = ReadBackBuffer(device);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return shown;
  }

  static void DrawTransformedTriangle(IDirect3DDevice8* device) {
    struct VERTEX {
      float x, y, z;
      D3DCOLOR colour;
    };
    const VERTEX triangle[3] = {{-0.5f, -0.5f, 0.5f, 0xFFFF0000u}, {0.0f, 0.5f, 0.5f, 0xFFFF0000u},
                                {0.5f, -0.5f, 0.5f, 0xFFFF0000u}};
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(VERTEX)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
  SPRITE_BANK bank_;
};

// A menu of flat pictures: a tinted copy of the picture where told, over a
// see-through rectangle.
class FLAT_MENU : public MENU {
 public:
  explicit FLAT_MENU(SPRITE_BANK* bank) : bank_(bank) {}
  void Draw() override {
    const uint32_t tint = 0xFF80FF80u;
    bank_->Draw(0, RECT2D{x, x + 90.5f, 30.0f, 60.25f}, 14, &tint);
    USER_INTERFACE::DrawRect(RECT2D{x - 20.0f, x + 40.0f, 50.0f, 90.0f}, 15, PackColour(0.1f, 0.2f, 0.9f, 0.5f));
  }
  bool DrawsFlatOnly() const override { return true; }
  float x = 40.0f;

 private:
  SPRITE_BANK* bank_;
};

// A logo that answers as one whose picture shows what lies under it: the
// controller draws the layers under and over it as it draws them for any
// menu.
class LAYERED_LOGO : public LOGO_MENU {
 public:
  LAYERED_LOGO() : LOGO_MENU(LOGO_FIRST) {}
  bool HidesScreen() const override { return false; }
};

// A logo drawn whole every frame, as the controller draws a menu that may
// draw more than flat pictures, from its own picture rather than a copy.
class WHOLE_LOGO : public LOGO_MENU {
 public:
  WHOLE_LOGO() : LOGO_MENU(LOGO_FIRST) {}
  bool DrawsFlatOnly() const override { return false; }
  bool ReadyCover() override {
    Controller().background_picture.Forget();  // drawn again and copied whole
    return LOGO_MENU::ReadyCover();
  }
};

// A list over a see-through panel, as the menus draw one: rows of tinted
// pictures, the selected row in another tint with a see-through bar under
// it, a help line whose width depends on the selection, and a badge that
// may move a little (an item's animation).
class LIST_LIKE_MENU : public MENU {
 public:
  explicit LIST_LIKE_MENU(SPRITE_BANK* bank) : bank_(bank) {}
  void Draw() override {
    USER_INTERFACE::DrawRect(RECT2D{20.0f, 620.0f, 20.0f, 460.0f}, 15, PackColour(0.9f, 0.9f, 1.0f, 0.3f));
    for (int row = 0; row < kRows; ++row) {
      const float y = 60.0f + 50.0f * float(row);
      const bool chosen = row == selected;
      if (chosen) USER_INTERFACE::DrawRect(RECT2D{40.0f, 400.0f, y - 6.0f, y + 36.0f}, 14, PackColour(1, 0, 0, 0.4f));
      const uint32_t tint = chosen ? 0xFFFF6060u : 0xFFFFFFFFu;
      bank_->Draw(0, RECT2D{60.0f, 60.0f + 40.5f * float(row + 3), y, y + 30.25f}, 13, &tint);
    }
    const uint32_t help = 0xC0FFFF00u;
    bank_->Draw(0, RECT2D{100.0f, 180.0f + 60.0f * float(selected), 420.0f, 445.0f}, 13, &help);
    const uint32_t badge = 0xE000FFFFu;
    bank_->Draw(0, RECT2D{500.0f + badge_x, 560.0f + badge_x, 100.0f, 140.5f}, 12, &badge);
  }
  bool DrawsFlatOnly() const override { return true; }
  static constexpr int kRows = 6;
  int selected = 0;
  float badge_x = 0.0f;

 private:
  SPRITE_BANK* bank_;
};

}  // namespace

// Frames of a list whose selection moves and whose badge moves: each shows
// the very pixels that copying the whole picture and drawing the whole menu
// shows, while drawing only where it changed.
TEST_F(MenuPictureOnGlDevice, AListFrameThatChangesDrawsOnlyWhereItChanged) {
  struct FRAME {
    int selected;
    float badge_x;
    bool part;  // drawn over only part of the picture
  };
  const FRAME frames[] = {
      {0, 0.0f, false}, {1, 0.0f, true},  {1, 0.0f, true},  {2, 0.0f, true},   {2, 3.5f, true},
      {3, 7.25f, true}, {5, 7.25f, true}, {4, 0.0f, true},  {0, -20.5f, true}, {0, -20.5f, true},
  };
  auto run = [&](bool whole, std::vector<BACK_BUFFER_PIXELS>* shown) {
    LoadPicture(255);
    MENU_CONTROLLER controller;
    LoadPicture(255, controller.background);
    controller.background_mode = BACKGROUND_PICTURE;
    auto* menu = new LIST_LIKE_MENU(&bank_);
    controller.Push(menu, TRANSITION_NONE);
    WindowedReset();
    Scribble();
    for (const FRAME& frame : frames) {
      SCOPED_TRACE(shown->size());
      if (whole) controller.background_picture.Forget();
      menu->selected = frame.selected;
      menu->badge_x = frame.badge_x;
      controller.Draw(false);
      if (!whole) {
        const int64_t copied = controller.background_picture.PixelsCopied();
        if (frame.part) {
          EXPECT_LT(copied, 640 * 480 / 3) << "only where the frame changed";
        } else {
          EXPECT_EQ(copied, 640 * 480);
        }
      }
      shown->push_back(ReadBackBuffer(card_->device));
      EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    controller.background.Release();
  };
  std::vector<BACK_BUFFER_PIXELS> whole_copy, shown;
  run(true, &whole_copy);
  run(false, &shown);
  ExpectTheWholeCopysFrames(shown, whole_copy);
}

// A frame of a flat menu that would draw what the last one drew, with the
// back buffer still showing that frame, draws nothing; any other frame
// shows exactly what copying the whole picture and drawing the menu shows.
TEST_F(MenuPictureOnGlDevice, AFlatMenuFrameLikeTheLastDrawsNothing) {
  LoadPicture(255);
  struct FRAME {
    float x;
    const char* before;  // what happens after the last frame was shown
    bool drawn;
  };
  const FRAME frames[] = {
      {40, "", true},          {40, "", false},        {101, "", true},
      {101, "", false},        {101, "patch", true},   {101, "", false},
      {101, "reset", true},    {101, "", false},       {40, "", true},
  };
  auto run = [&](bool whole, std::vector<BACK_BUFFER_PIXELS>* shown) {
    MENU_CONTROLLER controller;
    LoadPicture(255, controller.background);
    controller.background_mode = BACKGROUND_PICTURE;
    auto* menu = new FLAT_MENU(&bank_);
    controller.Push(menu, TRANSITION_NONE);
    WindowedReset();  // both runs start from the same device
    Scribble();
    for (const FRAME& frame : frames) {
      SCOPED_TRACE(shown->size());
      if (std::string(frame.before) == "patch") {
        const D3DRECT patch{70, 40, 110, 100};
        EXPECT_EQ(card_->device->Clear(1, &patch, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
      }
      if (std::string(frame.before) == "reset") WindowedReset();
      if (whole) controller.background_picture.Forget();
      menu->x = frame.x;
      const UINT draws = DrawCount();
      controller.Draw(false);
      if (!whole) {
        EXPECT_EQ(DrawCount() != draws, frame.drawn);
      }
      shown->push_back(ReadBackBuffer(card_->device));
      EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    controller.background.Release();
  };
  std::vector<BACK_BUFFER_PIXELS> whole_copy, shown;
  run(true, &whole_copy);
  run(false, &shown);
  ExpectTheWholeCopysFrames(shown, whole_copy);
}

TEST_F(MenuPictureOnGlDevice, TheCopyIsThePictureAtEverySizeAndAfterEveryReset) {
  LoadPicture(255);
  MENU_PICTURE picture;
  const BACK_BUFFER_PIXELS at_640 = Stretched();
  ASSERT_EQ(at_640.width, 640u);
  EXPECT_EQ(PixelsDiffering(Shown(picture), at_640), 0u);
  // Shown again from the same target.
  const int32_t slot = picture.TargetSlot();
  EXPECT_EQ(PixelsDiffering(Shown(picture), at_640), 0u);
  EXPECT_EQ(picture.TargetSlot(), slot);

  // A larger back buffer: drawn again at its size, not the old copy in a
  // corner.
  ChangeMode(800, 600);
  const BACK_BUFFER_PIXELS at_800 = Stretched();
  ASSERT_EQ(at_800.width, 800u);
  EXPECT_EQ(PixelsDiffering(Shown(picture), at_800), 0u);

  // A reset at the same size loses the target's pixels: drawn again.
  ChangeMode(800, 600);
  EXPECT_EQ(PixelsDiffering(Shown(picture), at_800), 0u);

  // Back to the first size.
  ChangeMode(640, 480);
  EXPECT_EQ(PixelsDiffering(Shown(picture), at_640), 0u);
}

TEST_F(MenuPictureOnGlDevice, APictureWithSeeThroughTexelsIsLeftToTheCaller) {
  LoadPicture(128);
  MENU_PICTURE picture;
  Scribble();
  EXPECT_FALSE(picture.Show(bank_, 0, kPictureLayer));
  EXPECT_FALSE(picture.Show(bank_, 1, kPictureLayer)) << "no such sprite";
  EXPECT_EQ(picture.TargetSlot(), -1);
  const BACK_BUFFER_PIXELS frame = ReadBackBuffer(card_->device);
  ASSERT_FALSE(frame.pixels.empty());
  EXPECT_EQ(frame.pixels[0] & 0xFFFFFFu, 0xFF00FFu) << "nothing drawn";
}

TEST_F(MenuPictureOnGlDevice, TheTargetSlotIsGivenBack) {
  LoadPicture(255);
  int32_t slot = -1;
  {
    MENU_PICTURE picture;
    Shown(picture);
    slot = picture.TargetSlot();
    ASSERT_GT(slot, 0);
    EXPECT_NE(card_->textures[slot], nullptr);
  }
  EXPECT_EQ(card_->textures[slot], nullptr);
}

// Given back for a race, the target is made and drawn again when the menus
// next show the picture: the same pixels as before.
TEST_F(MenuPictureOnGlDevice, AReleasedTargetIsMadeAndDrawnAgainAtTheNextShow) {
  LoadPicture(255);
  MENU_PICTURE picture;
  const BACK_BUFFER_PIXELS first = Shown(picture);
  EXPECT_EQ(PixelsDiffering(first, Stretched()), 0u);
  const int32_t slot = picture.TargetSlot();
  ASSERT_GT(slot, 0);
  picture.Seal();
  picture.Release();
  EXPECT_EQ(picture.TargetSlot(), -1);
  EXPECT_EQ(card_->textures[slot], nullptr);
  EXPECT_FALSE(picture.StillShowing());
  const BACK_BUFFER_PIXELS again = Shown(picture);
  EXPECT_GT(picture.TargetSlot(), 0);
  EXPECT_TRUE(again.pixels == first.pixels) << PixelsDiffering(again, first) << " pixels differ";
}

// Where the back buffer keeps its pixels, each frame copies only what the
// last frame drew over the picture; every frame must still show exactly
// what copying the whole picture would.
TEST_F(MenuPictureOnGlDevice, PuttingBackWhatWasDrawnOverShowsWhatTheWholeCopyShows) {
  LoadPicture(255);
  constexpr int kFrames = 8;
  std::vector<BACK_BUFFER_PIXELS> whole_copy;
  {
    MENU_PICTURE picture;
    for (int frame = 0; frame < kFrames; ++frame) {
      picture.Forget();  // drawn again and copied whole
      whole_copy.push_back(MenuFrame(picture, frame));
      ASSERT_EQ(picture.PixelsCopied(), 640 * 480);
    }
  }
  Scribble();
  MENU_PICTURE picture;
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(frame);
    const BACK_BUFFER_PIXELS shown = MenuFrame(picture, frame);
    ASSERT_EQ(shown.width, 640u);
    EXPECT_EQ(PixelsDiffering(shown, whole_copy[size_t(frame)]), 0u);
    EXPECT_TRUE(shown.pixels == whole_copy[size_t(frame)].pixels) << "not the very same pixels";
    if (frame == 0 || frame == 6) {
      // The first copy, and the one after the transformed triangle, which
      // may have reached any pixel.
      EXPECT_EQ(picture.PixelsCopied(), 640 * 480);
    } else {
      EXPECT_GT(picture.PixelsCopied(), 0);
      EXPECT_LT(picture.PixelsCopied(), 640 * 480 / 8) << "only the rectangles drawn over";
    }
  }
  // A reset loses the record: the whole picture again.
  ChangeMode(640, 480);
  MenuFrame(picture, 0);
  EXPECT_EQ(picture.PixelsCopied(), 640 * 480);
}

// A start-up logo over the whole screen: the frames of its fades from and to
// black show what drawing the tint, the logo and the black over it showed,
// from a copy of the logo and one draw of the black while it fades. A logo
// with see-through texels keeps every layer.
TEST_F(MenuPictureOnGlDevice, AnOpaqueLogoFadesAsACopyOfItselfUnderTheBlack) {
  struct FRAME {
    MENU_TRANSITION kind;
    float progress;
  };
  const FRAME frames[] = {{TRANSITION_FADE_IN, 0.0f},  {TRANSITION_FADE_IN, 0.3f},     {TRANSITION_FADE_IN, 0.75f},
                          {TRANSITION_NONE, 0.0f},     {TRANSITION_FADE_OUT, 0.5f},    {TRANSITION_CROSS_FADE, 0.8f}};
  auto run = [&](uint32_t alpha, MENU* logo, std::vector<BACK_BUFFER_PIXELS>* shown, std::vector<UINT>* draws,
                 std::vector<int64_t>* copied = nullptr) {
    file_writer::SpriteBankDesc desc;
    desc.textures.push_back(PictureTexture(alpha));
    desc.sprites.push_back(file_writer::SpriteInTexture(0, desc.textures[0], 0, 0, 16, 12));
    sandbox_->folder.WriteFile("SCREENS/LOGO1.SPR", file_writer::WriteSpriteBank(desc));
    MENU_CONTROLLER controller;  // no background of its own, as at start-up
    controller.Push(logo, TRANSITION_NONE);
    WindowedReset();
    Scribble();
    for (const FRAME& frame : frames) {
      controller.transition_kind = frame.kind;
      controller.transition_progress = frame.progress;
      const UINT before = DrawCount();
      controller.Draw(false);
      draws->push_back(DrawCount() - before);
      if (copied) copied->push_back(controller.background_picture.PixelsCopied());
      shown->push_back(ReadBackBuffer(card_->device));
      EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    controller.transition_kind = TRANSITION_NONE;
  };
  std::vector<BACK_BUFFER_PIXELS> layered, darkened, see_through;
  std::vector<UINT> layered_draws, darkened_draws, see_through_draws;
  std::vector<int64_t> copied;
  run(255, new LAYERED_LOGO, &layered, &layered_draws);
  run(255, new LOGO_MENU(LOGO_FIRST), &darkened, &darkened_draws, &copied);
  run(128, new LOGO_MENU(LOGO_FIRST), &see_through, &see_through_draws);
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(darkened[i].width, 640u);
    EXPECT_LE(GreatestDifference(darkened[i], layered[i]), 1) << "a level of rounding at most";
    const bool fading = frames[i].kind != TRANSITION_NONE;
    // The picture drawn once into its copy, and the black while it fades.
    EXPECT_EQ(darkened_draws[i], (i == 0 ? 1u : 0u) + (fading ? 1u : 0u));
    // Copied whole where the last frame's black went over it all.
    if (i == 0 || frames[i - 1].kind != TRANSITION_NONE) {
      EXPECT_EQ(copied[i], 640 * 480);
    }
    EXPECT_EQ(see_through_draws[i], layered_draws[i]);
    EXPECT_GE(layered_draws[i], 2u);  // the tint and the logo, and the black while it fades
  }
}

// A start-up logo held still presents what the last frame showed without
// drawing it again, while the back buffer still holds that frame; after a
// fade, a draw into the back buffer or a reset it draws again. Every frame
// shows what drawing the logo each frame shows.
TEST_F(MenuPictureOnGlDevice, AStillLogoFrameLikeTheLastDrawsNothing) {
  struct FRAME {
    const char* before;  // what happens after the last frame was shown
    MENU_TRANSITION kind;
    bool drawn;
  };
  const FRAME frames[] = {
      {"", TRANSITION_NONE, true},      {"", TRANSITION_NONE, false},      {"", TRANSITION_NONE, false},
      {"patch", TRANSITION_NONE, true}, {"", TRANSITION_NONE, false},      {"reset", TRANSITION_NONE, true},
      {"", TRANSITION_NONE, false},     {"", TRANSITION_FADE_IN, true},    {"", TRANSITION_NONE, true},
      {"", TRANSITION_NONE, false},
  };
  file_writer::SpriteBankDesc desc;
  desc.textures.push_back(PictureTexture(255));
  desc.sprites.push_back(file_writer::SpriteInTexture(0, desc.textures[0], 0, 0, 16, 12));
  sandbox_->folder.WriteFile("SCREENS/LOGO1.SPR", file_writer::WriteSpriteBank(desc));
  auto run = [&](MENU* logo, std::vector<BACK_BUFFER_PIXELS>* shown, std::vector<bool>* drawn) {
    MENU_CONTROLLER controller;  // no background of its own, as at start-up
    controller.Push(logo, TRANSITION_NONE);
    WindowedReset();  // both runs start from the same device
    Scribble();
    for (const FRAME& frame : frames) {
      if (std::string(frame.before) == "patch") {
        const D3DRECT patch{70, 40, 110, 100};
        EXPECT_EQ(card_->device->Clear(1, &patch, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
      }
      if (std::string(frame.before) == "reset") WindowedReset();
      controller.transition_kind = frame.kind;
      controller.transition_progress = 0.5f;
      const UINT before = DrawCount(), copies_before = CopyCount();
      controller.Draw(false);
      // Drawn, or copied from the picture.
      drawn->push_back(DrawCount() != before || CopyCount() != copies_before);
      shown->push_back(ReadBackBuffer(card_->device));
      EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    controller.transition_kind = TRANSITION_NONE;
  };
  std::vector<BACK_BUFFER_PIXELS> whole, shown;
  std::vector<bool> whole_drawn, drawn;
  run(new WHOLE_LOGO, &whole, &whole_drawn);
  run(new LOGO_MENU(LOGO_FIRST), &shown, &drawn);
  ExpectTheWholeCopysFrames(shown, whole);
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(whole_drawn[i]);
    EXPECT_EQ(drawn[i], frames[i].drawn);
  }
}

// The last logo fades out under the invisible menus that follow it (the
// boot and start menus draw nothing): the logo is still the last picture
// drawn, and its fade is the logo darkened, in one draw a frame.
TEST_F(MenuPictureOnGlDevice, ALogoFadingOutUnderAMenuThatDrawsNothingIsDarkenedInOneDraw) {
  file_writer::SpriteBankDesc desc;
  desc.textures.push_back(PictureTexture(255));
  desc.sprites.push_back(file_writer::SpriteInTexture(0, desc.textures[0], 0, 0, 16, 12));
  sandbox_->folder.WriteFile("SCREENS/LOGO1.SPR", file_writer::WriteSpriteBank(desc));
  const float progress[] = {0.0f, 0.3f, 0.75f};
  auto run = [&](MENU* logo, std::vector<BACK_BUFFER_PIXELS>* shown, std::vector<UINT>* draws) {
    MENU_CONTROLLER controller;
    controller.Push(new START_MENU, TRANSITION_NONE);
    controller.Push(logo, TRANSITION_NONE);
    controller.Pop(TRANSITION_FADE_OUT);
    ASSERT_EQ(controller.outgoing, logo);
    WindowedReset();
    Scribble();
    for (float p : progress) {
      controller.transition_progress = p;
      const UINT before = DrawCount();
      controller.Draw(false);
      draws->push_back(DrawCount() - before);
      shown->push_back(ReadBackBuffer(card_->device));
      EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    controller.transition_kind = TRANSITION_NONE;
  };
  std::vector<BACK_BUFFER_PIXELS> layered, darkened;
  std::vector<UINT> layered_draws, darkened_draws;
  run(new LAYERED_LOGO, &layered, &layered_draws);
  run(new LOGO_MENU(LOGO_FIRST), &darkened, &darkened_draws);
  for (size_t i = 0; i < std::size(progress); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(darkened[i].width, 640u);
    EXPECT_LE(GreatestDifference(darkened[i], layered[i]), 1) << "a level of rounding at most";
    EXPECT_EQ(darkened_draws[i], 1u);
    EXPECT_EQ(layered_draws[i], 2u);  // the logo and the black over it
  }
}

// A fade to black between menus that draw nothing (the start-up's invisible
// menus): with no race drawn into the frame, the frame is black whatever the
// back buffer held, with nothing drawn over the black; over a race, the
// black goes over the race's view as it fades.
TEST_F(MenuPictureOnGlDevice, AFadeBetweenMenusThatDrawNothingIsBlackWithNoRaceUnderIt) {
  const float progress[] = {0.0f, 0.3f, 0.75f};
  for (const bool over_race : {false, true}) {
    SCOPED_TRACE(over_race ? "over a race" : "no race");
    MENU_CONTROLLER controller;
    controller.Push(new START_MENU, TRANSITION_NONE);
    controller.Replace(new START_MENU, TRANSITION_FADE_OUT);
    ASSERT_EQ(controller.background_mode, BACKGROUND_VEIL);
    WindowedReset();
    Scribble();  // an earlier frame, or the race's view
    for (float p : progress) {
      SCOPED_TRACE(p);
      if (over_race) Scribble();
      controller.transition_progress = p;
      const UINT before = DrawCount();
      controller.Draw(over_race);
      const UINT draws = DrawCount() - before;
      const BACK_BUFFER_PIXELS shown = ReadBackBuffer(card_->device);
      ASSERT_EQ(shown.width, 640u);
      const uint32_t middle = shown.pixels[240 * 640 + 320] & 0xFFFFFFu;
      if (!over_race) {
        EXPECT_EQ(draws, 0u);
        const size_t lit = size_t(std::count_if(shown.pixels.begin(), shown.pixels.end(),
                                                [](uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }));
        EXPECT_EQ(lit, 0u) << "pixels not black";
      } else {
        // Magenta under black at alpha p.
        const int expected = int(std::lround(255.0f * (1.0f - p)));
        EXPECT_NEAR(int((middle >> 16) & 255), expected, 2) << std::hex << middle;
        EXPECT_EQ(middle & 0xFF00u, 0u) << std::hex << middle;
      }
      EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    controller.transition_kind = TRANSITION_NONE;
  }
}
