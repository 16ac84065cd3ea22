// Test support for the pictures operations: a shop database seeded from a short text of
// documents, a worker over it with the data area, and the documents' picture lists
// rendered as canonical text. One test thread.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "areas/data/data_operations.hpp"
#include "areas/staff/staff_test_support.hpp"
#include "data/worker_test_support.hpp"

namespace vorn::areas::shop_data::test {

inline constexpr const char* kRef = "vpos-desktop:images/";

// One document per line: id, type, number ("-" for none), "sale" or "till", creation
// time, and the rest of the line as the stored picture list ("null" for none). A name
// in the list written as @x stands for the reference of x.
inline std::string expandRefs(std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, kRef);
  }
  return text;
}

inline void seedDocuments(const std::filesystem::path& path, const std::string& fixture) {
  auto db = data::test::openShop(path);
  const std::string org = db->get("SELECT id FROM organization LIMIT 1")->get<std::string>(0);
  db->run("INSERT INTO party (id, org_id, kind, name, created_at, updated_at) VALUES ('p1', ?1, 'client', 'Nimal', 1, 1)",
          org);
  std::istringstream lines(fixture);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string id, type, number, place, images;
    std::int64_t created = 0;
    if (!(in >> id >> type >> number >> place >> created)) continue;
    std::getline(in >> std::ws, images);
    db->run("INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, is_pos, images, created_at, "
            "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'p1', '2026-01-01', ?6, ?7, ?8, ?8)",
            id, org, type, number == "-" ? std::optional<std::string>() : number,
            number == "-" ? "draft" : "issued", place == "till" ? 1 : 0,
            images == "null" ? std::optional<std::string>() : expandRefs(images), created);
  }
}

// Every document as "id v<version> <images>", in id order, references shortened to @x.
inline std::string renderDocuments(const std::filesystem::path& path) {
  auto db = data::test::openShop(path);
  std::string out;
  for (const data::Row& row : db->all("SELECT id, version, images FROM document ORDER BY id")) {
    std::string images = row.get<std::optional<std::string>>(2).value_or("null");
    for (std::size_t at = images.find(kRef); at != std::string::npos; at = images.find(kRef, at)) {
      images.replace(at, std::string(kRef).size(), "@");
    }
    out += row.get<std::string>(0) + " v" + std::to_string(row.get<std::int64_t>(1)) + " " + images + "\n";
  }
  return out;
}

// The rows of imageList as "x: id type number; ..." lines.
inline std::string renderList(const nlohmann::json& rows) {
  std::string out;
  for (const nlohmann::json& row : rows) {
    std::string uri = row["uri"].get<std::string>();
    if (uri.starts_with(kRef)) uri = "@" + uri.substr(std::string(kRef).size());
    out += uri + ":";
    for (const nlohmann::json& d : row["documents"]) {
      out += " " + d["id"].get<std::string>() + " " + d["type"].get<std::string>() + " " +
             (d["number"].is_null() ? std::string("-") : d["number"].get<std::string>()) + ";";
    }
    out += "\n";
  }
  return out;
}

inline std::unique_ptr<areas::test::ShopWorker> dataWorker(const std::filesystem::path& path) {
  std::vector<data::Area> extra;
  extra.push_back(dataArea());
  return std::make_unique<areas::test::ShopWorker>(path, nullptr, nullptr, std::move(extra));
}

}  // namespace vorn::areas::shop_data::test
