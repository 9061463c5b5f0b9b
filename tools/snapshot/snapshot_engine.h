#pragma once
// The engine brought up for one picture: a fresh working folder (the engine
// reads its files and writes its settings there, its one search path), the
// graphics start-up on the OpenGL device with a windowed card of the picture's size
// (SDL's offscreen driver unless another is asked for), and frames drawn with
// the primitive buffer and read back from the back buffer.
//
// Use: SNAPSHOT_ENGINE engine(640, 480); name = engine.AddFile(path);
// load name through the engine; engine.BeginFrame(colour); draw;
// SNAPSHOT_IMAGE image = engine.EndFrame();
#include <cstdint>
#include <string>
#include <vector>

class VIDEO_CARD;

struct SNAPSHOT_IMAGE {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

class SNAPSHOT_ENGINE {
 public:
  // Interface units are the picture's pixels.
  SNAPSHOT_ENGINE(uint32_t width, uint32_t height);
  // Shuts the engine down and removes the working folder.
  ~SNAPSHOT_ENGINE();
  SNAPSHOT_ENGINE(const SNAPSHOT_ENGINE&) = delete;
  SNAPSHOT_ENGINE& operator=(const SNAPSHOT_ENGINE&) = delete;

  // Copies a file into the working folder; returns the name the engine's
  // file system finds it by.
  std::string AddFile(const std::string& path);

  VIDEO_CARD* Card() const { return card_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

  // Clears to a colour, begins the scene and empties the primitive buffer.
  void BeginFrame(uint32_t clear_colour);
  // Draws the primitive buffer, ends the scene and reads the frame back.
  SNAPSHOT_IMAGE EndFrame();
  // Reads the back buffer as the last frame left it (a frame drawn through
  // a view of the engine's own, which begins and ends its scene itself).
  SNAPSHOT_IMAGE ReadFrame();

 private:
  void Shutdown();

  std::string previous_folder_;
  std::string folder_;
  uint32_t width_;
  uint32_t height_;
  VIDEO_CARD* card_ = nullptr;
  bool started_ = false;
};
