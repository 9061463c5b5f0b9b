#pragma once
// A title's generated data set copied into a fresh folder under the system's
// temporary folder and made the current folder, as the programs run from
// their data; the previous current folder comes back and the copy is
// removed when the object goes.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TITLE_DATA_FOLDER {
 public:
  // `data_root` holds a folder per title, `title_folder` names one; the copy
  // is named `prefix` and the process id, so test programs run side by side.
  TITLE_DATA_FOLDER(const std::filesystem::path& data_root, const std::string& title_folder,
                    const std::string& prefix)
      : previous_(std::filesystem::current_path()),
        path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::copy(data_root / title_folder, path_, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(path_);
  }
  ~TITLE_DATA_FOLDER() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TITLE_DATA_FOLDER(const TITLE_DATA_FOLDER&) = delete;
  TITLE_DATA_FOLDER& operator=(const TITLE_DATA_FOLDER&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_, path_;
};
