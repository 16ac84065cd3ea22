/*
 * Checks the paging functions, chiefly by running their SQL against a small in-memory SQLite
 * table. The fixture reads the table once in full order and once page by page, and the main test
 * expects both id lists to be equal for a range of sort orders and page sizes. The plain tests
 * cover the limits, the extra row, the cursor length check and the search pattern without a
 * database.
 */
#include "data/paging.hpp"

#include <gtest/gtest.h>

namespace vorn::data {
namespace {

// Rows with NULL and repeated sort keys; every page walk must see each id exactly once, in
// the order a single ORDER BY gives.
class KeysetPaging : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->exec("CREATE TABLE item (id TEXT PRIMARY KEY, due TEXT, amount INTEGER)");
    // Pairs a and i, b and j, and d and l agree in both due and amount, NULLs included, so only
    // the id separates them.
    const char* rows[][3] = {
        {"a", "2024-01-02", "5"}, {"b", nullptr, "5"},          {"c", "2024-01-01", nullptr},
        {"d", nullptr, nullptr},  {"e", "2024-01-02", "1"},     {"f", "2024-01-01", "5"},
        {"g", nullptr, "2"},      {"h", "2024-01-03", nullptr}, {"i", "2024-01-02", "5"},
        {"j", nullptr, "5"},      {"k", "2024-01-01", "1"},     {"l", nullptr, nullptr},
    };
    for (const auto& row : rows) {
      // Amounts are written as text above; the cast stores them as integers, and a NULL stays NULL
      // through it.
      db->run("INSERT INTO item (id, due, amount) VALUES (?1, ?2, CAST(?3 AS INTEGER))", row[0],
              row[1] ? Param(std::string_view(row[1])) : Param(nullptr),
              row[2] ? Param(std::string_view(row[2])) : Param(nullptr));
    }
  }

  // The reference order: one query with no limit and no cursor.
  std::vector<std::string> allAtOnce(const std::vector<SortTerm>& terms) {
    std::vector<std::string> ids;
    for (const Row& row : db->all("SELECT id FROM item " + orderClause(terms))) {
      ids.push_back(row.get<std::string>(0));
    }
    return ids;
  }

  // Walks the pages as a client would, feeding the cursor of the last row kept into the next
  // condition until pageOf reports no more.
  std::vector<std::string> pageByPage(const std::vector<SortTerm>& terms, int limit) {
    std::vector<std::string> ids;
    nlohmann::json after = nullptr;
    // Twelve rows need at most twelve pages, so reaching 100 means the cursor is not advancing;
    // the test then fails instead of looping forever.
    for (int guard = 0; guard < 100; ++guard) {
      std::string where;
      std::vector<nlohmann::json> params;
      // The first page has no cursor and so no WHERE clause.
      if (!after.is_null()) {
        std::vector<nlohmann::json> values(after.begin(), after.end());
        KeysetCondition condition = keysetAfter(terms, values);
        where = "WHERE " + condition.sql;
        params = condition.params;
      }
      std::string sql = "SELECT due, amount, id FROM item " + where + " " + orderClause(terms) +
                        " LIMIT " + std::to_string(limit + 1);
      std::vector<Param> bound;
      for (const nlohmann::json& value : params) bound.push_back(toParam(value));
      std::vector<nlohmann::json> rows;
      for (const Row& row : db->allWith(sql, Bindings{bound, nullptr})) {
        nlohmann::json json = row.toJson();
        // The cursor's order must match the terms the test passes, since keysetAfter pairs values
        // and terms by position.
        json["cursor"] = {json["due"], json["amount"], json["id"]};
        rows.push_back(json);
      }
      nlohmann::json page = pageOf(std::move(rows), limit);
      for (const auto& row : page["rows"]) ids.push_back(row["id"]);
      if (!page["more"].get<bool>()) return ids;
      // This is the last row kept, not the extra one pageOf dropped. Continuing after the extra
      // row would skip it, because the condition is strict.
      after = page["rows"].back()["cursor"];
    }
    ADD_FAILURE() << "paging did not end";
    return ids;
  }

  std::unique_ptr<Database> db;
};

TEST_F(KeysetPaging, RowsWithNullSortKeysAreNeitherLostNorRepeated) {
  using D = SortDirection;
  using N = NullsAt;
  // Two directions and two NULL placements for each of two columns make 16 orders, each walked
  // with five page sizes.
  for (D dueDirection : {D::kAsc, D::kDesc}) {
    for (N dueNulls : {N::kFirst, N::kLast}) {
      for (D amountDirection : {D::kAsc, D::kDesc}) {
        for (N amountNulls : {N::kFirst, N::kLast}) {
          // The unique id comes last to make the order total; without it, rows tied on due and
          // amount could be skipped at a page boundary.
          std::vector<SortTerm> terms = {{"due", dueDirection, dueNulls},
                                         {"amount", amountDirection, amountNulls},
                                         {"id", D::kAsc, N::kLast}};
          std::string order = orderClause(terms);
          SCOPED_TRACE(order);
          std::vector<std::string> expected = allAtOnce(terms);
          // Keeps two equally short or empty lists from passing as equal.
          ASSERT_EQ(expected.size(), 12u);
          // A limit of 1 puts the cursor on each row but the last, 5 ends on a part-filled page,
          // and 12 fits everything on one page.
          for (int limit : {1, 2, 3, 5, 12}) {
            SCOPED_TRACE(limit);
            EXPECT_EQ(pageByPage(terms, limit), expected);
          }
        }
      }
    }
  }
}

TEST(Paging, MoreOnlyWhenTheExtraRowExists) {
  std::vector<nlohmann::json> fifty(50, nlohmann::json::object());
  nlohmann::json page = pageOf(fifty, 50);
  EXPECT_EQ(page["rows"].size(), 50u);
  EXPECT_FALSE(page["more"]);
  std::vector<nlohmann::json> fiftyOne(51, nlohmann::json::object());
  page = pageOf(fiftyOne, 50);
  EXPECT_EQ(page["rows"].size(), 50u);
  EXPECT_TRUE(page["more"]);
}

TEST(Paging, OneValuePerTerm) {
  std::vector<SortTerm> terms = {{"due"}, {"id"}};
  std::vector<nlohmann::json> one = {"2024-01-01"};
  // Two terms with one value must throw; so must two empty lists, although their sizes agree.
  EXPECT_THROW(keysetAfter(terms, one), std::logic_error);
  EXPECT_THROW(keysetAfter({}, {}), std::logic_error);
}

TEST(Paging, RequestAndSearchPattern) {
  PageRequest request = pageRequest({{"after", {"2024-01-01", "x"}}, {"limit", 50}});
  EXPECT_EQ(request.limit, 50);
  EXPECT_EQ(request.after, nlohmann::json::array({"2024-01-01", "x"}));
  EXPECT_TRUE(pageRequest({{"after", nullptr}, {"limit", 500}}).after.is_null());
  // 0 and 501 lie just outside the accepted range, whose upper end, 500, passes above.
  EXPECT_THROW(pageRequest({{"limit", 0}}), std::invalid_argument);
  EXPECT_THROW(pageRequest({{"limit", 501}}), std::invalid_argument);
  EXPECT_EQ(likeContains("50%_off!"), "%50!%!_off!!%");
}

}  // namespace
}  // namespace vorn::data
