// The schema the migrations build: its shape, its sameness along every road, and the
// guards it enforces on a real database file.
#include <gtest/gtest.h>

#include <set>

#include "data/migrations.hpp"
#include "testing/migration_fixtures.hpp"
#include "data/schema_catalogue.hpp"

namespace vorn::data {
namespace {

using test::availableMigrations;
using test::journalTime;
using test::TestDb;

// Counts objects in the schema table by type and name pattern. Indexes that SQLite makes by itself
// for primary and unique keys have no SQL text, so the NOT NULL condition leaves them out. The
// result is text, which is why callers compare it with strings.
std::string countOf(TestDb& db, std::string_view type, std::string_view like = "%") {
  return db.text("SELECT count(*) FROM sqlite_master WHERE type = '" + std::string(type) +
                 "' AND sql IS NOT NULL AND name LIKE '" + std::string(like) + "'");
}

TEST(FullSchema, EmptyDatabaseReachesTheNewestMigration) {
  TestDb db;
  // Asked before the first run, when the database has no journal table yet, so the count must
  // treat that as nothing applied. A new migration changes this number and the others in this
  // test.
  EXPECT_EQ(pendingMigrations(db.get()), 63);
  runMigrations(db.get());
  // The number of a database is that of the last migration applied, not a count of them.
  EXPECT_EQ(migrationNumber(db.get()), 1797507600000);
  EXPECT_EQ(pendingMigrations(db.get()), 0);
  // Quoted as an SQL identifier, so the name is taken literally whatever characters it has.
  const std::string table = "\"" + std::string(kMigrationTable) + "\"";
  // Summing a comparison counts the rows for which it holds. The four equal figures say that there
  // is one row for each migration, that both comparisons hold on every row, and that no two
  // migrations share a created_at.
  EXPECT_EQ(db.text("SELECT count(*), sum(id IS NULL), sum(hash = ''), count(DISTINCT created_at) "
                    "FROM " +
                    table),
            "63|63|63|63");
  EXPECT_EQ(db.text("PRAGMA foreign_key_check"), "");
}

TEST(FullSchema, HasTheDescribedTablesViewsIndexesAndGuards) {
  TestDb db(TestDb::kMemory);
  runMigrations(db.get());
  // 57 tables of the application, the runner's own and SQLite's sequence table.
  EXPECT_EQ(countOf(db, "table"), "59");
  // SQLite makes this table itself when the first AUTOINCREMENT table is created. It has SQL text
  // of its own, so it is part of the 59 above.
  EXPECT_EQ(db.integer("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"), 1);
  EXPECT_EQ(countOf(db, "view"), "2");
  // Only indexes written out in the migrations are in this figure, as countOf skips the automatic
  // ones.
  EXPECT_EQ(countOf(db, "index"), "128");
  // The prefix keeps the sync triggers out, so the 33 are the hand-named guards and upkeep
  // triggers alone.
  EXPECT_EQ(countOf(db, "trigger", "trg\\_%' ESCAPE '\\"), "33");

  // The counts above would not notice one table swapped for another, so the names are compared
  // with the catalogue as well.
  std::set<std::string> catalogued;
  for (const TableEntry& table : schemaCatalogue()) catalogued.insert(std::string(table.name));
  std::set<std::string> built;
  // The added newline ends the last name like the others, so the loop needs no extra step after
  // it.
  std::string names = db.names("table") + "\n";
  // Cuts the text at each newline. For "party\ntax\n" the first name runs from 0 to 5, then at
  // becomes 6 and the next name is "tax".
  for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    built.insert(names.substr(at, end - at));
  }
  // Equality works both ways: a table built but not catalogued fails, and so does one catalogued
  // but not built. The catalogue has 57 entries, so names must leave out the runner's table and
  // SQLite's own.
  EXPECT_EQ(built, catalogued);
}

TEST(FullSchema, CaptureTriggersCoverFiftyTables) {
  TestDb db(TestDb::kMemory);
  runMigrations(db.get());
  // One trigger each for insert, update and delete on 50 of the 57 tables, which makes 150. A new
  // table that is to be synced raises all three figures, and one that is not raises none of them.
  EXPECT_EQ(countOf(db, "trigger", "sync\\_ins\\_%' ESCAPE '\\"), "50");
  EXPECT_EQ(countOf(db, "trigger", "sync\\_upd\\_%' ESCAPE '\\"), "50");
  EXPECT_EQ(countOf(db, "trigger", "sync\\_del\\_%' ESCAPE '\\"), "50");
}

// The objects of the schema as of migration 36, by name.
TEST(SchemaAtMigration36, HoldsExactlyTheObjectsMadeSoFar) {
  // Cuts the list off at the journal time of migration 36, the 37th when counted from 0, and gives
  // nothing when no prefix fits.
  auto prefix = schemaAt(availableMigrations(), journalTime(36));
  // Must be an ASSERT, because the result is dereferenced below and that is undefined when it is
  // empty.
  ASSERT_TRUE(prefix.has_value());
  TestDb db(TestDb::kMemory);
  runMigrations(db.get(), *prefix);

  // Joins the names with newlines and none at the end, the shape in which db.names returns them.
  auto line = [](std::initializer_list<std::string_view> names) {
    std::string out;
    // The separator goes in front of each name but the first, so an empty list gives an empty
    // text.
    for (std::string_view n : names) out += (out.empty() ? "" : "\n") + std::string(n);
    return out;
  };
  // Both sides are one text, so the order counts too and the names have to stay sorted. There are
  // 25 tables here, and the serial, batch, partner, payroll and sync tables are not yet among
  // them.
  EXPECT_EQ(db.names("table"), line({"commission",
                                     "credit_allocation",
                                     "custom_field",
                                     "document",
                                     "document_line",
                                     "document_line_tax",
                                     "document_sequence",
                                     "expense",
                                     "expense_category",
                                     "expense_line",
                                     "organization",
                                     "party",
                                     "party_category",
                                     "payment",
                                     "payment_method",
                                     "product",
                                     "product_category",
                                     "product_tax",
                                     "recurring_invoice",
                                     "recurring_run",
                                     "staff",
                                     "stock_movement",
                                     "tax",
                                     "tax_rate",
                                     "term_template"}));
  EXPECT_EQ(db.names("view"), line({"v_document_paid", "v_stock_on_hand"}));
  // Indexes that come with a primary key or an inline UNIQUE are not listed, only those with names
  // of their own.
  EXPECT_EQ(db.names("index"), line({"commission_document_unique",
                                     "commission_staff_idx",
                                     "credit_allocation_credit_idx",
                                     "credit_allocation_invoice_idx",
                                     "document_line_no_unique",
                                     "document_line_product_idx",
                                     "document_line_source_idx",
                                     "document_number_unique",
                                     "document_org_type_issue_idx",
                                     "document_party_idx",
                                     "document_source_idx",
                                     "expense_line_expense_idx",
                                     "expense_number_unique",
                                     "expense_org_date_idx",
                                     "party_active_name_unique",
                                     "party_org_kind_name_idx",
                                     "payment_document_idx",
                                     "payment_legacy_idx",
                                     "payment_method_active_name_unique",
                                     "payment_org_paid_on_idx",
                                     "payment_org_voucher_idx",
                                     "payment_party_idx",
                                     "product_active_barcode_unique",
                                     "product_active_name_unique",
                                     "product_barcode_lookup_idx",
                                     "product_category_idx",
                                     "product_org_name_idx",
                                     "product_tax_unique",
                                     "recurring_org_idx",
                                     "recurring_run_due_unique",
                                     "staff_org_idx",
                                     "stock_movement_cover_idx",
                                     "stock_movement_document_idx",
                                     "stock_movement_product_idx",
                                     "tax_active_name_unique",
                                     "tax_rate_unique"}));
  // Two guards for each of four tables: one against deleting and one against changing. The sync
  // triggers do not exist at this point.
  EXPECT_EQ(db.names("trigger"),
            line({"trg_credit_allocation_no_delete", "trg_credit_allocation_only_reverse",
                  "trg_document_no_delete_unless_draft", "trg_document_void_immutable",
                  "trg_payment_no_delete", "trg_payment_only_reverse",
                  "trg_stock_movement_no_delete", "trg_stock_movement_only_void"}));

  // Columns added later are the last columns of their tables, in migration order.
  EXPECT_EQ(db.text("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                    "pragma_table_info('organization') WHERE cid >= 16 ORDER BY cid)"),
            "onboarded,pos_mode,accent,default_head_note,default_foot_note,bank_details,"
            "form_hidden,bill_template,bill_hidden,barcode_enabled,barcode_scanner,"
            "invoice_theme,settings,bill_black_white,bill_options");
  // cid counts columns from 0, so this skips the first 30 and reads the 14 after them, 30 to 43.
  // SQLite puts an added column at the end of its table, so a different order here means that the
  // migrations added them in a different order.
  EXPECT_EQ(db.text("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                    "pragma_table_info('document') WHERE cid >= 30 ORDER BY cid)"),
            "adjustment,head_note,foot_note,custom_values,signature,images,manual_status,"
            "deleted_at,ship_to,hide_ship_to,image_show_on_pdf,image_size,image_description,"
            "planned_number");
}

// A database that took the journal in steps ends with the schema of one built at once.
// Every prefix of the journal, then the rest, ends with the schema and journal rows of all
// at once. Each prefix builds the whole schema twice, so the prefixes are dealt out over
// kRoadShards tests that run side by side; together they take every prefix once.
constexpr int kRoadShards = 8;

// The parameter is the shard, 0 to 7. The fixture holds no state, so the shards can run in any
// order or in separate processes.
class SchemaRoads : public ::testing::TestWithParam<int> {};

TEST_P(SchemaRoads, EveryJournalPrefixThenTheRestEqualsAllAtOnce) {
  const std::vector<Migration>& list = availableMigrations();
  // Guards against a list that is too short, where the loop below would have few prefixes or none
  // and the test would pass without proving much.
  ASSERT_GE(list.size(), 37u);
  TestDb once(TestDb::kMemory);
  runMigrations(once.get(), list);
  const std::string expected = once.schema();
  const std::string table = "\"" + std::string(kMigrationTable) + "\"";
  // Just the created_at column is compared, as it identifies the migrations that were applied.
  const std::string rows = once.text("SELECT created_at FROM " + table + " ORDER BY 1");

  // Shard 0 takes prefixes of 1, 9, 17 and so on, and shard 7 takes 8, 16, 24. With 63 migrations
  // the eight shards cover 1 to 62 once each. Length 63 is left out because it is the database
  // built at once, and so is 0, which would be the same again.
  for (std::size_t k = 1 + static_cast<std::size_t>(GetParam()); k < list.size(); k += kRoadShards) {
    // Puts the tag of the last migration in the prefix into failure messages, as the shard number
    // alone would not tell which stop went wrong.
    SCOPED_TRACE(list[k - 1].tag);
    TestDb stepped(TestDb::kMemory);
    // The span is a view into the list, so no migrations are copied, and the list must outlive the
    // call.
    runMigrations(stepped.get(), std::span(list).first(k));
    // After 9 of 63 migrations, 54 have to be pending.
    EXPECT_EQ(pendingMigrations(stepped.get(), list), static_cast<int>(list.size() - k));
    // The full list is passed again, so the runner must skip the first k by its journal. Running
    // one twice would fail or show in the rows compared below.
    runMigrations(stepped.get(), list);
    EXPECT_EQ(stepped.schema(), expected);
    EXPECT_EQ(stepped.text("SELECT created_at FROM " + table + " ORDER BY 1"), rows);
  }
}

// Range leaves out its end, so this gives 0 to 7. It must go up to kRoadShards exactly, since a
// smaller range would leave prefixes untested.
INSTANTIATE_TEST_SUITE_P(Shards, SchemaRoads, ::testing::Range(0, kRoadShards));

TEST(SchemaCatalogue, CommonColumnsAreWhereTheTablesSayAndTopicsAreKnown) {
  struct Count {
    CommonColumn column;
    int tables;
  };
  // How many of the catalogued tables carry each common column. A migration that adds a table or
  // one of these columns has to be matched both in the catalogue and here.
  const Count counts[] = {{kId, 44},       {kOrgId, 41},     {kCreatedAt, 37}, {kUpdatedAt, 21},
                          {kVersion, 16},  {kArchivedAt, 6}, {kReversedAt, 2}, {kDeletedAt, 1},
                          {kCreatedBy, 5}, {kBy, 3},         {kNumber, 5},     {kNote, 20}};
  ASSERT_EQ(schemaCatalogue().size(), 57u);
  for (const Count& c : counts) {
    int n = 0;
    // has yields true or false, which adds 1 or 0.
    for (const TableEntry& table : schemaCatalogue()) n += table.has(c.column);
    EXPECT_EQ(n, c.tables) << commonColumnName(c.column);
  }

  // The complete set of 22 topics. It is used twice: to refuse an unknown topic below, and at the
  // end to make sure that none is left without a table.
  const std::set<std::string_view> tableTopics = {
      "organization", "numbering",      "terms",     "customFields", "parties", "products",
      "taxes",        "paymentMethods", "documents", "payments",     "stock",   "expenses",
      "staff",        "commission",     "recurring", "serials",      "builds",  "warranty",
      "partners",     "payroll",        "repairs",   "cctv"};
  std::set<std::string_view> used;
  for (const TableEntry& table : schemaCatalogue()) {
    if (table.topic.empty()) {
      // Only the sync tables may go without a topic. substr shortens itself for a name of fewer
      // than five characters, so a short name fails the comparison and does not throw.
      EXPECT_EQ(table.name.substr(0, 5), "sync_") << table.name;
    } else {
      EXPECT_TRUE(tableTopics.count(table.topic)) << table.name << " " << table.topic;
      used.insert(table.topic);
    }
  }
  // Catches a topic that has lost its last table, which the check inside the loop cannot see.
  EXPECT_EQ(used, tableTopics);

  struct Lookup {
    std::string_view table;
    // Empty when the lookup should find no topic.
    std::optional<std::string_view> topic;
  };
  // Three different reasons lead to no topic: a catalogued sync table that has none, the table of
  // the migration runner, and a view.
  const Lookup lookups[] = {{"stock_owner_move", "stock"},   {"document_line_serial", "documents"},
                            {"product_tax", "products"},     {"sync_outbox", std::nullopt},
                            {kMigrationTable, std::nullopt}, {"v_stock_on_hand", std::nullopt}};
  for (const Lookup& l : lookups) EXPECT_EQ(tableTopic(l.table), l.topic) << l.table;
  // The pointer is used without a test, so this table has to stay in the catalogue or the test
  // stops with a crash, not a failed check.
  EXPECT_EQ(findTable("stock_owner_move")->ownerSubsystem, 8);
}

// Every common column the catalogue names exists in the built table, and every column of
// a built table that bears a common name is catalogued (the few same-named columns with
// another meaning aside).
TEST(SchemaCatalogue, MatchesTheBuiltColumns) {
  TestDb db(TestDb::kMemory);
  runMigrations(db.get(), availableMigrations());
  // Columns that share a name with a common column but not its meaning. They are expected in the
  // built table although the catalogue does not claim them.
  const std::set<std::string> otherMeaning = {"stock_cost_meta.version", "sync_state.id",
                                              "sync_conflict.id", "sync_inbox.seq"};
  for (const TableEntry& table : schemaCatalogue()) {
    const std::string name(table.name);
    if (db.integer("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + name +
                   "'") == 0) {
      continue;  // made by a migration this build does not hold yet
    }
    // Visits the columns by doubling a bit from 1 up to kNote. This relies on each column being a
    // single bit, with no gaps, and on kNote being the highest; a column added above it would go
    // unchecked until this limit moves.
    for (std::uint32_t bit = 1; bit <= kNote; bit <<= 1) {
      auto column = static_cast<CommonColumn>(bit);
      const std::string col(commonColumnName(column));
      bool present = db.integer("SELECT count(*) FROM pragma_table_info('" + name +
                                "') WHERE name = '" + col + "'") == 1;
      // Either the catalogue claims the column or the pair is on the list of exceptions.
      bool expected = table.has(column) || otherMeaning.count(name + "." + col);
      // Fails both for a claimed column that is not built and for a built one that nobody claims.
      EXPECT_EQ(present, expected) << name << "." << col;
    }
  }
}

// A shop with an issued invoice paid in part by a payment and by a credit note, a stock
// movement of its line, a draft with a taxed line and a void invoice. The guards are
// proven on the schema as of migration 36 and on the newest schema this build holds,
// since later migrations remake some of them.
class Guards : public ::testing::TestWithParam<std::size_t> {
 protected:
  // The parameter says how many migrations to run, 37 or the full list. The same rows are inserted
  // in both cases, so they may only use columns that exist after migration 36 and must still
  // satisfy later checks.
  void SetUp() override {
    runMigrations(db.get(), std::span(availableMigrations()).first(GetParam()));
    // Figures used below: inv1 is for 1000 and has 600 from pay1 and 300 from credit note cn1.
    // Amounts fit a qty counted in thousandths: line dl1 is 2 x 100 = 200, and 18 percent of that
    // is its tax of 36. void1 is inserted already void, because a void document can hardly be
    // changed afterwards.
    db.exec(R"(
      INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Shop', 1, 1);
      INSERT INTO party_category (id, org_id, kind, name) VALUES ('pc1', 'o1', 'client', 'Trade');
      INSERT INTO party (id, org_id, kind, name, category_id, created_at, updated_at)
        VALUES ('c1', 'o1', 'client', 'Walk-In-Customer', 'pc1', 1, 1);
      INSERT INTO payment_method (id, org_id, name, kind, created_at, updated_at)
        VALUES ('m1', 'o1', 'Cash', 'cash', 1, 1);
      INSERT INTO product (id, org_id, name, unit, created_at, updated_at)
        VALUES ('p1', 'o1', 'Pen', 'pcs', 1, 1);
      INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at)
        VALUES ('t1', 'o1', 'VAT', 1800, 1, 1);
      INSERT INTO document (id, org_id, type, seq, number, status, party_id, issue_date,
                            subtotal, total, voided_at, created_at, updated_at) VALUES
        ('inv1', 'o1', 'invoice', 1, 'INV-1', 'issued', 'c1', '2026-01-02', 1000, 1000, NULL, 1, 1),
        ('cn1', 'o1', 'credit_note', 1, 'CN-1', 'issued', 'c1', '2026-01-02', 300, 300, NULL, 1, 1),
        ('draft1', 'o1', 'invoice', NULL, NULL, 'draft', 'c1', '2026-01-03', 0, 0, NULL, 1, 1),
        ('void1', 'o1', 'invoice', 2, 'INV-2', 'void', 'c1', '2026-01-02', 500, 500, 7, 1, 1);
      INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate)
        VALUES ('l1', 'inv1', 1, 'p1', 'Pen', 1000, 1000), ('l2', 'inv1', 2, NULL, 'Fee', 1000, 0),
               ('dl1', 'draft1', 1, 'p1', 'Pen', 2000, 100);
      INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES ('dl1', 't1', 36);
      INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, amount,
                           paid_on, created_at)
        VALUES ('pay1', 'o1', 'inv1', 'c1', 'in', 'receipt', 'm1', 600, '2026-01-02', 1);
      INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at)
        VALUES ('ca1', 'o1', 'cn1', 'inv1', 300, 1);
      INSERT INTO stock_movement (id, org_id, product_id, document_id, document_line_id, kind, qty,
                                  occurred_on, created_at)
        VALUES ('sm1', 'o1', 'p1', 'inv1', 'l1', 'sale', -1000, '2026-01-02', 1);
    )");
  }

  // Runs the statements one by one and expects the very same error from each, compared whole and
  // not as a part. No savepoint is used, so a statement that got through would also alter the rows
  // for those after it.
  void expectRefused(std::initializer_list<std::string_view> statements, std::string_view error) {
    for (std::string_view sql : statements) {
      // Taken afresh for each statement as plain text of the four guarded tables, so any column
      // that changes is noticed, even one added by a later migration.
      std::string before = db.text("SELECT * FROM payment") + db.text("SELECT * FROM document") +
                           db.text("SELECT * FROM stock_movement") +
                           db.text("SELECT * FROM credit_allocation");
      EXPECT_EQ(db.tryExec(std::string(sql)), error) << sql;
      // The right message alone would not prove that nothing was written, so the rows are compared
      // as well.
      EXPECT_EQ(db.text("SELECT * FROM payment") + db.text("SELECT * FROM document") +
                    db.text("SELECT * FROM stock_movement") +
                    db.text("SELECT * FROM credit_allocation"),
                before)
          << sql;
    }
  }

  TestDb db;
};

TEST_P(Guards, PaymentIsOnlyEverReversed) {
  // 600 from the payment and 300 from the credit note make 900.
  EXPECT_EQ(db.text("SELECT paid FROM v_document_paid WHERE document_id = 'inv1'"), "900");
  // The first half tries to change the payment without reversing it, the second half hides a
  // change behind a valid reversal. Both have to fail, or a posted amount could be altered on the
  // way.
  expectRefused(
      {"DELETE FROM payment WHERE id = 'pay1'", "UPDATE payment SET amount = 500 WHERE id = 'pay1'",
       "UPDATE payment SET paid_on = '2026-02-01' WHERE id = 'pay1'",
       "UPDATE payment SET note = 'typo' WHERE id = 'pay1'",
       "UPDATE payment SET reversed_at = 5, amount = 1 WHERE id = 'pay1'",
       "UPDATE payment SET reversed_at = 5, voucher_no = 'R-9' WHERE id = 'pay1'",
       "UPDATE payment SET reversed_at = 5, voucher_direction = 'out' WHERE id = 'pay1'",
       "UPDATE payment SET reversed_at = 5, method_id = NULL WHERE id = 'pay1'"},
      "ledger.append_only");

  db.exec("UPDATE payment SET reversed_at = 5 WHERE id = 'pay1'");
  // The view stops counting a reversed payment, which leaves the 300 of the credit note.
  EXPECT_EQ(db.text("SELECT paid FROM v_document_paid WHERE document_id = 'inv1'"), "300");

  // Once reversed, the payment is closed for good: the mark can be neither moved nor cleared, and
  // the row still cannot be deleted.
  expectRefused({"UPDATE payment SET reversed_at = 6 WHERE id = 'pay1'",
                 "UPDATE payment SET reversed_at = NULL WHERE id = 'pay1'",
                 "DELETE FROM payment WHERE id = 'pay1'"},
                "ledger.append_only");
}

TEST_P(Guards, CreditAllocationIsOnlyEverReversed) {
  // cn1 is a real document, so the changed invoice_id breaks no foreign key and the refusal comes
  // from the guard.
  expectRefused({"DELETE FROM credit_allocation", "UPDATE credit_allocation SET amount = 200",
                 "UPDATE credit_allocation SET reversed_at = 5, invoice_id = 'cn1'"},
                "ledger.append_only");
  db.exec("UPDATE credit_allocation SET reversed_at = 5 WHERE id = 'ca1'");
  db.exec("UPDATE payment SET reversed_at = 5 WHERE id = 'pay1'");
  // With both the payment and the allocation reversed, the invoice has no row in the view at all.
  // Code that reads the view must take no row as nothing paid.
  EXPECT_EQ(db.text("SELECT count(*) FROM v_document_paid"), "0");
  expectRefused({"UPDATE credit_allocation SET reversed_at = 6"}, "ledger.append_only");
}

TEST_P(Guards, StockMovementIsOnlyEverVoided) {
  // Only the sale is on record and there is no opening stock, so the view shows a negative
  // quantity and does not stop at 0.
  EXPECT_EQ(db.text("SELECT qty FROM v_stock_on_hand WHERE product_id = 'p1'"), "-1000");
  // The last statement clears the line link without a void and is refused, while the same clearing
  // together with a void is accepted below.
  expectRefused({"DELETE FROM stock_movement", "UPDATE stock_movement SET qty = -2000",
                 "UPDATE stock_movement SET voided_at = 5, qty = -2000",
                 "UPDATE stock_movement SET voided_at = 5, document_line_id = 'l2'",
                 "UPDATE stock_movement SET voided_at = 5, note = 'why'",
                 "UPDATE stock_movement SET document_line_id = NULL"},
                "ledger.append_only");

  // The void may drop the line link in the same statement.
  db.exec("UPDATE stock_movement SET voided_at = 5, document_line_id = NULL WHERE id = 'sm1'");
  // As with payments, a product whose movements are all void has no row, not a row with 0.
  EXPECT_EQ(db.text("SELECT count(*) FROM v_stock_on_hand"), "0");
  expectRefused({"UPDATE stock_movement SET voided_at = 6"}, "ledger.append_only");
  // With its movement unlinked, the line can go.
  EXPECT_EQ(db.tryExec("DELETE FROM document_line WHERE id = 'l1'"), "");
}

TEST_P(Guards, RefusedDeleteInsideATransactionLeavesItToTheCaller) {
  // An explicit transaction shows how far a refusal reaches: it should end the one statement and
  // leave the earlier work to the caller.
  db.exec("BEGIN");
  db.exec(
      "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) "
      "VALUES ('c2', 'o1', 'client', 'Bob', 2, 2)");
  EXPECT_EQ(db.tryExec("DELETE FROM stock_movement"), "ledger.append_only");
  // This succeeds only while the transaction is still open. Had the guard ended it, SQLite would
  // report that no transaction is active.
  db.exec("ROLLBACK");
  // Only c1 remains. Bob was still part of the open transaction and went with the caller's
  // rollback.
  EXPECT_EQ(db.text("SELECT count(*) FROM party"), "1");
  EXPECT_EQ(db.text("SELECT count(*) FROM stock_movement"), "1");
}

TEST_P(Guards, OnlyDraftsAreDeletedAndTakeTheirLinesAlong) {
  // Issued and void documents are refused alike, and with a message of their own that is not the
  // ledger one.
  expectRefused(
      {"DELETE FROM document WHERE id = 'inv1'", "DELETE FROM document WHERE id = 'void1'"},
      "document.not_draft");
  // Gives the draft a commission, so that the delete has to reach beyond the lines and their
  // taxes.
  db.exec(
      "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) "
      "  VALUES ('s1', 'o1', 'Ann', 'cashier', 1, 1);"
      "INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, created_at, "
      "  updated_at) VALUES ('k1', 'o1', 'draft1', 's1', 'amount', 50, 1, 1)");
  db.exec("DELETE FROM document WHERE id = 'draft1'");
  EXPECT_EQ(db.text("SELECT count(*) FROM document_line WHERE document_id = 'draft1'"), "0");
  // dl1 held the only line tax, two steps away from the document: the document takes its line, and
  // the line takes its tax.
  EXPECT_EQ(db.text("SELECT count(*) FROM document_line_tax"), "0");
  EXPECT_EQ(db.text("SELECT count(*) FROM commission"), "0");
  // The staff member can go only because the commission that pointed at s1 went with the draft.
  EXPECT_EQ(db.tryExec("DELETE FROM staff WHERE id = 's1'"), "");
}

TEST_P(Guards, VoidDocumentIsOnlyMarkedDeletedOnce) {
  // Each changes something besides the deleted mark, or changes nothing but bookkeeping.
  expectRefused({"UPDATE document SET total = 1 WHERE id = 'void1'",
                 "UPDATE document SET note = 'later' WHERE id = 'void1'",
                 "UPDATE document SET updated_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET status = 'issued', deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET total = 1, deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET subtotal = 1, deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET taxable_total = 1, deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET adjustment = 5, deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET due_date = '2026-03-01', deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET created_at = 2, deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET images = '[]', deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET ship_to = 'Kandy', deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET image_size = 'large', deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET planned_number = 'INV-9', deleted_at = 9 WHERE id = 'void1'",
                 "UPDATE document SET voided_at = NULL, deleted_at = 9 WHERE id = 'void1'"},
                "document.void_immutable");

  // The one change allowed on a void document: deleted_at is set, and updated_at and version may
  // move along with it. The statement names no other column.
  db.exec(
      "UPDATE document SET deleted_at = 9, updated_at = 9, version = version + 1 "
      "WHERE id = 'void1'");
  // The version started at 1 by default and is now 2.
  EXPECT_EQ(db.text("SELECT deleted_at, version FROM document WHERE id = 'void1'"), "9|2");

  // After that the document is closed completely. Even the version, which could move together with
  // the mark, is refused by itself.
  expectRefused({"UPDATE document SET deleted_at = 10 WHERE id = 'void1'",
                 "UPDATE document SET deleted_at = NULL WHERE id = 'void1'",
                 "UPDATE document SET version = 3 WHERE id = 'void1'"},
                "document.void_immutable");
  // Issued documents are the owner's to change.
  EXPECT_EQ(db.tryExec("UPDATE document SET total = 999 WHERE id = 'inv1'"), "");
}

TEST_P(Guards, ChecksRefuseOutOfRangeValues) {
  struct Case {
    std::string_view sql;
    // Just the name of the constraint; the loop puts SQLite's fixed wording in front of it.
    std::string_view check;
  };
  // Each case breaks one rule so that the error can name only that one. A line with qty 0 passes
  // its own check, as the second case fails on the rate alone, but a stock movement or a payment
  // of 0 is refused. The id x can be used over and over since none of the inserts goes through.
  const Case cases[] = {
      {"INSERT INTO document_line (id, document_id, line_no, description, qty, rate) "
       "VALUES ('x', 'draft1', 9, 'x', -1, 0)",
       "document_line_qty_check"},
      {"INSERT INTO document_line (id, document_id, line_no, description, qty, rate) "
       "VALUES ('x', 'draft1', 9, 'x', 0, -1)",
       "document_line_rate_check"},
      {"UPDATE document SET type = 'quote' WHERE id = 'draft1'", "document_type_check"},
      {"UPDATE document SET status = 'paid' WHERE id = 'draft1'", "document_status_check"},
      {"UPDATE document SET discount_kind = 'free' WHERE id = 'draft1'",
       "document_discount_kind_check"},
      {"INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
       "VALUES ('x', 'o1', 'c1', 'in', 'receipt', 0, '2026-01-01', 1)",
       "payment_amount_check"},
      {"INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
       "VALUES ('x', 'o1', 'c1', 'sideways', 'receipt', 1, '2026-01-01', 1)",
       "payment_direction_check"},
      {"INSERT INTO stock_movement (id, org_id, product_id, kind, qty, occurred_on, created_at) "
       "VALUES ('x', 'o1', 'p1', 'adjustment', 0, '2026-01-01', 1)",
       "stock_movement_qty_check"},
      {"UPDATE tax SET rate_bp = 10001", "tax_rate_check"},
      {"UPDATE tax SET level = 'line'", "tax_level_check"},
      {"INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES ('x', 't1', 10001, 1)",
       "tax_rate_rate_check"},
      {"INSERT INTO product_tax (product_id, tax_id, rate_bp) VALUES ('p1', 't1', 10001)",
       "product_tax_rate_check"},
      {"UPDATE product SET warranty_value = 3651", "product_warranty_value_check"},
      {"UPDATE product SET warranty_value = -1", "product_warranty_value_check"},
      {"UPDATE product SET warranty_unit = 'weeks'", "product_warranty_unit_check"},
      {"UPDATE product SET opening_qty = 5000, min_stock = 6000", "product_min_stock_check"},
      {"UPDATE party SET kind = 'partner'", "party_kind_check"},
      {"UPDATE payment_method SET kind = 'crypto'", "payment_method_kind_check"},
      {"INSERT INTO staff (id, org_id, name, role, created_at, updated_at) "
       "VALUES ('x', 'o1', 'Ann', 'boss', 1, 1)",
       "staff_role_check"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db.tryExec(std::string(c.sql)), "CHECK constraint failed: " + std::string(c.check))
        << c.sql;
  }
  // Edges that pass.
  EXPECT_EQ(db.tryExec("UPDATE product SET warranty_value = 3650, opening_qty = 0, "
                       "min_stock = 9000"),
            "");
  // 10000 is the highest rate accepted and 10001 was refused above, so the limit itself is
  // allowed.
  EXPECT_EQ(db.tryExec("UPDATE tax SET rate_bp = 10000"), "");
}

TEST_P(Guards, ActiveNamesAreUniqueUntilArchived) {
  // The name differs from 'Pen' only in case and outer spaces.
  const std::string twin =
      "INSERT INTO product (id, org_id, name, unit, created_at, updated_at) "
      "VALUES ('p2', 'o1', '  PEN ', 'pcs', 2, 2)";
  // The message names the index and not columns, as SQLite does for an index built on expressions.
  EXPECT_EQ(db.tryExec(twin), "UNIQUE constraint failed: index 'product_active_name_unique'");
  // Archiving p1 takes it out of the index, which covers active products only, so the same insert
  // passes next.
  db.exec("UPDATE product SET archived_at = 3 WHERE id = 'p1'");
  EXPECT_EQ(db.tryExec(twin), "");

  EXPECT_EQ(db.tryExec("INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) "
                       "VALUES ('t2', 'o1', 'vat', 0, 1, 1)"),
            "UNIQUE constraint failed: index 'tax_active_name_unique'");
  // Both rows are in one statement, so the clash undoes r1 as well and the table stays empty.
  EXPECT_EQ(db.tryExec("INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES "
                       "('r1', 't1', 800, 1), ('r2', 't1', 800, 1)"),
            "UNIQUE constraint failed: tax_rate.tax_id, tax_rate.rate_bp");
  // The number is already taken by inv1, but the guard on void documents answers before the unique
  // key is looked at.
  EXPECT_EQ(db.tryExec("UPDATE document SET number = 'INV-1' WHERE id = 'void1'"),
            "document.void_immutable");
  // Numbers are unique within a shop and a document type. draft1 would become a second invoice
  // INV-1 and is refused; as a purchase with that number, in the next statement, it passes.
  EXPECT_EQ(db.tryExec("UPDATE document SET status = 'issued', number = 'INV-1' "
                       "WHERE id = 'draft1'"),
            "UNIQUE constraint failed: document.org_id, document.type, document.number");
  EXPECT_EQ(db.tryExec("UPDATE document SET type = 'purchase', status = 'issued', "
                       "number = 'INV-1' WHERE id = 'draft1'"),
            "");
}

TEST_P(Guards, ReferencesRestrictOrClear) {
  // These three are still in use: c1 by its documents and payment, t1 by the tax on draft line
  // dl1, and m1 by payment pay1.
  EXPECT_EQ(db.tryExec("DELETE FROM party WHERE id = 'c1'"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(db.tryExec("DELETE FROM tax WHERE id = 't1'"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(db.tryExec("DELETE FROM payment_method WHERE id = 'm1'"),
            "FOREIGN KEY constraint failed");
  // A category behaves differently: deleting it succeeds and the party stays with an empty
  // category_id.
  db.exec("DELETE FROM party_category WHERE id = 'pc1'");
  EXPECT_EQ(db.text("SELECT coalesce(category_id, 'NULL') FROM party WHERE id = 'c1'"), "NULL");

  // A tax with no line taxes goes with its rates and product links.
  db.exec("DELETE FROM document WHERE id = 'draft1'");
  // Adds one row to each of the two tables that should go along with the tax, so that the 0 below
  // means something.
  db.exec(
      "INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES ('r1', 't1', 800, 1);"
      "INSERT INTO product_tax (product_id, tax_id, rate_bp) VALUES ('p1', 't1', 800)");
  // This was refused above. It passes now because deleting the draft removed the line tax that
  // held t1, while rates and product links do not hold it.
  db.exec("DELETE FROM tax WHERE id = 't1'");
  EXPECT_EQ(db.text("SELECT (SELECT count(*) FROM tax_rate) + (SELECT count(*) FROM product_tax)"),
            "0");
}

INSTANTIATE_TEST_SUITE_P(Schema, Guards,
                         ::testing::Values(std::size_t{37}, availableMigrations().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // Migrations count from 0, so 37 of them give migrations_0_to_36.
                           // googletest accepts only letters, digits and underscores here and
                           // wants each name to be different, so the two counts must not be equal.
                           return "migrations_0_to_" + std::to_string(info.param - 1);
                         });

}  // namespace
}  // namespace vorn::data
