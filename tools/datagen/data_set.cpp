/*
 * Produces every file of one title under a folder. The music, the jingle and the model banks start
 * as parallel tasks. Meanwhile the string table and fonts are built and the texts are checked
 * against the fonts; a failed check throws before any file is written. Each file then goes through
 * OUTPUT_FOLDER, which creates directories, fails loudly and records relative paths. The futures
 * are read in order near the end, so a task's exception surfaces there.
 */
#include "tools/datagen/data_set.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>

#include "tools/datagen/effects.h"
#include "tools/datagen/glyph_font.h"
#include "tools/datagen/model_set.h"
#include "tools/datagen/music.h"
#include "tools/datagen/pictures.h"
#include "tools/datagen/sprite_bank_file.h"
#include "tools/datagen/text_fit.h"
#include "tools/datagen/texts.h"
#include "tools/file_writer/sound_file_writer.h"
#include "tools/file_writer/string_table_writer.h"

namespace {

// Writes files under one root and remembers each path, relative to the root, in write order.
class OUTPUT_FOLDER {
 public:
  explicit OUTPUT_FOLDER(const std::string& root) : root_(root) {}

  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path full = std::filesystem::path(root_) / path;
    // create_directories throws std::filesystem::error on failure.
    std::filesystem::create_directories(full.parent_path());
    std::ofstream file(full, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so both are caught here. The path is
    // recorded only after a successful write.
    if (!file) throw std::runtime_error("cannot write " + full.string());
    written_.push_back(path);
  }

  const std::vector<std::string>& Written() const { return written_; }

 private:
  std::string root_;
  std::vector<std::string> written_;
};

// Converts to 16-bit PCM and wraps it in the default sound format.
std::vector<uint8_t> Sound(const SIGNAL& signal) { return file_writer::SoundFile(file_writer::SOUND_FORMAT{}, ToPcm16(signal)); }

// The three game fonts and the system font.
std::map<std::string, SPRITE_BANK_DATA> Fonts(const std::string& png_folder) {
  const struct {
    const char* path;
    FONT_STYLE style;
  } fonts[] = {
      {"fonts/font1.spr", {16, false, false, 0.0, false}},
      {"fonts/font16.spr", {16, true, false, 0.0, true}},
      {"fonts/font30.spr", {30, true, true, 1.5, true}},
      {"fonts/font60.spr", {60, true, true, 2.5, true}},
  };
  // Keyed by path, so the fonts are later written in sorted path order: font1, font16, font30,
  // font60.
  std::map<std::string, SPRITE_BANK_DATA> banks;
  for (const auto& font : fonts) {
    std::string png;
    // For example, "fonts/font16.spr" gives png_folder + "/font16.png". When png_folder is empty,
    // png stays empty.
    if (!png_folder.empty()) png = png_folder + "/" + std::filesystem::path(font.path).stem().string() + ".png";
    banks[font.path] = GlyphFont(font.style, png);
  }
  return banks;
}

// Every menu and HUD text must fit where the game draws it.
void CheckTextsFit(TITLE title, const std::vector<std::string>& texts,
                   const std::map<std::string, SPRITE_BANK_DATA>& fonts) {
  // Throws one message with every problem on its own line.
  const std::vector<std::string> problems = TextFitProblems(title, texts, fonts);
  if (problems.empty()) return;
  std::string message = "texts that do not fit the screen:";
  for (const std::string& problem : problems) message += "\n  " + problem;
  throw std::runtime_error(message);
}

}  // namespace

std::vector<std::string> WriteDataSet(TITLE title, const std::string& folder, const DATA_SET_OPTIONS& options) {
  // Created first, because the tasks started below and the font code may write PNGs into it.
  if (!options.png_folder.empty()) std::filesystem::create_directories(options.png_folder);
  // The music takes longest: it renders while the rest is drawn.
  auto music = std::async(std::launch::async, [&] { return RaceMusic(options.sound_font); });
  auto jingle = std::async(std::launch::async, [&] { return TopThreeJingle(options.sound_font); });
  auto models = std::async(std::launch::async, [&] { return ModelFiles(title, options.png_folder); });

  const std::vector<std::string> texts = StringTableTexts(title);
  const std::map<std::string, SPRITE_BANK_DATA> fonts = Fonts(options.png_folder);
  // Runs before OUTPUT_FOLDER is made, so text that does not fit leaves the folder untouched.
  CheckTextsFit(title, texts, fonts);

  OUTPUT_FOLDER out(folder);
  out.Write("english.txf", file_writer::StringTableFile(texts));
  for (const auto& [path, bank] : fonts) out.Write(path, SpriteBankFile(bank));
  for (const auto& [path, bank] : PictureBanks(title, options.png_folder)) out.Write(path, SpriteBankFile(bank));
  for (const NAMED_SOUND& sound : GameEffects()) out.Write(sound.path, Sound(sound.signal));
  for (const NAMED_SOUND& sound : MenuEffects()) out.Write(sound.path, Sound(sound.signal));
  // get() blocks until the task ends and rethrows any exception from it; the jingle is awaited
  // before the music.
  out.Write("audio/jingles/top3.sdp", Sound(jingle.get()));
  out.Write("audio/music/race.sdp", Sound(music.get()));
  for (const MODEL_FILE& model : models.get()) out.Write(model.path, model.bytes);
  // The returned order is the order of writing.
  return out.Written();
}
