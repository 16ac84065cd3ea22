// Runs at build time: writes a C++ file holding a new shop's database (newShopImage, every
// migration run on an empty database with the file's own settings) behind
// vorn::data::preparedNewShop(). A first start then writes those bytes as the shop's file
// instead of running the migrations, most of whose time is SQLite reading the whole schema
// again after each ALTER TABLE.
//   write_new_shop <out.cpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "data/open_database.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_new_shop <out.cpp>\n");
    return 2;
  }
  auto image = vorn::data::newShopImage();
  if (image.empty()) {
    std::fprintf(stderr, "write_new_shop: the migrations did not run on an empty database\n");
    return 1;
  }
  const std::string out = argv[1];
  {
    std::ofstream file(out + ".tmp", std::ios::binary | std::ios::trunc);
    file << "// Generated at build time by worker/prepared/write_new_shop.cpp: do not edit.\n"
            "#include \"data/prepared_new_shop.hpp\"\n"
            "namespace vorn::data {\nnamespace {\nconst std::uint8_t kImage[] = {";
    // Decimal, twenty to a line: a new shop is mostly zero bytes, which stay short.
    for (std::size_t i = 0; i < image.size(); ++i) {
      if (i % 20 == 0) file << '\n';
      file << static_cast<unsigned>(image[i]) << ',';
    }
    file << "\n};\n}  // namespace\n"
            "std::span<const std::uint8_t> preparedNewShop() { return kImage; }\n"
            "}  // namespace vorn::data\n";
    if (!file) {
      std::fprintf(stderr, "write_new_shop: cannot write %s.tmp\n", out.c_str());
      return 1;
    }
  }
  if (std::rename((out + ".tmp").c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "write_new_shop: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
