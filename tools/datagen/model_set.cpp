/*
 * Builds every 3D file of a title's data set. Each of the nine levels is made on its own
 * std::async task, one per course and mode, while the object banks are packed on the calling
 * thread in the meantime. A level task builds its bank, checks it, can draw a picture of it, and
 * packs it plain. A failed check throws inside the task, and get() rethrows it when the results
 * are collected. Files come out object banks first, then levels in course-major, mode-minor order.
 */
#include "tools/datagen/model_set.h"

#include <future>
#include <stdexcept>

#include "tools/datagen/course_bank.h"
#include "tools/datagen/course_check.h"
#include "tools/datagen/course_picture.h"
#include "tools/datagen/model_banks.h"

namespace {

// Banks are written plain: a load then reads them straight into place and
// inflates nothing. They take about three times the disk of compressed ones,
// but inflating was a tenth of a course load's CPU.
constexpr BANK_PACKING kBankPacking = BANK_PACKING::PLAIN;

// Takes every three indices as one triangle; integer division drops any leftover, so 7 indices
// count as 2.
size_t TriangleCount(const MODEL_BANK_WRITER& bank) {
  size_t count = 0;
  for (const BANK_ENTITY& entity : bank.entities) count += entity.indices.size() / 3;
  return count;
}

MODEL_FILE Level(TITLE title, int course, COURSE_MODE mode, const std::string& png_folder) {
  // Courses are numbered from one in file names: course 0 in slalom mode becomes "levels/level1"
  // plus that mode's suffix.
  const std::string name = "levels/level" + std::to_string(course + 1) + ModeSuffix(mode);
  const MODEL_BANK_WRITER bank = CourseBank(title, course, mode);
  const COURSE_REPORT report = CheckCourse(bank, title, mode);
  if (!report.problems.empty()) {
    std::string text = name + " fails its checks:";
    for (const std::string& problem : report.problems) text += "\n  " + problem;
    throw std::runtime_error(text);
  }
  if (!png_folder.empty())
    WriteCoursePicture(bank, png_folder + "/level" + std::to_string(course + 1) + ModeSuffix(mode) + ".png");
  // The picture is written only after the checks pass, so a failing level leaves no picture.
  return {name + ".3df", bank.Write(kBankPacking).file, TriangleCount(bank)};
}

}  // namespace

std::vector<MODEL_FILE> ModelFiles(TITLE title, const std::string& png_folder) {
  std::vector<std::future<MODEL_FILE>> levels;
  for (int course = 0; course < 3; ++course)
    for (COURSE_MODE mode : {COURSE_MODE::kRace, COURSE_MODE::kTokenDash, COURSE_MODE::kSlalom})
      levels.push_back(std::async(std::launch::async, Level, title, course, mode, png_folder));
  std::vector<MODEL_FILE> files;
  for (const NAMED_BANK& named : ObjectBanks(title))
    files.push_back({named.path, named.bank.Write(kBankPacking).file, TriangleCount(named.bank)});
  // Waits for each level in launch order; the first level that threw stops the collection with its
  // exception.
  for (auto& level : levels) files.push_back(level.get());
  return files;
}
