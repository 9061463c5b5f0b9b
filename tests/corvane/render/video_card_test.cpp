// Video cards on the recording fake device: the mode list, the choice of mode
// and depth format, texture-format fallbacks, device creation, the default
// resources, mode switches and the settings section.
#include "corvane/render/video_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/foundation/window.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fatal.h"

using d3d8::AdapterConfig;

namespace {

// Fills D3DDISPLAYMODE in its field order of width, height, refresh rate and format; most modes
// need no particular refresh, so it defaults to 60.
D3DDISPLAYMODE Mode(UINT width, UINT height, D3DFORMAT format, UINT refresh = 60) {
  return D3DDISPLAYMODE{width, height, refresh, format};
}

// Keeps the default fake adapter's desktop, depth, texture and multisample settings and replaces
// only its mode list.
AdapterConfig AdapterWithModes(std::vector<D3DDISPLAYMODE> modes) {
  AdapterConfig config = d3d8::FakeAdapter();
  config.modes = std::move(modes);
  return config;
}

// Settings lines for one card section; the two differ only in FullScreen, so tests can compare
// windowed and full-screen outcomes at the same size and depth.
const char kWindowed800[] = "Active=1\nFullScreen=0\nWidth=800\nHeight=600\nBitsPerPixel=16\n";
const char kFullScreen800[] = "Active=1\nFullScreen=1\nWidth=800\nHeight=600\nBitsPerPixel=16\n";

class VideoCardTest : public ::testing::Test {
 protected:
  // Subclasses pass their own adapter list; the FAKE_GRAPHICS built from it stands in for the
  // interface, the window and the settings file for the whole test.
  explicit VideoCardTest(std::vector<AdapterConfig> adapters = {d3d8::FakeAdapter()}) : graphics_(adapters) {}

  // A card of adapter 0 with these settings lines, constructed but not opened.
  VIDEO_CARD* Card(const std::string& lines) {
    // The card's section must be written before the interface and window are opened and the card
    // is made, so that the card reads these lines.
    graphics_.WriteSettings(FAKE_GRAPHICS::CardSection(0, lines));
    graphics_.OpenInterfaceAndWindow();
    // The card is left unopened so tests can call GetAdapterModes, FindMode or CheckTextureFormats
    // directly, or call Open themselves.
    return graphics_.MakeCard(0);
  }
  VIDEO_CARD* OpenCard(const std::string& lines) {
    VIDEO_CARD* card = Card(lines);
    card->Open();
    return card;
  }

  FAKE_GRAPHICS graphics_;
};

// ---- Pixel formats ----

TEST(PixelFormat, DescribesColourAndDepthFormats) {
  struct Row {
    D3DFORMAT format;
    uint32_t flags;
    int32_t texture_class;
    uint16_t bits, bytes;
    uint32_t alpha_mask, red_mask;
    uint16_t depth_bits, stencil_bits, depth_bytes;
  };
  // X8R8G8B8 reports 24 bits in 4 bytes and X1R5G5B5 15 bits in 2; depth formats report no colour
  // bits or bytes. Class 13 is given to every format with no texture code of its own, depth
  // formats included.
  const Row rows[] = {
      {D3DFMT_R8G8B8, PIXEL_FORMAT_COLOUR, 1, 24, 3, 0, 0xFF0000, 0, 0, 0},
      {D3DFMT_A8R8G8B8, PIXEL_FORMAT_COLOUR, 2, 32, 4, 0xFF000000, 0xFF0000, 0, 0, 0},
      {D3DFMT_X8R8G8B8, PIXEL_FORMAT_COLOUR, 7, 24, 4, 0, 0xFF0000, 0, 0, 0},
      {D3DFMT_R5G6B5, PIXEL_FORMAT_COLOUR, 5, 16, 2, 0, 0xF800, 0, 0, 0},
      {D3DFMT_X1R5G5B5, PIXEL_FORMAT_COLOUR, 13, 15, 2, 0, 0x7C00, 0, 0, 0},
      {D3DFMT_A1R5G5B5, PIXEL_FORMAT_COLOUR, 4, 16, 2, 0x8000, 0x7C00, 0, 0, 0},
      {D3DFMT_A4R4G4B4, PIXEL_FORMAT_COLOUR, 6, 16, 2, 0xF000, 0xF00, 0, 0, 0},
      {D3DFMT_A8, PIXEL_FORMAT_COLOUR, 13, 8, 1, 0xFF, 0, 0, 0, 0},
      {D3DFMT_X4R4G4B4, PIXEL_FORMAT_COLOUR, 13, 12, 2, 0, 0xF00, 0, 0, 0},
      {D3DFMT_D16, PIXEL_FORMAT_DEPTH, 13, 0, 0, 0, 0, 16, 0, 2},
      {D3DFMT_D15S1, PIXEL_FORMAT_DEPTH, 13, 0, 0, 0, 0, 15, 1, 2},
      {D3DFMT_D24S8, PIXEL_FORMAT_DEPTH, 13, 0, 0, 0, 0, 24, 8, 4},
      {D3DFMT_D24X4S4, PIXEL_FORMAT_DEPTH, 13, 0, 0, 0, 0, 24, 4, 4},
      {D3DFMT_D32, PIXEL_FORMAT_DEPTH, 13, 0, 0, 0, 0, 32, 0, 4},
  };
  for (const Row& row : rows) {
    // The format's numeric value labels the row, so a failure names which format went wrong.
    SCOPED_TRACE(int(row.format));
    PIXEL_FORMAT format;
    format.Init(row.format);
    EXPECT_EQ(format.flags, row.flags);
    EXPECT_EQ(format.format, uint32_t(row.format));
    EXPECT_EQ(format.texture_class, row.texture_class);
    EXPECT_EQ(format.bits_per_pixel, row.bits);
    EXPECT_EQ(format.bytes_per_pixel, row.bytes);
    EXPECT_EQ(format.alpha_mask, row.alpha_mask);
    EXPECT_EQ(format.red_mask, row.red_mask);
    EXPECT_EQ(format.depth_bits, row.depth_bits);
    EXPECT_EQ(format.stencil_bits, row.stencil_bits);
    EXPECT_EQ(format.depth_bytes_per_pixel, row.depth_bytes);
  }
}

TEST(PixelFormat, UnknownFormatIsFatal) {
  PIXEL_FORMAT format;
  // The message carries the rejected format as a decimal number; D3DFMT_L8 is 50.
  EXPECT_FATAL(format.Init(D3DFMT_L8), "PIXEL_FORMAT::Init, Invalid Pixel Format 50");
}

// ---- The mode list ----

class ModeListTest : public VideoCardTest {
 protected:
  // Trace of the expected list: 320x240 and 640x400 fall below 640x480 and are dropped; the two
  // 640x480 R5G6B5 modes collapse into one that keeps the first refresh, 60; the two 800x600
  // X8R8G8B8 modes keep the first, 75. That leaves 2 modes.
  ModeListTest()
      : VideoCardTest({AdapterWithModes({Mode(640, 480, D3DFMT_R5G6B5, 60), Mode(320, 240, D3DFMT_R5G6B5),
                                         Mode(640, 480, D3DFMT_R5G6B5, 85), Mode(640, 400, D3DFMT_X8R8G8B8),
                                         Mode(800, 600, D3DFMT_X8R8G8B8, 75), Mode(800, 600, D3DFMT_X8R8G8B8, 60)})}) {}
};

TEST_F(ModeListTest, ListsEachSizeAndFormatOnceFrom640x480Up) {
  VIDEO_CARD* card = Card(kWindowed800);
  card->GetAdapterModes();
  // Enumerating again must rebuild rather than append, or mode_count would double to 4.
  card->GetAdapterModes();  // a second enumeration adds nothing
  ASSERT_EQ(card->mode_count, 2);
  EXPECT_EQ(card->modes[0].width, 640u);
  EXPECT_EQ(card->modes[0].refresh_rate, 60u);
  EXPECT_EQ(card->modes[0].bits_per_pixel, 16);
  EXPECT_EQ(card->modes[1].width, 800u);
  EXPECT_EQ(card->modes[1].refresh_rate, 75u);
  // X8R8G8B8 counts as 24 bits per pixel, as the pixel-format table shows, not 32.
  EXPECT_EQ(card->modes[1].bits_per_pixel, 24);
}

TEST_F(VideoCardTest, DepthFormatsAreListedInTheirCheckingOrder) {
  AdapterConfig config = d3d8::FakeAdapter();
  // The adapter offers its depth formats out of order; the card lists them in its own checking
  // order, D16, D24S8, D24X8, D32, whatever order the adapter gave.
  config.depth_formats = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D24S8};
  FAKE_GRAPHICS graphics({config});
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, kWindowed800));
  graphics.OpenInterfaceAndWindow();
  VIDEO_CARD* card = graphics.MakeCard(0);
  card->GetAdapterModes();
  ASSERT_GT(card->mode_count, 0);
  const DISPLAY_MODE& mode = card->modes[0];
  ASSERT_EQ(mode.depth_format_count, 4);
  EXPECT_EQ(mode.depth_formats[0].format, uint32_t(D3DFMT_D16));
  EXPECT_EQ(mode.depth_formats[1].format, uint32_t(D3DFMT_D24S8));
  EXPECT_EQ(mode.depth_formats[2].format, uint32_t(D3DFMT_D24X8));
  EXPECT_EQ(mode.depth_formats[3].format, uint32_t(D3DFMT_D32));
}

// ---- Texture formats ----

TEST_F(VideoCardTest, TextureCodesFallBackToTheFirstAvailableFormat) {
  struct Case {
    const char* name;
    std::vector<D3DFORMAT> formats;
    int32_t classes[TEXTURE_FORMAT_CODES];
  };
  // Class 13 marks a code with no usable format. With only A8R8G8B8 offered, most codes fall back
  // to its class, 2, but codes 5, 8 and 9 get none. With only 16-bit formats, code 1 falls to
  // R5G6B5's class 5 and code 0 to A4R4G4B4's class 6.
  const Case cases[] = {
      {"every format", d3d8::FakeAdapter().texture_formats, {4, 1, 2, 4, 4, 5, 6, 7, 8, 9, 13, 13, 13}},
      {"only A8R8G8B8", {D3DFMT_A8R8G8B8}, {2, 2, 2, 2, 2, 13, 2, 2, 13, 13, 13, 13, 13}},
      {"16-bit only", {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4}, {6, 5, 6, 6, 6, 5, 6, 13, 5, 13, 13, 13, 13}},
      {"no textures", {}, {13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13}},
  };
  // One card serves every case; only the interface it checks against changes.
  VIDEO_CARD* card = Card(kWindowed800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterConfig config = d3d8::FakeAdapter();
    config.texture_formats = c.formats;
    // A separate fake Direct3D object offers just this case's texture formats; it is swapped in
    // around the check and swapped out and released after, so the fixture's own interface is back
    // before the next case.
    IDirect3D8* direct3d = d3d8::CreateFakeDirect3D8({config});
    std::swap(direct3d, Direct3DInterface);
    // Only the mode's format is set; CheckTextureFormats fills texture_class for every code from
    // the interface's answers.
    DISPLAY_MODE mode{};
    mode.format = D3DFMT_X8R8G8B8;
    card->CheckTextureFormats(&mode);
    std::swap(direct3d, Direct3DInterface);
    direct3d->Release();
    for (int32_t code = 0; code < TEXTURE_FORMAT_CODES; ++code)
      EXPECT_EQ(mode.texture_class[code], c.classes[code]) << "code " << code;
  }
}

TEST(TextureCodes, MapToTheirDirect3DFormats) {
  const D3DFORMAT expected[] = {D3DFMT_P8,      D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DFMT_A1R5G5B5,
                                D3DFMT_R5G6B5,  D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, D3DFMT_DXT1,    D3DFMT_V8U8,
                                D3DFMT_UNKNOWN, D3DFMT_UNKNOWN,  D3DFORMAT(8)};
  // Codes 3, 10 and 11 have no Direct3D format; codes outside 0 to 12, such as -1 and 13, also
  // give D3DFMT_UNKNOWN rather than reading past the table.
  for (int32_t code = 0; code < TEXTURE_FORMAT_CODES; ++code) EXPECT_EQ(TextureCodeFormat(code), expected[code]);
  EXPECT_EQ(TextureCodeFormat(-1), D3DFMT_UNKNOWN);
  EXPECT_EQ(TextureCodeFormat(13), D3DFMT_UNKNOWN);
}

// ---- Mode and depth choice ----

struct FindCase {
  const char* name;
  bool full_screen;
  int32_t bits;
  D3DFORMAT desktop;
  // The format FindMode is expected to choose; D3DFMT_UNKNOWN means FindMode must return false.
  D3DFORMAT mode_format;  // D3DFMT_UNKNOWN: no mode found
  D3DFORMAT depth_format;
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class FindModeTest : public VideoCardTest, public ::testing::WithParamInterface<FindCase> {
 protected:
  // The adapter depends on GetParam, so each case gets its own desktop format before the fixture's
  // FAKE_GRAPHICS is built.
  FindModeTest() : VideoCardTest({Adapter()}) {}
  static AdapterConfig Adapter() {
    // Five 800x600 formats in this order, so every case shows which of several formats of equal
    // size FindMode takes first.
    AdapterConfig config = AdapterWithModes({Mode(800, 600, D3DFMT_X1R5G5B5), Mode(800, 600, D3DFMT_R5G6B5),
                                             Mode(800, 600, D3DFMT_A8R8G8B8), Mode(800, 600, D3DFMT_X8R8G8B8),
                                             Mode(800, 600, D3DFMT_R8G8B8), Mode(1024, 768, D3DFMT_R5G6B5)});
    config.desktop.Format = GetParam().desktop;
    config.depth_formats = {D3DFMT_D16, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24S8};
    return config;
  }
};

TEST_P(FindModeTest, ChoosesTheFirstMatchingModeAndDepthFormat) {
  const FindCase& c = GetParam();
  VIDEO_CARD* card = Card(std::string("FullScreen=") + (c.full_screen ? "1" : "0") + "\n");
  D3DDISPLAYMODE desktop{};
  Direct3DInterface->GetAdapterDisplayMode(0, &desktop);
  PIXEL_FORMAT desktop_format;
  desktop_format.Init(desktop.Format);
  // The card is not opened, so its desktop depth is set by hand from the desktop format: 4 bytes
  // for X8R8G8B8 gives 32, 2 bytes for R5G6B5 gives 16.
  card->desktop_bits = 8 * desktop_format.bytes_per_pixel;
  card->GetAdapterModes();
  int32_t mode = -1, depth = -1;
  // The fourth argument is the stencil bits asked for; 0 here leaves has_stencil at 0 whichever
  // depth format is chosen.
  const bool found = card->FindMode(800, 600, c.bits, 0, &mode, &depth);
  ASSERT_EQ(found, c.mode_format != D3DFMT_UNKNOWN);
  if (!found) return;
  EXPECT_EQ(card->modes[mode].format, uint32_t(c.mode_format));
  EXPECT_EQ(card->modes[mode].depth_formats[depth].format, uint32_t(c.depth_format));
  EXPECT_EQ(card->has_depth, 1);
  EXPECT_EQ(card->has_stencil, 0);
}

// Expected choices: 16 and 15 bits both take X1R5G5B5, the first 16-bit mode listed; 32 takes
// A8R8G8B8 and 24 takes X8R8G8B8, each ahead of R8G8B8; nothing has 8 bits. Full screen takes D16,
// the first in checking order.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindModeTest,
    ::testing::Values(FindCase{"full16", true, 16, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_D16},
                      FindCase{"full15", true, 15, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_D16},
                      FindCase{"full32", true, 32, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D16},
                      FindCase{"full24", true, 24, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16},
                      FindCase{"full8", true, 8, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
                      // In a window only depth formats of the desktop's bytes per pixel qualify.
                      FindCase{"window32on32", false, 32, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
                      FindCase{"window16on32", false, 16, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_D24S8},
                      FindCase{"window16on16", false, 16, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_D16}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(VideoCardTest, AskingForStencilSkipsDepthFormatsWithoutIt) {
  VIDEO_CARD* card = Card(kFullScreen800);
  card->GetAdapterModes();
  int32_t mode = -1, depth = -1;
  // With one stencil bit asked for, D16 is skipped for D24S8 and has_stencil is set; no format has
  // 9 stencil bits, so that request fails outright.
  ASSERT_TRUE(card->FindMode(800, 600, 16, 1, &mode, &depth));
  EXPECT_EQ(card->modes[mode].depth_formats[depth].format, uint32_t(D3DFMT_D24S8));
  EXPECT_EQ(card->has_stencil, 1);
  EXPECT_FALSE(card->FindMode(800, 600, 16, 9, &mode, &depth));
}

TEST_F(VideoCardTest, WindowedCardTakesTheDesktopDepthAndItsPair) {
  // The desktop is 32 bits but the adapter has only 16- and 24-bit modes of this size, so the
  // window falls back to the 24-bit mode and takes a 4-byte depth format matching the desktop.
  AdapterConfig config = AdapterWithModes({Mode(800, 600, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R8G8B8)});
  config.desktop = Mode(1024, 768, D3DFMT_X8R8G8B8);
  config.depth_formats = {D3DFMT_D16, D3DFMT_D24S8};
  FAKE_GRAPHICS graphics({config});
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, kWindowed800));
  graphics.OpenInterfaceAndWindow();
  VIDEO_CARD* card = graphics.MakeCard(0);
  card->Open();
  // No 32-bit mode of that size: the paired depth, 24 bits, serves.
  EXPECT_EQ(card->present_parameters.BackBufferFormat, D3DFMT_R8G8B8);
  EXPECT_EQ(card->present_parameters.AutoDepthStencilFormat, D3DFMT_D24S8);
  // Open reads the desktop's size and depth from the adapter's current display mode.
  EXPECT_EQ(card->desktop_width, 1024);
  EXPECT_EQ(card->desktop_height, 768);
  EXPECT_EQ(card->desktop_bits, 32);
}

// A size the adapter does not offer (or one that could not be read) becomes
// the nearest size it offers, else a 640x480 window, and the settings file
// is written again at once. The fake adapter offers 640x480, 800x600 and
// 1024x768.
TEST_F(VideoCardTest, MissingModeFallsBackToTheNearestModeThenA640x480Window) {
  struct Case {
    const char* lines;
    int32_t width, height;
    bool full_screen;
  };
  // 1000x700 goes to the nearest offered size, 1024x768; an unreadable or negative size gives
  // 640x480; sizes past the largest give 1024x768. Full screen with 8 bits finds no mode at any
  // size and ends as a 640x480 window.
  const Case cases[] = {
      {"Active=1\nFullScreen=1\nWidth=1000\nHeight=700\nBitsPerPixel=15\n", 1024, 768, true},
      {"Active=1\nFullScreen=0\nWidth=1000\nHeight=700\nBitsPerPixel=16\n", 1024, 768, false},
      {"Active=1\nFullScreen=1\nWidth=abc\nHeight=600\nBitsPerPixel=16\n", 640, 480, true},
      {"Active=1\nFullScreen=0\nWidth=100000\nHeight=100000\nBitsPerPixel=16\n", 1024, 768, false},
      {"Active=1\nFullScreen=0\nWidth=-5\nHeight=-2147483648\nBitsPerPixel=16\n", 640, 480, false},
      // No full-screen mode of 8 bits at any size.
      {"Active=1\nFullScreen=1\nWidth=800\nHeight=600\nBitsPerPixel=8\n", 640, 480, false},
      // Depths beyond any a mode has read as the default, 16.
      {"Active=1\nFullScreen=1\nWidth=800\nHeight=600\nBitsPerPixel=2147483647\n", 800, 600, true},
      {"Active=1\nFullScreen=1\nWidth=800\nHeight=600\nBitsPerPixel=-2147483648\n", 800, 600, true},
      {"Active=1\nFullScreen=0\nWidth=2147483647\nHeight=2147483647\nBitsPerPixel=16\n", 1024, 768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Each case builds its own FAKE_GRAPHICS with the default adapter, so it starts from a fresh
    // settings file.
    FAKE_GRAPHICS graphics;
    graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, c.lines));
    graphics.OpenInterfaceAndWindow();
    VIDEO_CARD* card = graphics.MakeCard(0);
    card->Open();
    EXPECT_EQ(card->settings->width, c.width);
    EXPECT_EQ(card->settings->height, c.height);
    EXPECT_EQ(card->settings->full_screen, c.full_screen);
    EXPECT_EQ(card->present_parameters.BackBufferWidth, UINT(c.width));
    EXPECT_EQ(card->present_parameters.BackBufferHeight, UINT(c.height));
    EXPECT_EQ(card->present_parameters.Windowed, c.full_screen ? FALSE : TRUE);
    const std::string written = graphics.ReadSettings();
    // The trailing newline keeps, for example, Width=1024 from matching a longer number that
    // merely begins with it.
    EXPECT_NE(written.find("Width=" + std::to_string(c.width) + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("FullScreen=" + std::string(c.full_screen ? "1" : "0")), std::string::npos) << written;
  }
}

// A window the display could not hold would overhang it: through the whole
// graphics start-up, a window larger than the desktop becomes the largest
// listed size inside it, and the settings file says so at once. A display
// smaller than every mode gets the smallest, 640x480; full screen covers the
// display whatever the mode's size.
TEST(WindowOnASmallDisplay, ALargerWindowFallsBackToTheLargestModeThatFits) {
  struct Case {
    UINT desktop_width, desktop_height;
    bool every_size;  // the common sizes up to 3840x2160, the desktop's own not among them
    const char* lines;
    int32_t width, height;
    bool full_screen;
  };
  // On a 1300x1000 desktop a 1600x1200 window becomes 1280x960, the largest listed size inside it;
  // on 1000x700, 1024x768 is too tall, so 800x600. A 600x400 desktop gets 640x480 although it
  // overhangs, and full screen keeps 800x600 on a 640x480 desktop.
  const Case cases[] = {
      {640, 480, false, kWindowed800, 640, 480, false},
      {800, 600, false, kWindowed800, 800, 600, false},
      {1024, 768, true, "Active=1\nFullScreen=0\nWidth=1280\nHeight=1024\n", 1024, 768, false},
      {1300, 1000, true, "Active=1\nFullScreen=0\nWidth=1600\nHeight=1200\n", 1280, 960, false},
      {1000, 700, true, "Active=1\nFullScreen=0\nWidth=1024\nHeight=768\n", 800, 600, false},
      {600, 400, false, kWindowed800, 640, 480, false},
      {640, 480, false, kFullScreen800, 800, 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.desktop_width) + "x" + std::to_string(c.desktop_height) + " " + c.lines);
    AdapterConfig config = d3d8::StandardAdapter(c.desktop_width, c.desktop_height);
    // Replacing the modes with the common sizes up to 3840x2160 leaves the desktop's own size,
    // such as 1300x1000, out of the list, so the fit cannot simply take it.
    if (c.every_size) config.modes = d3d8::StandardModes(3840, 2160);
    FAKE_GRAPHICS graphics({config});
    graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, c.lines));
    // Start runs the full graphics start-up and leaves the card in VideoCards[0], so the window,
    // the settings file and the device are all checked after the same path.
    graphics.Start();
    VIDEO_CARD* card = VideoCards[0];
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->present_parameters.BackBufferWidth, UINT(c.width));
    EXPECT_EQ(card->present_parameters.BackBufferHeight, UINT(c.height));
    EXPECT_EQ(card->present_parameters.Windowed, c.full_screen ? FALSE : TRUE);
    // The window's own view of its mode must agree with the back buffer's size and windowing.
    const APP_DISPLAY_MODE shown = AppDisplayMode();
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_EQ(shown.full_screen, c.full_screen);
    const std::string written = graphics.ReadSettings();
    EXPECT_NE(written.find("Width=" + std::to_string(c.width) + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Height=" + std::to_string(c.height) + "\n"), std::string::npos) << written;
  }
}

// Only an adapter without a mode of the desktop's depth in any size is
// beyond the fallback.
TEST_F(VideoCardTest, NoModeOfTheDesktopsDepthAtAllIsFatal) {
  AdapterConfig config = AdapterWithModes({Mode(800, 600, D3DFMT_R5G6B5)});
  config.desktop = Mode(1024, 768, D3DFMT_X8R8G8B8);
  FAKE_GRAPHICS graphics({config});
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\nWidth=1000\nHeight=700\n"));
  graphics.OpenInterfaceAndWindow();
  VIDEO_CARD* card = graphics.MakeCard(0);
  // The card tries its final 640x480 fallback at the desktop's 32 bits with no stencil; with only
  // a 16-bit mode listed nothing matches, and Open ends in a fatal error naming that request.
  EXPECT_FATAL(card->Open(), "Unable to obtain video mode: 640x480 D32S0");
}

// ---- Multisampling ----

TEST_F(VideoCardTest, AntiAliasingNeedsFullScreenAndAPassingCheck) {
  struct Case {
    const char* lines;
    bool offered;
    D3DMULTISAMPLE_TYPE expected;
  };
  // Multisampling is used only when full screen, AntiAlias=1 and the adapter's check all hold;
  // failing any one gives D3DMULTISAMPLE_NONE.
  const Case cases[] = {
      {"Active=1\nFullScreen=1\nAntiAlias=1\n", true, D3DMULTISAMPLE_2_SAMPLES},
      {"Active=1\nFullScreen=1\nAntiAlias=1\n", false, D3DMULTISAMPLE_NONE},
      {"Active=1\nFullScreen=1\nAntiAlias=0\n", true, D3DMULTISAMPLE_NONE},
      {"Active=1\nFullScreen=0\nAntiAlias=1\n", true, D3DMULTISAMPLE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lines) + (c.offered ? "offered" : "not offered"));
    AdapterConfig config = d3d8::FakeAdapter();
    // With no multisample types offered the check fails, and multisample_available records 0 even
    // on a full-screen card.
    if (!c.offered) config.multisample_types.clear();
    FAKE_GRAPHICS graphics({config});
    graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, c.lines));
    graphics.OpenInterfaceAndWindow();
    VIDEO_CARD* card = graphics.MakeCard(0);
    card->Open();
    EXPECT_EQ(card->present_parameters.MultiSampleType, c.expected);
    EXPECT_EQ(card->caps.multisample_available, c.offered ? 1 : 0);
  }
}

// ---- Device creation ----

// Forwards to the fake Direct3D object and notes the vertex processing of
// every device creation.
class CreationLog : public IDirect3D8 {
 public:
  // Takes over the reference the caller holds on inner and adds none of its own; AddRef and
  // Release forward, so both objects share one count.
  CreationLog(IDirect3D8* inner, std::vector<DWORD>* log) : inner_(inner), log_(log) {}
  ULONG AddRef() override { return inner_->AddRef(); }
  ULONG Release() override {
    ULONG left = inner_->Release();
    // The wrapper deletes itself when the inner object's count reaches zero, so it lives exactly
    // as long as what it forwards to.
    if (left == 0) delete this;
    return left;
  }
  UINT GetAdapterCount() override { return inner_->GetAdapterCount(); }
  HRESULT GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER8* i) override {
    return inner_->GetAdapterIdentifier(a, f, i);
  }
  UINT GetAdapterModeCount(UINT a) override { return inner_->GetAdapterModeCount(a); }
  HRESULT EnumAdapterModes(UINT a, UINT m, D3DDISPLAYMODE* o) override { return inner_->EnumAdapterModes(a, m, o); }
  HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* o) override { return inner_->GetAdapterDisplayMode(a, o); }
  HRESULT CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, BOOL w) override {
    return inner_->CheckDeviceType(a, t, d, b, w);
  }
  HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) override {
    return inner_->CheckDeviceFormat(a, t, af, u, r, f);
  }
  HRESULT CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w, D3DMULTISAMPLE_TYPE m) override {
    return inner_->CheckDeviceMultiSampleType(a, t, f, w, m);
  }
  HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT r, D3DFORMAT d) override {
    return inner_->CheckDepthStencilMatch(a, t, af, r, d);
  }
  HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS8* c) override { return inner_->GetDeviceCaps(a, t, c); }
  HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD flags, D3DPRESENT_PARAMETERS* p,
                       IDirect3DDevice8** d) override {
    // The flags are logged before forwarding, so attempts that fail are recorded as well as the
    // one that succeeds.
    log_->push_back(flags);
    return inner_->CreateDevice(a, t, w, flags, p, d);
  }

 private:
  IDirect3D8* inner_;
  std::vector<DWORD>* log_;
};

// The adapter's capabilities choose the vertex processing before any device
// is made: no device is made only to read them.
TEST_F(VideoCardTest, VertexProcessingFollowsTheAdaptersCapabilities) {
  constexpr DWORD HW = D3DCREATE_HARDWARE_VERTEXPROCESSING, MIXED = D3DCREATE_MIXED_VERTEXPROCESSING,
                  SW = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  struct Case {
    const char* name;
    bool hardware_tnl;
    bool force_software;
    DWORD failing;
    std::vector<DWORD> attempts;
    DWORD created;
  };
  // With hardware T&L the first attempt is mixed, so a failing hardware-only mode changes nothing;
  // when mixed fails the card retries with software. Without hardware T&L, or with software
  // forced, only software is tried.
  const Case cases[] = {
      {"hardware T&L", true, false, 0, {MIXED}, MIXED},
      {"no hardware T&L", false, false, 0, {SW}, SW},
      {"software forced", true, true, 0, {SW}, SW},
      {"hardware processing unavailable", true, false, HW, {MIXED}, MIXED},
      {"mixed fails", true, false, MIXED, {MIXED, SW}, SW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterConfig config = d3d8::FakeAdapter();
    if (!c.hardware_tnl) config.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // Twelve stages are offered, above the cap of 8.
    config.caps.MaxSimultaneousTextures = 12;
    config.failing_vertex_processing = c.failing;
    FAKE_GRAPHICS graphics;
    graphics.WriteSettings(
        FAKE_GRAPHICS::CardSection(0, std::string(kWindowed800) + (c.force_software ? "ForceSoftwareTNL=1\n" : "")));
    std::vector<DWORD> attempts;
    // The interface and window are set directly rather than through OpenInterfaceAndWindow, so the
    // card creates its device through the logging wrapper.
    Direct3DInterface = new CreationLog(d3d8::CreateFakeDirect3D8({config}), &attempts);
    AppWindow = new APP_WINDOW;
    VIDEO_CARD* card = graphics.MakeCard(0);
    card->Open();
    ASSERT_EQ(attempts.size(), c.attempts.size());
    for (size_t i = 0; i < attempts.size(); ++i) {
      EXPECT_EQ(attempts[i] & (HW | MIXED | SW), c.attempts[i]) << "attempt " << i;
      // Every attempt, whatever its vertex processing, also asks for a multithreaded device.
      EXPECT_NE(attempts[i] & D3DCREATE_MULTITHREADED, 0u);
    }
    D3DDEVICE_CREATION_PARAMETERS parameters{};
    card->device->GetCreationParameters(&parameters);
    EXPECT_EQ(parameters.BehaviorFlags & (HW | MIXED | SW), c.created);
    // The capabilities are read either way; stages are capped at 8.
    EXPECT_EQ(card->caps.hardware_tnl, c.hardware_tnl && !c.force_software);
    EXPECT_EQ(card->caps.texture_stages, 8);
  }
}

TEST_F(VideoCardTest, NoDeviceAtAllIsADirect3DFailure) {
  AdapterConfig config = d3d8::FakeAdapter();
  // Every vertex-processing mode fails, so no device can be made at all.
  config.failing_vertex_processing =
      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  FAKE_GRAPHICS graphics({config});
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, kWindowed800));
  graphics.OpenInterfaceAndWindow();
  VIDEO_CARD* card = graphics.MakeCard(0);
  const std::string message = FatalMessage([&] { card->Open(); });
  // The fatal message names the source file and line, then D3DFAIL and the Direct3D error name.
  EXPECT_NE(message.find("video_card.cpp ("), std::string::npos) << message;
  EXPECT_NE(message.find(") : D3DFAIL : D3DERR_NOTAVAILABLE"), std::string::npos) << message;
}

TEST_F(VideoCardTest, CapabilitiesAreCopiedFromTheDevice) {
  AdapterConfig config = d3d8::FakeAdapter();
  config.caps.MaxVertexBlendMatrixIndex = 7;
  config.caps.MaxVertexBlendMatrices = 3;
  config.caps.MaxSimultaneousTextures = 3;
  config.caps.TextureOpCaps |= D3DTEXOPCAPS_BUMPENVMAP;
  config.caps.TextureAddressCaps &= ~D3DPTADDRESSCAPS_BORDER;
  // Only the low 16 bits of each shader version are kept: 0xFFFE0101 becomes 0x0101 and 0xFFFF0104
  // becomes 0x0104.
  config.caps.VertexShaderVersion = 0xFFFE0101;
  config.caps.PixelShaderVersion = 0xFFFF0104;
  config.caps.MaxPointSize = 32.0f;
  config.caps.MaxTextureWidth = 4096;
  config.caps.MaxTextureHeight = 1024;
  FAKE_GRAPHICS graphics({config});
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, kWindowed800));
  graphics.OpenInterfaceAndWindow();
  VIDEO_CARD* card = graphics.MakeCard(0);
  // Before Open the card assumes a single texture stage; the device's own count replaces it on
  // opening.
  EXPECT_EQ(card->caps.texture_stages, 1);
  card->Open();
  const VIDEO_CAPS& caps = card->caps;
  EXPECT_EQ(caps.max_vertex_blend_matrix_index, 7u);
  EXPECT_EQ(caps.max_vertex_blend_matrices, 3u);
  EXPECT_EQ(caps.texture_stages, 3);
  EXPECT_EQ(caps.bump_env_map, 1);
  EXPECT_EQ(caps.border_addressing, 0);
  EXPECT_EQ(caps.vertex_shader_version, 0x0101u);
  EXPECT_EQ(caps.pixel_shader_version, 0x0104u);
  EXPECT_EQ(caps.max_point_size, 32.0f);
  EXPECT_EQ(caps.max_texture_width, 4096.0f);
  EXPECT_EQ(caps.max_texture_height, 1024.0f);
  EXPECT_STREQ(card->description, "Fake Display Adapter");
}

// ---- Opening ----

TEST_F(VideoCardTest, OpenMakesTheDefaultResources) {
  VIDEO_CARD* card = OpenCard(kWindowed800);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  ASSERT_NE(fake, nullptr);
  // Texture slot 0 holds the screen texture.
  EXPECT_NE(dynamic_cast<TEXTURE_SCREEN*>(card->textures[0]), nullptr);
  ASSERT_GE(card->vertex_buffers.Count(), 2);
  for (int32_t slot = 0; slot < 2; ++slot) {
    VERTEX_BUFFER* buffer = card->vertex_buffers[slot];
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->vertex_count, 1000);
    EXPECT_EQ(buffer->index_count, 0);
    // Both default vertex buffers hold 1000 vertices and no indices, with a stride of 8 bytes for
    // each texture stage; slot 0 is in the managed pool and slot 1 in system memory.
    EXPECT_EQ(buffer->stride, 8 * card->caps.texture_stages);
    D3DVERTEXBUFFER_DESC desc{};
    buffer->vertex_buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, slot == 0 ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM);
  }
  // The shadow target is a clamped 64-wide texture at some slot above 0, the screen's slot.
  ASSERT_GT(card->shadow_texture, 0);
  TEXTURE* shadow = card->textures[card->shadow_texture];
  EXPECT_EQ(shadow->width, 64);
  EXPECT_NE(shadow->flags & TEXTURE_FLAG_CLAMP, 0u);
  ASSERT_EQ(card->shaders.Count(), 1);
  EXPECT_NE(card->shaders[0], nullptr);
  // The cache holds what the device holds.
  DWORD z_enable = 0;
  card->device->GetRenderState(D3DRS_ZENABLE, &z_enable);
  EXPECT_EQ(card->states.states().render[D3DRS_ZENABLE], z_enable);
  // Render state 0 is no Direct3D render state, so its cache entry stays unknown while real states
  // are filled from the device.
  EXPECT_EQ(card->states.states().render[0], STATE_UNKNOWN);
  // Windowed: the window takes the settings' size.
  EXPECT_EQ(AppDisplayMode().width, 800);
  EXPECT_EQ(AppDisplayMode().height, 600);
  EXPECT_FALSE(AppDisplayMode().full_screen);
}

TEST_F(VideoCardTest, PresentParametersFollowTheMode) {
  VIDEO_CARD* full = OpenCard(kFullScreen800);
  const D3DPRESENT_PARAMETERS& p = full->present_parameters;
  EXPECT_EQ(p.BackBufferWidth, 800u);
  EXPECT_EQ(p.BackBufferHeight, 600u);
  // A full-screen 16-bit card at 800x600 gets an R5G6B5 back buffer and D16 depth, one back buffer
  // with discard swapping and a lockable back buffer.
  EXPECT_EQ(p.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(p.BackBufferCount, 1u);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.Windowed, FALSE);
  EXPECT_EQ(p.hDeviceWindow, AppWindowHandle());
  EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
  EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(p.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
  EXPECT_TRUE(AppDisplayMode().full_screen);
}

TEST_F(VideoCardTest, MissingShadowTargetLeavesMinusOne) {
  AdapterConfig config = d3d8::FakeAdapter();
  // A 32x32 texture limit cannot hold the 64x64 shadow target; Open still completes and records -1
  // in place of a texture slot.
  config.caps.MaxTextureWidth = config.caps.MaxTextureHeight = 32;  // too small for 64 x 64
  FAKE_GRAPHICS graphics({config});
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, kWindowed800));
  graphics.OpenInterfaceAndWindow();
  VIDEO_CARD* card = graphics.MakeCard(0);
  card->Open();
  EXPECT_EQ(card->shadow_texture, -1);
}

// ---- Mode switches and resets ----

TEST_F(VideoCardTest, SetVideoModeOnAnOpenFullScreenCardSwitchesToAWindow) {
  VIDEO_CARD* card = OpenCard(kFullScreen800);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  fake->ClearCalls();
  // On an open full-screen card SetVideoMode resets the same device into a window rather than
  // making a new one, with copy swapping and no multisampling.
  ASSERT_TRUE(card->SetVideoMode());
  EXPECT_EQ(fake->CallTexts("Reset"), std::vector<std::string>{"Reset(800x600, format 22, windowed 1)"});
  EXPECT_FALSE(card->settings->full_screen);
  EXPECT_EQ(card->present_parameters.SwapEffect, D3DSWAPEFFECT_COPY);
  EXPECT_EQ(card->present_parameters.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_FALSE(AppDisplayMode().full_screen);
  EXPECT_EQ(AppDisplayMode().width, 800);
  ASSERT_EQ(card->shaders.Count(), 1);
  EXPECT_NE(card->shaders[0], nullptr);
  // The same device: a reset, not a new device.
  EXPECT_EQ(FAKE_GRAPHICS::Fake(card), fake);
  // The card is deleted here so its section is written back; the slot is cleared so nothing else
  // reaches the deleted card.
  delete card;
  VideoCards[0] = nullptr;
  EXPECT_NE(graphics_.ReadSettings().find("FullScreen=0\n"), std::string::npos);
}

TEST_F(VideoCardTest, ResetBringsTheCacheBackToTheDeviceDefaults) {
  VIDEO_CARD* card = OpenCard(kWindowed800);
  DWORD lighting_default = 0;
  card->device->GetRenderState(D3DRS_LIGHTING, &lighting_default);
  // Lighting is flipped from the device's default and a stage state is changed, so the reset has
  // cached values to undo.
  card->SetRenderState(D3DRS_LIGHTING, !lighting_default);
  card->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  ASSERT_TRUE(card->SetVideoMode());
  EXPECT_EQ(card->states.states().render[D3DRS_LIGHTING], lighting_default);
  // After the reset the cache holds the device's defaults again: the flipped lighting returns, and
  // stage 1's colour operation is back to D3DTOP_DISABLE.
  EXPECT_EQ(card->states.states().stage[1][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
  // The shadow target was given back before the reset and made again after it.
  ASSERT_GT(card->shadow_texture, 0);
  EXPECT_NE(card->textures[card->shadow_texture]->GetTexture(0, 0), nullptr);
}

TEST_F(VideoCardTest, ResetFailureIsFatalUnlessTheDeviceIsLost) {
  VIDEO_CARD* card = OpenCard(kWindowed800);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  // A reset that reports the device lost is not fatal: ResetDevice returns false and sets lost for
  // the next flip to retry; lost is cleared by hand before the next case.
  fake->FailNextResets(1, D3DERR_DEVICELOST);
  EXPECT_FALSE(card->ResetDevice());
  EXPECT_EQ(card->lost, 1);
  card->lost = 0;
  // Any other reset error, here out of video memory, ends in a fatal error naming it.
  fake->FailNextResets(1, D3DERR_OUTOFVIDEOMEMORY);
  const std::string message = FatalMessage([&] { card->ResetDevice(); });
  EXPECT_NE(message.find(") : D3DFAIL : D3DERR_OUTOFVIDEOMEMORY"), std::string::npos) << message;
}

TEST_F(VideoCardTest, DestroyingTheCardWritesItsSectionBack) {
  // Gamma and the frame-rate lock come from the settings lines, and shadows_on is changed in
  // memory, so the written section must carry both read and changed values.
  VIDEO_CARD* card = OpenCard("Active=1\nFullScreen=0\nGamma=1.5\nLockWindowFrameRate=25\n");
  card->settings->shadows_on = false;
  delete card;
  VideoCards[0] = nullptr;
  const std::string text = graphics_.ReadSettings();
  EXPECT_NE(text.find("Gamma=1.5"), std::string::npos) << text;
  EXPECT_NE(text.find("ShadowsOn=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LockWindowFrameRate=25"), std::string::npos) << text;
}

}  // namespace
