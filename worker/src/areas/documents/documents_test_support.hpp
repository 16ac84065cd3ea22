// Test support for the documents area: a real shop database file with its default
// organization, records given as short text, and the document services' scope over it.
// One test thread; the folder goes with the object.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "areas/documents/doc_scope.hpp"
#include "data/domain_error.hpp"
#include "data/worker_test_support.hpp"

namespace vorn::areas::documents::test {

// Runs `fn` and answers the key of the DomainError it throws, or "none".
template <class Fn>
std::string keyOf(Fn&& fn) {
  try {
    fn();
  } catch (const data::DomainError& e) {
    return e.code();
  }
  return "none";
}

class Shop {
 public:
  static constexpr std::int64_t kNow = 1767225600000;  // 2026-01-01

  Shop() : db_(data::test::openShop(folder_.file("vorn.db"))) {
    orgId_ = db_->get("SELECT id FROM organization")->get<std::string>(0);
  }

  data::Database& db() { return *db_; }
  const std::string& orgId() const { return orgId_; }
  DocScope scope() { return DocScope{*db_, orgId_, kNow, nullptr, std::nullopt}; }

  // One record per line: the kind, its id (also its name), then words and key=value pairs.
  //   party alice client | party acme supplier archived
  //   product pen [kind=service] [stock] [batch] [serials] [parent=shirt] [buy=500] [archived]
  //   tax vat 1500 [inclusive] [withholding] [level=item] [rates=800,1200] [archived]
  void load(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string kind, id;
      if (!(words >> kind >> id)) continue;
      std::map<std::string, std::string> opts;
      std::string word;
      std::string first;
      while (words >> word) {
        auto eq = word.find('=');
        if (first.empty()) first = word;
        opts[word.substr(0, eq)] = eq == std::string::npos ? "1" : word.substr(eq + 1);
      }
      const bool archived = opts.contains("archived");
      if (kind == "party") {
        db_->run("INSERT INTO party (id, org_id, kind, name, archived_at, created_at, updated_at) "
                 "VALUES (?1, ?2, ?3, ?1, ?4, ?5, ?5)",
                 id, orgId_, first, archived ? data::Param(kNow) : data::Param(nullptr), kNow);
      } else if (kind == "product") {
        db_->run("INSERT INTO product (id, org_id, name, unit, kind, inventory_enabled, batch_mode, track_serials, "
                 "parent_product_id, buy_rate, archived_at, created_at, updated_at) "
                 "VALUES (?1, ?2, ?1, 'pcs', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
                 id, orgId_, opts.contains("kind") ? opts["kind"] : "item", opts.contains("stock"),
                 opts.contains("batch") ? "track" : "off", opts.contains("serials"),
                 opts.contains("parent") ? data::Param(std::string_view(opts["parent"])) : data::Param(nullptr),
                 opts.contains("buy") ? std::stoll(opts["buy"]) : 0,
                 archived ? data::Param(kNow) : data::Param(nullptr), kNow);
      } else if (kind == "tax") {
        db_->run("INSERT INTO tax (id, org_id, name, rate_bp, inclusive, withholding, level, archived_at, "
                 "created_at, updated_at) VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
                 id, orgId_, std::stoll(first), opts.contains("inclusive"), opts.contains("withholding"),
                 opts.contains("level") ? opts["level"] : "overall",
                 archived ? data::Param(kNow) : data::Param(nullptr), kNow);
        std::string rates = opts.contains("rates") ? opts["rates"] + "," + first : first;
        std::istringstream list(rates);
        std::string rate;
        while (std::getline(list, rate, ',')) {
          db_->run("INSERT OR IGNORE INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES (?1, ?2, ?3, ?4)",
                   id + "-" + rate, id, std::stoll(rate), kNow);
        }
      } else {
        throw std::invalid_argument("unknown fixture kind " + kind);
      }
    }
  }

  // Stands in for issuing, which is not this area's work yet: gives the document a number
  // and the issued status.
  void markIssued(const std::string& id, const std::string& number) {
    db_->run("UPDATE document SET status = 'issued', number = ?2 WHERE id = ?1", id, number);
  }

 private:
  data::test::TempFolder folder_;
  std::unique_ptr<data::Database> db_;
  std::string orgId_;
};

}  // namespace vorn::areas::documents::test
