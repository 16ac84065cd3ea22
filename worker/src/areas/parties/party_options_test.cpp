/*
 * Runs partyOptions through the shop's query entry against a small hand-made set of parties. One
 * test first pages through the clients with a cursor, then runs a table of searches, and last
 * checks that an unknown kind is refused. The expected lists are exact, so they depend on the rows
 * added at the start.
 */
#include <gtest/gtest.h>

#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;

std::vector<std::string> names(const json& page) {
  std::vector<std::string> out;
  for (const json& row : page["rows"]) out.push_back(row["name"]);
  return out;
}

TEST(PartyOptions, PagesTheKindByNameAndSearchesNamesAndPhones) {
  test::TestShop shop;
  data::Database* db = &shop.db();
  const std::string& org = shop.orgId();
  // Parties already in the test shop would show up in the exact lists below.
  db->exec("DELETE FROM party");
  auto add = [&](const char* id, const char* kind, const char* name, const char* phone,
                 bool archived = false) {
    db->run(
        "INSERT INTO party (id, org_id, kind, name, phone, archived_at, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1)",
        id, org, kind, name, phone ? data::Param(std::string_view(phone)) : data::Param(nullptr),
        archived ? data::Param(std::int64_t{5}) : data::Param(nullptr));
  };
  add("c1", "client", "beta", "0771234567");
  add("c2", "client", "Alpha", nullptr);
  add("c3", "client", "Éclair", "011");
  add("c4", "client", "Álpha", nullptr);
  add("c5", "client", "Archived", nullptr, true);
  add("s1", "supplier", "Alpha Supplies", nullptr);

  json first = shop.query("partyOptions", {{"kind", "client"}, {"limit", 2}});
  // Four active clients exist, so fetching limit + 1 = 3 rows finds one too many and sets more.
  // The second page finds only two.
  EXPECT_EQ(names(first), (std::vector<std::string>{"Alpha", "Álpha"}));
  EXPECT_EQ(first["more"], true);
  json second = shop.query(
      "partyOptions", {{"kind", "client"}, {"limit", 2}, {"after", first["rows"][1]["cursor"]}});
  EXPECT_EQ(names(second), (std::vector<std::string>{"beta", "Éclair"}));
  EXPECT_EQ(second["more"], false);
  EXPECT_EQ(
      second["rows"][0],
      (json{{"id", "c1"}, {"name", "beta"}, {"phone", "0771234567"}, {"cursor", {"beta", "c1"}}}));

  struct Case {
    const char* id;
    json args;
    std::vector<std::string> names;
  };
  // " ALP " is trimmed and case folded but keeps accents apart, so it finds Alpha and not Álpha.
  // "%" finds nothing because it is escaped and no name or phone contains one.
  const std::vector<Case> cases = {
      {"blank search is none",
       {{"kind", "client"}, {"search", "   "}},
       {"Alpha", "Álpha", "beta", "Éclair"}},
      {"name without case", {{"kind", "client"}, {"search", " ALP "}}, {"Alpha"}},
      {"phone", {{"kind", "client"}, {"search", "1234"}}, {"beta"}},
      {"wildcards are text", {{"kind", "client"}, {"search", "%"}}, {}},
      {"suppliers", {{"kind", "supplier"}}, {"Alpha Supplies"}},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["limit"] = 50;  // what the pickers ask for
    EXPECT_EQ(names(shop.query("partyOptions", args)), c.names) << c.id;
  }
  // optionsPage does not check the kind and would just find no rows, so the refusal has to come
  // from the argument check.
  EXPECT_EQ(test::errorKey([&] { shop.query("partyOptions", {{"kind", "staff"}, {"limit", 50}}); }),
            "worker.bad_args");
}

}  // namespace
}  // namespace vorn::areas::parties
