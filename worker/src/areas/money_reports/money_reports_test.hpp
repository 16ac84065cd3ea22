// What the money reports' tests share: the shop's display format pinned for the test, a
// report document as one text to compare whole, and the records the short fixture text has
// no words for (expenses, commissions, write-offs, partners).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/display_format.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::money_reports::testing {

using nlohmann::json;

class MoneyReportsTest : public ::testing::Test {
 protected:
  void SetUp() override { data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY"); }
  void TearDown() override { data::applyDisplayFormat("", "", ""); }

  // A report document as text: the title, the subtitle, the column labels (a group before
  // its label), one line per row (its kind, then its cells) and the footer lines.
  static std::string docText(const json& doc) {
    std::string out = doc["title"].get<std::string>() + (doc["landscape"].get<bool>() ? " [landscape]" : "") +
                      "\n" + doc["subtitle"].get<std::string>() + "\n";
    std::string head;
    for (const json& c : doc["columns"]) {
      if (!head.empty()) head += " | ";
      if (c.contains("group")) head += c["group"].get<std::string>() + ": ";
      head += c["label"].get<std::string>();
    }
    out += head + "\n";
    for (const json& r : doc["rows"]) {
      std::string cells;
      for (const json& cell : r["cells"]) cells += (cells.empty() ? "" : " | ") + cell.get<std::string>();
      out += r["kind"].get<std::string>() + ": " + cells + "\n";
    }
    for (const json& line : doc["footer"]) out += "footer: " + line.get<std::string>() + "\n";
    return out;
  }

  static json args(const std::string& from, const std::string& to, json extra = json::object(),
                   json value = json::object()) {
    return {{"range", {{"from", from.empty() ? json(nullptr) : json(from)}, {"to", to.empty() ? json(nullptr) : json(to)}}},
            {"extra", std::move(extra)}, {"value", std::move(value)}};
  }

  std::string report(const char* operation, const std::string& from, const std::string& to,
                     json extra = json::object(), json value = json::object()) {
    return docText(shop.query(operation, args(from, to, std::move(extra), std::move(value))));
  }

  std::string partner(const char* name, json rule) {
    shop.clock.ms += 1;
    return shop
        .command("partnerSave", {{"existingId", nullptr},
                                 {"partner", {{"name", name}, {"phone", nullptr}, {"note", nullptr}, {"rule", rule}}},
                                 {"opening", nullptr},
                                 {"previous", nullptr}})
        .get<std::string>();
  }

  // One expense of one line, optionally paid by or charged to a partner.
  void expense(const std::string& id, const std::string& category, std::int64_t amount, const std::string& on,
               const std::string& note = {}, std::optional<std::string> partnerId = std::nullopt,
               const std::string& way = {}) {
    shop.db().run("INSERT OR IGNORE INTO expense_category (id, org_id, name) VALUES (?1, ?2, ?1)", category,
                  shop.orgId());
    shop.db().run("INSERT INTO expense (id, org_id, number, expense_date, note, total, created_at, updated_at, "
                  "partner_id, partner_way) VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?6, ?7, ?8)",
                  id, shop.orgId(), on, note.empty() ? data::Param(nullptr) : data::Param(note), amount,
                  shop.now(), partnerId, partnerId ? data::Param(way) : data::Param(nullptr));
    shop.db().run("INSERT INTO expense_line (id, expense_id, category_id, amount) VALUES (?1, ?1, ?2, ?3)", id,
                  category, amount);
  }

  std::string firstLineOf(const std::string& documentId) {
    return shop.db()
        .get("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no", documentId)
        ->get<std::string>(0);
  }

  test::TestShop shop;
};

}  // namespace vorn::areas::money_reports::testing
