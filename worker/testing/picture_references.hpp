// Picture references as the picture tests write them: "@x" stands for the local reference of
// the picture x, in fixtures and in the texts the tests compare.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "testing/test_shop.hpp"

namespace vorn::test {

inline constexpr const char* kPictureRef = "vpos-desktop:images/";

// Every "@" of the text replaced by the local reference prefix.
inline std::string expandRefs(std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, kPictureRef);
  }
  return text;
}

// The reference prefix shortened back to "@".
inline std::string shortenRefs(std::string text) {
  const std::string ref = kPictureRef;
  for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at)) {
    text.replace(at, ref.size(), "@");
  }
  return text;
}

// Every document as "id v<version> <images>", in id order.
inline std::string renderDocumentPictures(TestShop& shop) {
  std::string out;
  for (const data::Row& row : shop.db().all("SELECT id, version, images FROM document ORDER BY id")) {
    out += row.get<std::string>(0) + " v" + std::to_string(row.get<std::int64_t>(1)) + " " +
           shortenRefs(row.get<std::optional<std::string>>(2).value_or("null")) + "\n";
  }
  return out;
}

// The rows of imageList as "x: id type number; ..." lines.
inline std::string renderPictureList(const nlohmann::json& rows) {
  std::string out;
  for (const nlohmann::json& row : rows) {
    out += shortenRefs(row["uri"].get<std::string>()) + ":";
    for (const nlohmann::json& d : row["documents"]) {
      out += " " + d["id"].get<std::string>() + " " + d["type"].get<std::string>() + " " +
             (d["number"].is_null() ? std::string("-") : d["number"].get<std::string>()) + ";";
    }
    out += "\n";
  }
  return out;
}

}  // namespace vorn::test
