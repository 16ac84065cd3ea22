// The picture store: the shop's picture files (logo, signature, product pictures, slips,
// repair photos) in "<app folder>/images", each under a picture name; the database holds
// only references to them. The type of a picture is taken from its bytes, never from its
// name. Failures are thrown as CommandFailure with a dotted key ("image.bad_name").
// Stateless; any thread. Only write and import create the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host {

class ChosenPaths;

inline constexpr std::size_t kImageMaxBytes = 10'485'760;
inline constexpr std::size_t kImageSizesMaxNames = 500;
inline constexpr int kImageImportAttempts = 5;

// stem "." ext: a stem of 1 to 101 ASCII letters, digits, "_" and "-" starting with a
// letter or digit, not a device name (con, prn, aux, nul, com1-9, lpt1-9); ext exactly
// jpg, jpeg, png or webp.
bool isPictureName(std::string_view name);
// "jpg", "png" or "webp" from the bytes; throws "image.too_large" / "image.not_picture".
std::string pictureExtension(std::string_view bytes);
std::string toBase36(std::uint64_t value);
// The name of an imported picture: base36(ms) "-" base36(random mod 36^8) "." ext.
std::string importedPictureName(std::uint64_t unixMs, std::uint64_t random, std::string_view ext);

struct ImageSize {
  std::string name;
  std::uint64_t size = 0;
};

class PictureStore {
 public:
  explicit PictureStore(std::optional<std::filesystem::path> appFolder);
  static PictureStore forApp();

  std::filesystem::path folder() const;  // "image.no_folder" when there is no app folder

  void write(std::string_view name, std::string_view bytes);
  std::string read(std::string_view name);
  void remove(std::string_view name);
  std::vector<std::string> present(const std::vector<std::string>& names);
  std::vector<ImageSize> sizes(const std::vector<std::string>& names);
  // Imports a file the user chose; answers the new picture's name.
  std::string import(std::string_view path, const ChosenPaths& chosen);

 private:
  void ensureFolder(const std::filesystem::path& dir);
  std::optional<std::filesystem::path> appFolder_;
};

}  // namespace vorn::host
