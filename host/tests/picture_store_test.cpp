// The picture store on real files: the picture-name rule, recognition by content and the
// size limit, the name of an imported picture, and the six commands' answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "images/commands.generated.hpp"
#include "images/picture_commands.hpp"
#include "images/picture_store.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace images;

// The eight signature bytes of a PNG and four filler characters make 12 bytes; the image_sizes
// check in the last test expects this same 12.
const std::string kPng("\x89PNG\r\n\x1A\n0000", 12);
const std::string kJpeg("\xFF\xD8\xFF", 3);
// The four size bytes are NULs, so they are given with an explicit length; read as a plain C
// string they would end at once and move "WEBP" away from offset 8.
const std::string kWebp = std::string("RIFF") + std::string("\0\0\0\0", 4) + "WEBPVP8 ";

// Pairs of cases mark the edges of the rule: 101 letters plus ".jpg" pass and 102 do not, com0
// passes while CON and Lpt3 are refused, and a second dot is refused even when both endings are
// picture types.
TEST(PictureName, Rule) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"logo.png", true},          {"A_1-b.webp", true},   {std::string(101, 'a') + ".jpg", true},
      {"com0.png", true},          {"photo.jpeg", true},   {".png", false},
      {"-ab.png", false},          {"logo.PNG", false},    {"logo.gif", false},
      {"photo.jpg.png", false},    {std::string(102, 'a') + ".jpg", false},
      {"CON.jpg", false},          {"Lpt3.png", false},    {"logo", false},
      {"a b.png", false},          {"../x.png", false},    {"é.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPictureName(c.name), c.ok) << c.name;
}

TEST(PictureBytes, RecognisedByContentWithinTheLimit) {
  std::string atLimit = kJpeg;
  // Growing the string keeps the three JPEG bytes in front, so this is a recognisable picture of
  // exactly kImageMaxBytes.
  atLimit.resize(kImageMaxBytes, '\0');
  // These bytes are both too many and no picture; the expected image.too_large fixes that the size
  // is judged before the content.
  std::string overLimit(kImageMaxBytes + 1, 'z');
  struct Case {
    const char* id;
    std::string bytes;
    std::string answer;
  } cases[] = {
      {"jpeg", kJpeg, "jpg"},
      {"png", kPng, "png"},
      {"webp", kWebp, "webp"},
      {"jpeg-at-limit", atLimit, "jpg"},
      {"over-limit-not-picture", overLimit, "image.too_large"},
      {"webp-cut-short", kWebp.substr(0, 11), "image.not_picture"},
      {"png-cut-short", kPng.substr(0, 7), "image.not_picture"},
      {"empty", "", "image.not_picture"},
  };
  for (const auto& c : cases) {
    std::string got;
    // pictureExtension either answers an extension or throws, and both outcomes land in one string
    // so that a single column of the table can hold them.
    try {
      got = pictureExtension(c.bytes);
    } catch (const CommandFailure& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.answer) << c.id;
  }
}

TEST(PictureBytes, ImportNames) {
  EXPECT_EQ(importedPictureName(1'700'000'000'000ULL, 0, "png"), "loyw3v28-0.png");
  // The second number is taken modulo 36^8, which is 2'821'109'907'456. That value plus 35 leaves
  // 35, the digit z, so the part after the dash has at most eight digits.
  EXPECT_EQ(importedPictureName(0, 2'821'109'907'456ULL + 35, "jpg"), "0-z.jpg");
  EXPECT_EQ(toBase36(36), "10");
}

class PictureStoreTest : public ::testing::Test {
 protected:
  // Declared first because store and dir are both built from its path.
  TempDir home;
  PictureStore store{home.path()};
  fs::path dir = home.path() / "images";
};

TEST_F(PictureStoreTest, WritesReadsAndDeletesUnderTheNameRule) {
  // Building the store does not create the images folder, and reading before the first write is an
  // ordinary image.missing.
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(failureOf([&] { store.read("shop.jpg"); }), "image.missing");
  store.write("shop.jpg", kWebp);  // the type is not compared with the name
  EXPECT_EQ(store.read("shop.jpg"), kWebp);
  // This name passes isPictureName, so the refusal comes from the write itself and not as
  // image.bad_name; reading the same name answers image.missing.
  EXPECT_EQ(failureOf([&] { store.write("com0.png", kPng); }), "image.write_failed");
  EXPECT_EQ(failureOf([&] { store.read("com0.png"); }), "image.missing");
  EXPECT_EQ(failureOf([&] { store.write("bad name.png", kPng); }), "image.bad_name");
  EXPECT_EQ(failureOf([&] { store.write("x.png", "text"); }), "image.not_picture");
  store.remove("shop.jpg");
  store.remove("shop.jpg");  // already gone counts as deleted
  EXPECT_FALSE(fs::exists(dir / "shop.jpg"));
  EXPECT_EQ(failureOf([] { PictureStore(std::nullopt).read("a.png"); }), "image.no_folder");
}

TEST_F(PictureStoreTest, PresentFollowsLinksAndSizesDoesNot) {
  store.write("a.png", kPng);
  fs::create_directory_symlink(dir, dir / "d.png");
  fs::create_symlink(dir / "a.png", dir / "l.png");
  fs::create_symlink(dir / "gone.png", dir / "broken.png");
  // The answer keeps the order and the duplicates of the request. l.png leads to a file and stays,
  // while d.png leads to a folder and broken.png to nothing, so both drop out, as does the bad
  // name, without an error.
  EXPECT_EQ(store.present({"a.png", "bad name", "a.png", "l.png", "d.png", "broken.png", "z.png"}),
            (std::vector<std::string>{"a.png", "a.png", "l.png"}));
  auto sizes = store.sizes({"a.png", "l.png", "z.png"});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].name, "a.png");
  EXPECT_EQ(sizes[0].size, kPng.size());
  // The limit counts entries, not distinct names: 500 copies of one name pass and 501 are refused.
  EXPECT_NO_THROW(store.sizes(std::vector<std::string>(500, "a.png")));
  EXPECT_EQ(failureOf([&] { store.sizes(std::vector<std::string>(501, "a.png")); }), "image.too_many");
}

TEST_F(PictureStoreTest, ImportsOnlyChosenPictures) {
  ChosenPaths chosen;
  const fs::path picked = home.path() / "Photo.png";
  spit(picked, kPng);
  EXPECT_EQ(failureOf([&] { store.import(picked.string(), chosen); }), "file.not_chosen");
  EXPECT_EQ(failureOf([&] { store.import("relative/Photo.png", chosen); }), "file.bad_path");
  chosen.rememberFile(picked.string());
  const std::string name = store.import(picked.string(), chosen);
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-z]+-[0-9a-z]{1,8}\\.png"))) << name;
  EXPECT_EQ(slurp(dir / name), kPng);

  const fs::path big = home.path() / "big.png";
  std::string bytes = kPng;
  bytes.resize(20'000'000, 'p');
  spit(big, bytes);
  // Marked as chosen, so that the size is the one thing left to refuse.
  chosen.rememberFile(big.string());
  EXPECT_EQ(failureOf([&] { store.import(big.string(), chosen); }), "image.too_large");

  // A chosen picture swapped for a link is not followed.
  fs::remove(picked);
  // The path is still remembered as chosen and now leads to big.png. Following the link would
  // answer image.too_large as above, so file.read_failed shows that the import stopped at the link
  // itself.
  fs::create_symlink(home.path() / "big.png", picked);
  EXPECT_EQ(failureOf([&] { store.import(picked.string(), chosen); }), "file.read_failed");
}

TEST_F(PictureStoreTest, CommandsAnswerInTheirCheckOrder) {
  AppHome app(home.path());
  HostContext host;
  auto invoke = [&](CommandFn fn, Call call) {
    // A fresh recorder for each call lets the check below prove that a command answers exactly
    // once, whether it fails or succeeds.
    auto r = std::make_shared<Recorder>();
    fn(std::move(call), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  };
  Call write;
  write.name = "image_write";
  write.raw = true;
  write.body = kPng;
  EXPECT_EQ(invoke(imageWriteCommand, write)->failure, "ipc.bad_header: \"x-name\" is missing");
  write.headers = {{"x-name", "shop%20logo.png"}};
  EXPECT_EQ(invoke(imageWriteCommand, write)->failure, "image.bad_name");
  write.headers = {{"x-name", "logo.png"}};
  write.raw = false;
  EXPECT_EQ(invoke(imageWriteCommand, write)->failure, "ipc.not_raw");
  write.raw = true;
  // An empty failure stands for success. This write also leaves the logo.png that the read and the
  // sizes below depend on.
  EXPECT_EQ(invoke(imageWriteCommand, write)->failure, "");

  Call read;
  read.name = "image_read";
  read.args = {{"name", "logo.png"}};
  EXPECT_EQ(invoke(imageReadCommand, read)->data, kPng);

  Call sizes;
  sizes.name = "image_sizes";
  sizes.args = {{"names", {"logo.png", "nope.png"}}};
  // nope.png does not exist and is left out of the list instead of failing the whole command.
  EXPECT_EQ(invoke(imageSizesCommand, sizes)->value,
            nlohmann::json::parse(R"([{"name":"logo.png","size":12}])"));
}

}  // namespace
}  // namespace vorn::host
