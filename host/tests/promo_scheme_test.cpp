// The customer display's promo pictures: the name rule and the "promo" scheme.
#include "customer/promo_scheme.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "customer/promo_name.hpp"

namespace vorn::host {
namespace {

// Checks which picture names are accepted and how a request for a picture is answered from a
// folder on disk. The name test needs no files. The fixture's tests write small files into a
// temporary folder made before the test and removed after it, then call servePromo with that
// folder, a label and a path. A served picture gives status 200 with body and headers, a refused
// one a 404 with neither.
TEST(PromoName, FollowsTheNameRule) {
  for (const char* ok :
       {"promo-a-b.png", "promo-abc123-z9.jpg", "promo-aaaaaaaaaaaaaaaa-bbbbbbbbbbbbbbbb.webp"})
    EXPECT_TRUE(isPromoName(ok)) << ok;
  // Sixteen characters in a part pass above; the seventeen here are one too many.
  for (const char* bad : {"promo--b.png", "promo-a-.png", "promo-A-b.png", "promo-a-b.jpeg",
                          "promo-a-b.png.png", "promo-aaaaaaaaaaaaaaaaa-b.png", "promo-a-b.gif",
                          "promo-a.png", "promo-a-b-c.png", "../promo-a-b.png", "promo-a-b"})
    EXPECT_FALSE(isPromoName(bad)) << bad;
}

class SchemesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("promo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::filesystem::path folder;
};

TEST_F(SchemesTest, PromoTakesTheTypeFromTheBytes) {
  const std::string png("\x89PNG\r\n\x1A\nrest", 12);
  const std::string jpeg("\xFF\xD8\xFF\xE0", 4);
  write("promo-a-b.png", png);
  auto r = servePromo(folder, "customer", "/promo-a-b.png");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, png);
  EXPECT_EQ(r.headers,
            (decltype(r.headers){{"Content-Type", "image/png"}, {"Cache-Control", "no-store"}}));
  // The name still ends in .png, yet the answer must now say JPEG.
  write("promo-a-b.png", jpeg);
  EXPECT_EQ(servePromo(folder, "main", "/promo-a-b.png").headers[0].second, "image/jpeg");
  // The length is given because the text holds zero bytes, where a plain C string would end: four
  // parts of 4 bytes make 16.
  write("promo-c-d.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16));
  EXPECT_EQ(servePromo(folder, "main", "/promo-c-d.webp").headers[0].second, "image/webp");
}

TEST_F(SchemesTest, PromoRefusesWithAnEmpty404) {
  write("promo-a-b.png", std::string("\x89PNG\r\n\x1A\n", 8));
  write("promo-t-u.jpg", std::string("\xFF\xD8", 2));
  std::filesystem::create_directories(folder / "promo-d-e.png");
  // The target lies in the same folder under an accepted name, so this case is about the link
  // itself, not about leaving the folder.
  std::filesystem::create_symlink(folder / "promo-a-b.png", folder / "promo-l-k.png");
  struct Case {
    const char* id;
    std::string label, path;
  } cases[] = {
      {"print window", "print-job-1", "/promo-a-b.png"},
      {"dot dot", "main", "/../promo-a-b.png"},
      {"capitals", "main", "/promo-A-b.png"},
      {"gif", "main", "/promo-a-b.gif"},
      {"missing", "main", "/promo-x-y.png"},
      {"two bytes of jpeg", "main", "/promo-t-u.jpg"},
      {"folder", "main", "/promo-d-e.png"},
      {"symlink", "main", "/promo-l-k.png"},
      {"root", "main", "/"},
      {"empty", "main", ""},
  };
  for (const auto& c : cases) {
    auto r = servePromo(folder, c.label, c.path);
    EXPECT_EQ(r.status, 404) << c.id;
    EXPECT_TRUE(r.headers.empty() && r.body.empty()) << c.id;
  }
  EXPECT_EQ(servePromo(std::nullopt, "main", "/promo-a-b.png").status, 404);
}

}  // namespace
}  // namespace vorn::host
