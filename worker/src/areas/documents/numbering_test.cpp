/*
 * Exercises document and voucher numbering against the database of a test shop. Most tests write
 * rows with plain SQL, ask for the next number and compare it as text; a refusal is compared by
 * its error key in the same way. Voucher numbers are checked twice, against fixed answers and
 * against voucherNumberByFullRead, a slow second calculation that reads every candidate row. The
 * table tests build a new shop for each case where stored rows would disturb the next one, while
 * the step test keeps one shop and depends on the order of its steps. The last test goes through
 * the shop's query and save commands.
 */
#include "areas/documents/numbering.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "testing/test_shop.hpp"
#include "areas/documents/numbering_kinds.hpp"
#include "data/ids.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::errorKey;
using Shop = test::TestShop;

TEST(Numbering, FormatsPrefixSeriesAndSequence) {
  struct Case {
    const char* id;
    const char* prefix;
    const char* series;
    std::int64_t seq;
    const char* number;  // or the error key
  };
  const Case cases[] = {
      {"plain", "INV", "", 12, "INV12"},
      {"series-after-dash", "INV", "B", 12, "INV-B12"},
      {"prefix-ends-with-slash", "INV/", "B", 12, "INV/B12"},
      {"prefix-ends-with-dash", "INV-", "B", 3, "INV-B3"},
      {"no-second-separator", "INV-2024/", "B", 1, "INV-2024/B1"},
      {"empty-prefix", "", "B", 12, "B12"},
      {"empty-prefix-no-series", "", "", 7, "7"},
      {"prefix-13-characters", "ABCDEFGHIJKLM", "", 1, "numbering.invalid"},
      {"prefix-with-space", "IN V", "", 1, "numbering.invalid"},
      {"seq-0", "INV", "", 0, "numbering.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string got;
    const std::string key = errorKey([&] { got = formatDocumentNumber(c.prefix, c.series, c.seq); });
    // An empty key means nothing was refused, so the number itself is compared; otherwise the key
    // stands in its place. One column of the table can so hold either outcome.
    EXPECT_EQ(key.empty() ? got : key, c.number);
  }
}

TEST(Numbering, ANewShopNumbersInOrderAndSeriesBGetsItsOwn) {
  Shop shop;
  EXPECT_EQ(previewDocumentNumber(shop.db(), shop.orgId(), "invoice"), "INV1");
  EXPECT_EQ(nextDocumentNumber(shop.db(), shop.orgId(), "invoice").number, "INV1");
  EXPECT_EQ(nextDocumentNumber(shop.db(), shop.orgId(), "invoice").number, "INV2");

  shop.db().run("INSERT INTO sync_state (id, series) VALUES (1, 'B') ON CONFLICT (id) DO UPDATE SET series = 'B'");
  // The two invoices taken above have moved this row on, and the series has no counter of its own
  // here. The row is set back to 1 so that series B is seen to start at INV-B1.
  shop.db().run("UPDATE document_sequence SET next_seq = 1 WHERE doc_type = 'invoice'");
  EXPECT_EQ(nextDocumentNumber(shop.db(), shop.orgId(), "invoice").number, "INV-B1");
  EXPECT_EQ(nextDocumentNumber(shop.db(), shop.orgId(), "invoice").number, "INV-B2");
  // Service-work kinds number from their default prefix without a row.
  shop.db().run("DELETE FROM document_sequence WHERE doc_type = 'repair_job'");
  EXPECT_EQ(nextDocumentNumber(shop.db(), shop.orgId(), "repair_job").number, "RJ-B1");
  // A receipt has no row in a new shop and no service-work prefix to fall back on, so it is
  // refused where repair_job was numbered. nextVoucherNumber is the way to number receipts, and it
  // does work without a row.
  EXPECT_EQ(errorKey([&] { nextDocumentNumber(shop.db(), shop.orgId(), "receipt"); }), "numbering.sequence_missing");
}

TEST(Numbering, TakenNumbersOfAnyKindAreSkipped) {
  Shop shop;
  shop.load("party acme supplier");
  shop.db().run("UPDATE document_sequence SET next_seq = 5 WHERE doc_type = 'invoice'");
  shop.db().run("INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, created_at, "
                "updated_at) VALUES ('p', ?1, 'purchase', 'issued', 'INV5', 'acme', '2026-01-01', 0, 0)",
                shop.orgId());
  // The row says 5, but INV5 is already held by a purchase. The number moves on to INV6, seq
  // reports the 6 really used, and the row ends at 7, past both.
  const TakenNumber taken = nextDocumentNumber(shop.db(), shop.orgId(), "invoice");
  EXPECT_EQ(taken.number, "INV6");
  EXPECT_EQ(taken.seq, 6);
  EXPECT_EQ(shop.db().get("SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'")->get<int>(0), 7);
}

TEST(Numbering, TypedNumbers) {
  Shop shop;
  shop.load("party acme supplier");
  shop.db().run("INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, created_at, "
                "updated_at) VALUES ('p', ?1, 'purchase', 'issued', 'X-1', 'acme', '2026-01-01', 0, 0)",
                shop.orgId());
  // The limit is 30 characters counted after trimming: the first case types 33 with its spaces and
  // is accepted, while 31 letters are refused.
  const std::string thirty(30, 'A');
  struct Case {
    const char* id;
    std::string type;
    std::string text;
    std::string outcome;  // the number or the error key
  };
  // A typed number clashes only within its own kind: X-1 belongs to a purchase, so an invoice may
  // take it and another purchase may not. This is looser than the automatic numbers, which skip a
  // number held by any kind.
  const Case cases[] = {
      {"thirty-with-spaces-trimmed", "invoice", "  " + thirty + " ", thirty},
      {"thirty-one", "invoice", thirty + "B", "numbering.number_too_long"},
      {"blank", "invoice", "   ", "numbering.number_required"},
      {"other-kind-may-share", "invoice", "X-1", "X-1"},
      {"same-kind-taken", "purchase", " X-1", "numbering.number_taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TakenNumber taken;
    const std::string key = errorKey([&] { taken = takeTypedNumber(shop.db(), shop.orgId(), c.type, c.text); });
    EXPECT_EQ(key.empty() ? taken.number : key, c.outcome);
  }
  // A typed number leaves the row alone and reports its next number.
  EXPECT_EQ(takeTypedNumber(shop.db(), shop.orgId(), "invoice", "T1").seq, 1);
}

// Rows of money received and money paid both have kind 'receipt' in the payment table; direction
// alone tells them apart. An empty voucher is stored as NULL, which makes the row an unnumbered
// receipt.
void recordReceipt(Shop& shop, const std::string& direction, const std::optional<std::string>& voucher) {
  shop.db().run("INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, voucher_no, "
                "created_at) VALUES (?1, ?2, (SELECT id FROM party LIMIT 1), ?3, 'receipt', 100, '2026-01-01', ?4, 0)",
                data::newId(), shop.orgId(), direction, voucher);
}

TEST(Numbering, VoucherNumbers) {
  Shop shop;
  // With no sequence row at all, the prefix is empty and counting starts at 1.
  EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), "1");
  shop.db().run("INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, 'receipt', 'RC', 3)",
                shop.orgId());
  recordReceipt(shop, "in", "RC7");
  recordReceipt(shop, "in", "RC10");
  recordReceipt(shop, "in", "RCX4");   // not a number of this prefix
  recordReceipt(shop, "out", "RC40");  // the other direction
  // Of the numbers that fit, 10 is the largest by value, though RC7 sorts after RC10 as text. 10 +
  // 1 = 11 is also ahead of the 3 in the row, so RC11 is next.
  EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), "RC11");
  // Unnumbered receipts of either direction hold the first numbers.
  for (int i = 0; i < 12; ++i) recordReceipt(shop, "out", std::nullopt);
  // Twelve unnumbered rows now outweigh the highest number, 10, and 12 + 1 gives RC13. The two are
  // compared, not added.
  EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), "RC13");
}

// How the next voucher number was once found: every voucher of the shop read and parsed.
// Kept here as the answer the index walk must give.
std::string voucherNumberByFullRead(data::Database& db, const std::string& orgId, std::string_view direction) {
  // The sequence rows are named by document kind, not by direction: "out" reads the 'payment' row
  // and anything else the 'receipt' row.
  const std::string_view kind = direction == "out" ? "payment" : "receipt";
  std::string prefix;
  std::int64_t next = 1;
  if (auto row = db.get("SELECT prefix, next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2",
                        orgId, kind)) {
    prefix = row->get<std::string>(0);
    next = row->get<std::int64_t>(1);
  } else if (auto voucher = db.get(
                 "SELECT next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = 'voucher'", orgId)) {
    // The shared 'voucher' row lends only its counter. The prefix stays empty even if that row has
    // one.
    next = voucher->get<std::int64_t>(0);
  }
  const std::string series = deviceSeries(db);
  std::string start = prefix;
  if (!series.empty()) {
    // The separator rule of formatDocumentNumber, written out again so that this answer does not
    // lean on the code under test: RC with series B gives RC-B, R- gives R-B, and an empty prefix
    // gives B.
    if (!prefix.empty() && prefix.back() != '-' && prefix.back() != '_' && prefix.back() != '/') start += '-';
    start += series;
  }
  std::int64_t highest = 0;
  for (const auto& row : db.all("SELECT voucher_no FROM payment WHERE org_id = ?1 AND kind = 'receipt' "
                                "AND coalesce(voucher_direction, direction) = ?2 AND voucher_no IS NOT NULL",
                                orgId, direction)) {
    const std::string voucher = row.get<std::string>(0);
    // A voucher shorter than the start can never match, because the comparison then covers only
    // the characters it has. The substr below is therefore always within range.
    if (voucher.compare(0, start.size(), start) != 0) continue;
    const std::string rest = voucher.substr(start.size());
    // Only a plain run of 1 to 15 digits counts as a number. The upper limit also keeps stoll from
    // overflowing; without it one long voucher number would throw and stop the whole read.
    if (rest.empty() || rest.size() > 15 || rest.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max<std::int64_t>(highest, std::stoll(rest));
  }
  // There is no filter on direction, so both directions share this count. A row without a document
  // finds no credit note and is counted; only refunds tied to a credit note are left out.
  const std::int64_t unnumbered =
      db.get("SELECT count(*) FROM payment p WHERE p.org_id = ?1 AND p.kind = 'receipt' AND p.voucher_no IS NULL "
             "AND NOT EXISTS (SELECT 1 FROM document d WHERE d.id = p.document_id AND d.type = 'credit_note')",
             orgId)
          ->get<std::int64_t>(0);
  // The largest of three claims wins. With a highest number of 3, two unnumbered rows and a
  // counter at 1, the answer is max(3, 2) + 1 = 4; a counter at 60 would give 60.
  return start + std::to_string(std::max(std::max(highest, unnumbered) + 1, next));
}

TEST(Numbering, VoucherNumbersFromTheIndexMatchAFullRead) {
  struct Receipt {
    const char* direction;
    std::optional<std::string> voucher;
    bool refund = false;  // a credit note's refund: money out with no voucher number
    const char* kind = "receipt";
  };
  struct Case {
    const char* id;
    std::optional<std::string> prefix;  // the receipt row; none leaves the shop without one
    std::int64_t next;
    const char* series;
    std::vector<Receipt> receipts;
    const char* in;  // the answer for money received
  };
  // Sixteen digits are one more than a voucher number may have, so this one is passed over. The
  // 15-digit neighbour in its case, fourteen nines and a 1, still counts and sets the answer.
  const std::string sixteen(16, '9');
  // The hard cases are those where length or head misleads. R-0003 is longer than R-5 but smaller,
  // so the longest group does not settle the answer. With prefix R2, the voucher R210 means 10 and
  // R25 means 5, though cutting off the trailing digits leaves just R for both; R31 shares that
  // head and must not count. In the same way 20269 under prefix 2026 is number 9, and the next is
  // 202610.
  const Case cases[] = {
      {"empty-shop", "R-", 1, "", {}, "R-1"},
      {"numbered-with-gaps", "R-", 1, "", {{"in", "R-3"}, {"in", "R-41"}, {"in", "R-9"}, {"in", "X-99"}}, "R-42"},
      {"sequence-ahead", "R-", 60, "", {{"in", "R-41"}}, "R-60"},
      {"nine-below-ten", "R", 1, "", {{"in", "R9"}, {"in", "R10"}, {"in", "R8"}}, "R11"},
      {"leading-zeros", "R-", 1, "", {{"in", "R-0041"}, {"in", "R-7"}, {"in", "R-00009"}}, "R-42"},
      {"only-leading-zeros-longest", "R-", 1, "", {{"in", "R-0003"}, {"in", "R-5"}}, "R-6"},
      {"other-heads-and-tails",
       "R-",
       1,
       "",
       {{"in", "R-5x"}, {"in", "R-"}, {"in", "R--8"}, {"in", "RR-90"}, {"in", "R-B77"}, {"in", "R-4"}},
       "R-5"},
      {"more-than-fifteen-digits",
       "R-",
       1,
       "",
       {{"in", "R-" + sixteen}, {"in", "R-" + std::string(15, '9').substr(1) + "1"}, {"in", "R-2"}},
       "R-999999999999992"},
      {"other-direction", "R-", 1, "", {{"out", "R-500"}, {"in", "R-2"}}, "R-3"},
      {"unnumbered-count", "R-", 1, "", {{"in", "R-2"}, {"in", {}}, {"out", {}}, {"in", {}}}, "R-4"},
      {"refunds-left-out", "R-", 1, "", {{"in", "R-2"}, {"out", {}, true}, {"out", {}, true}, {"out", {}, true}}, "R-3"},
      {"unnumbered-one-short", "R-", 1, "", {{"in", "R-3"}, {"in", {}}, {"out", {}}}, "R-4"},
      {"write-offs-left-out",
       "R-",
       1,
       "",
       {{"in", "R-2"}, {"in", {}, false, "writeoff"}, {"in", {}, false, "writeoff"}, {"in", {}, false, "writeoff"}},
       "R-3"},
      {"unnumbered-past-write-offs",
       "R-",
       1,
       "",
       {{"in", "R-1"}, {"in", {}, false, "writeoff"}, {"in", {}, false, "writeoff"}, {"in", {}}, {"in", {}}},
       "R-3"},
      {"prefix-changed-midway",
       "RC",
       1,
       "",
       {{"in", "R-30"}, {"in", "R-31"}, {"in", "RC1"}, {"in", "RC2"}},
       "RC3"},
      {"prefix-changed-back", "R-", 1, "", {{"in", "R-30"}, {"in", "RC70"}, {"in", "RC71"}}, "R-31"},
      {"prefix-ends-in-a-digit", "R2", 1, "", {{"in", "R25"}, {"in", "R210"}, {"in", "R31"}, {"in", "R2"}}, "R211"},
      {"prefix-all-digits", "2026", 1, "", {{"in", "20269"}, {"in", "2027100"}, {"in", "2026007"}}, "202610"},
      {"empty-prefix", "", 1, "", {{"in", "12"}, {"in", "7"}, {"in", "R-80"}}, "13"},
      {"series", "R-", 1, "B", {{"in", "R-90"}, {"in", "R-B4"}, {"in", "R-B12"}, {"in", "R-C99"}}, "R-B13"},
      {"series-after-digit-prefix", "R2", 1, "B", {{"in", "R2-B4"}, {"in", "R24"}}, "R2-B5"},
      {"no-receipt-row-voucher-row", std::nullopt, 17, "", {{"in", "5"}}, "17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Shop shop;
    shop.load("party acme supplier");
    // Each case starts with only the row it names. In the cases with a receipt row, "out"
    // therefore has neither a payment row nor a shared one and numbers without a prefix from 1,
    // which the comparison below also covers.
    shop.db().run("DELETE FROM document_sequence WHERE doc_type IN ('receipt', 'payment', 'voucher')");
    if (c.prefix) {
      shop.db().run("INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, 'receipt', ?2, ?3)",
                    shop.orgId(), *c.prefix, c.next);
    } else {
      shop.db().run("INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, 'voucher', '', ?2)",
                    shop.orgId(), c.next);
    }
    shop.db().run("INSERT INTO sync_state (id, series) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET series = ?1",
                  c.series);
    // The credit note that refund rows point to. It is present in every case, so only the payments
    // decide the count.
    shop.db().run("INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, created_at, "
                  "updated_at) VALUES ('cn', ?1, 'credit_note', 'issued', 'CN1', 'acme', '2026-01-01', 0, 0)",
                  shop.orgId());
    for (const Receipt& r : c.receipts) {
      // The placeholders are numbered, not positional: kind is ?6 although it stands before the
      // voucher number, ?4.
      shop.db().run("INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, voucher_no, "
                    "document_id, created_at) VALUES (?1, ?2, 'acme', ?3, ?6, 100, '2026-01-01', ?4, ?5, 0)",
                    data::newId(), shop.orgId(), r.direction, r.voucher,
                    r.refund ? std::optional<std::string>("cn") : std::nullopt, r.kind);
    }
    // The full read checks both directions in every case.
    for (const char* direction : {"in", "out"}) {
      SCOPED_TRACE(direction);
      EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), direction),
                voucherNumberByFullRead(shop.db(), shop.orgId(), direction));
    }
    // The fixed answer guards against a mistake made alike in both calculations, which the
    // comparison above would let through.
    EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), c.in);
  }
}

// The count of unnumbered receipts is kept between vouchers: every later change to those
// rows (new ones, numbered or unnumbered again, removed, refunds of credit notes, a rolled
// back save, a restored backup) must give the number a full read gives.
TEST(Numbering, VoucherNumbersFollowUnnumberedReceiptsAfterTheFirstCount) {
  Shop shop;
  shop.load("party acme supplier");
  shop.db().run("DELETE FROM document_sequence WHERE doc_type IN ('receipt', 'payment', 'voucher')");
  shop.db().run("INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, 'receipt', 'R-', 1)",
                shop.orgId());
  shop.db().run("INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, created_at, "
                "updated_at) VALUES ('cn', ?1, 'credit_note', 'issued', 'CN1', 'acme', '2026-01-01', 0, 0)",
                shop.orgId());
  // The id is given by the caller here, since later steps change or remove particular rows by id.
  // With no document the payment is an ordinary receipt; with "cn" it is a refund.
  auto add = [&](const std::string& id, const char* direction, std::optional<std::string> voucher,
                 std::optional<std::string> document = std::nullopt) {
    shop.db().run("INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, voucher_no, "
                  "document_id, created_at) VALUES (?1, ?2, 'acme', ?3, 'receipt', 100, '2026-01-01', ?4, ?5, 0)",
                  id, shop.orgId(), direction, voucher, document);
  };
  // Posted payments change only where the guards are lifted, as clearing the shop's data
  // lifts them; the later steps change them as such a path may.
  auto liftGuards = [&] {
    // The names are collected before the first drop, so the schema does not change while the list
    // is being read.
    std::vector<std::string> guards;
    for (const data::Row& row : shop.db().all("SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                              "tbl_name IN ('payment', 'document')")) {
      guards.push_back(row.get<std::string>(0));
    }
    for (const std::string& guard : guards) shop.db().exec("DROP TRIGGER main.\"" + guard + "\"");
  };
  // A restore puts another file in place and opens it afresh: the file as it stood is kept
  // aside and put back under a new connection.
  const std::filesystem::path backup = shop.file().string() + ".kept";
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* in;
  };
  // Each step works on what the earlier ones left, so none can be moved or removed alone. The
  // answer is one more than the larger of the highest number and the unnumbered count: after the
  // fourth old receipt the count is 4 and the number R-5; giving u4 the number R-3 leaves 3 of
  // each, so R-4. With all three refunds counting there are 7 unnumbered rows and R-8, and
  // removing three of them brings back R-5.
  const std::vector<Step> steps = {
      {"one numbered receipt", [&] { add("n1", "in", "R-2"); }, "R-3"},
      {"three old receipts without a number",
       [&] {
         add("u1", "in", std::nullopt);
         add("u2", "out", std::nullopt);
         add("u3", "in", std::nullopt);
       },
       "R-4"},
      {"refunds of a credit note do not count",
       [&] {
         for (const char* id : {"f1", "f2", "f3"}) add(id, "out", std::nullopt, "cn");
       },
       "R-4"},
      {"a fourth old receipt, then a backup",
       [&] {
         add("u4", "in", std::nullopt);
         // The copy is taken with u1 to u4 unnumbered and the triggers still in place. That is the
         // state the restore step returns to, whatever the steps between have changed.
         std::filesystem::copy_file(shop.release(), backup);
         shop.reopen();
       },
       "R-5"},
      {"one of them given a number",
       [&] {
         // The triggers stay dropped for the following steps, which update and delete without
         // lifting them again.
         liftGuards();
         shop.db().run("UPDATE payment SET voucher_no = 'R-3' WHERE id = 'u4'");
       },
       "R-4"},
      {"its number taken away again", [&] { shop.db().run("UPDATE payment SET voucher_no = NULL WHERE id = 'u4'"); },
       "R-5"},
      {"a reversed receipt still holds its place",
       [&] { shop.db().run("UPDATE payment SET reversed_at = 5 WHERE id = 'u1'"); }, "R-5"},
      {"a refund moved off the credit note counts",
       [&] { shop.db().run("UPDATE payment SET document_id = NULL WHERE id = 'f1'"); }, "R-6"},
      {"the credit note turned into another kind lets its refunds count",
       [&] { shop.db().run("UPDATE document SET type = 'invoice' WHERE id = 'cn'"); }, "R-8"},
      {"removed rows give their places back",
       [&] { shop.db().run("DELETE FROM payment WHERE id IN ('u2', 'f2', 'f3')"); }, "R-5"},
      {"a save rolled back leaves the count as it was",
       [&] {
         try {
           shop.db().transaction([&] {
             for (const char* id : {"r1", "r2", "r3", "r4"}) add(id, "in", std::nullopt);
             // Asked inside the transaction, the count must include rows not yet committed: 4
             // standing plus 4 new gives R-9. A count kept from this moment would be wrong once
             // the rows are rolled back, which the R-5 after the step checks.
             EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), "R-9");
             // The exception makes the transaction roll back and is caught just outside it, so the
             // step itself ends normally.
             throw std::runtime_error("rolled back");
           });
         } catch (const std::runtime_error&) {
         }
       },
       "R-5"},
      {"the backup restored",
       [&] {
         // The shop's file already exists, and copy_file fails on an existing target unless told
         // to overwrite it. The answer stays R-5, now from the four unnumbered rows of the backup,
         // u2 among them again.
         std::filesystem::copy_file(backup, shop.release(), std::filesystem::copy_options::overwrite_existing);
         shop.reopen();
       },
       "R-5"},
      {"a receipt after the restore", [&] { add("u5", "in", std::nullopt); }, "R-6"},
  };
  // The first count, on an empty shop.
  EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), "R-1");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "in"), step.in);
    EXPECT_EQ(voucherNumberByFullRead(shop.db(), shop.orgId(), "in"), step.in);
    // Money paid has no prefix here but shares the unnumbered count: after the three old receipts
    // its next number is plain 4.
    EXPECT_EQ(nextVoucherNumber(shop.db(), shop.orgId(), "out"),
              voucherNumberByFullRead(shop.db(), shop.orgId(), "out"));
  }
}

// Two PCs of one shop: each hands out vouchers under its own series, so the numbers one
// takes offline are never the numbers the other takes.
TEST(Numbering, VouchersOfTwoSeriesNeverCollide) {
  Shop shop;
  shop.db().run("INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, 'receipt', 'RC', 1)",
                shop.orgId());
  std::set<std::string> handedOut;
  // One database plays three devices in turn by changing its series. The vouchers of the earlier
  // series stay in the table, so each new series must ignore them and start at 1.
  for (const char* series : {"", "B", "C"}) {
    shop.db().run("INSERT INTO sync_state (id, series) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET series = ?1",
                  series);
    for (int i = 0; i < 3; ++i) {
      const std::string voucher = nextVoucherNumber(shop.db(), shop.orgId(), "in");
      // insert reports false in second when the set already holds the voucher.
      EXPECT_TRUE(handedOut.insert(voucher).second) << voucher << " was handed out twice";
      // nextVoucherNumber writes nothing, so the voucher has to be recorded before the next round;
      // otherwise the same number would come back and fail the check above.
      recordReceipt(shop, "in", voucher);
    }
  }
  EXPECT_TRUE(handedOut.contains("RC3"));
  EXPECT_TRUE(handedOut.contains("RC-B3"));
  EXPECT_TRUE(handedOut.contains("RC-C1"));
}

TEST(Numbering, TransactionNumbersSaveWritesOnlyChangesAndAllOrNothing) {
  Shop shop;
  // The state as the page first reads it. It serves as `before` in every save below, even after
  // the stored rows have changed.
  const json shown = shop.query("transactionNumbers");
  EXPECT_EQ(shown["rows"].size(), 15u);
  EXPECT_EQ(shown["rows"][8], "receipt");
  // A receipt without a row is shown with an empty prefix and a start of 1.
  EXPECT_EQ(shown["state"]["receipt"], (json{{"prefix", ""}, {"start", 1}}));
  EXPECT_EQ(shown["state"]["invoice"], (json{{"prefix", "INV"}, {"start", 1}}));

  auto save = [&](json before, json after) {
    // One command: a refusal rolls all of it back.
    return errorKey([&] { shop.command("transactionNumbersSave", {{"before", before}, {"after", after}}); });
  };
  // Shows a stored row as prefix/next_seq, such as INV/9, or "none" when the kind has no row.
  auto row = [&](const char* kind) {
    auto r = shop.db().get("SELECT prefix, next_seq FROM document_sequence WHERE doc_type = ?1", kind);
    return r ? r->get<std::string>(0) + "/" + std::to_string(r->get<std::int64_t>(1)) : std::string("none");
  };

  // An unchanged kind writes nothing, even when its stored row moved on meanwhile.
  shop.db().run("UPDATE document_sequence SET next_seq = 9 WHERE doc_type = 'invoice'");
  json after = shown["state"];
  after["receipt"] = {{"prefix", " RC "}, {"start", 5}};
  // Invoice is 1 in both states, so the stored 9 is not set back. The receipt differs: its row is
  // created, with the spaces around RC trimmed.
  EXPECT_EQ(save(shown["state"], after), "");
  EXPECT_EQ(row("invoice"), "INV/9");
  EXPECT_EQ(row("receipt"), "RC/5");

  after = shown["state"];
  after["purchase"] = {{"prefix", "P"}, {"start", 3}};
  after["sales_return"] = {{"prefix", "ABCDEFGHIJKLM"}, {"start", 1}};
  // The purchase change is valid by itself, but the 13-character prefix of sales_return refuses
  // the whole save, and purchase keeps PUR/1.
  EXPECT_EQ(save(shown["state"], after), "numbering.invalid_prefix");
  EXPECT_EQ(row("purchase"), "PUR/1");

  after = shown["state"];
  after["expense"] = {{"prefix", "E"}, {"start", 0}};
  EXPECT_EQ(save(shown["state"], after), "numbering.invalid_start");
  // An expense whose row is gone is refused, unlike the receipt above, whose row was made by the
  // save.
  shop.db().run("DELETE FROM document_sequence WHERE doc_type = 'expense'");
  after["expense"] = {{"prefix", "E"}, {"start", 2}};
  EXPECT_EQ(save(shown["state"], after), "numbering.sequence_missing");
  // A kind left out of `after` is no change, even though `before` still lists it, so the save goes
  // through with cctv_project alone.
  after.erase("expense");
  after["cctv_project"] = {{"prefix", "CC"}, {"start", 4}};
  EXPECT_EQ(save(shown["state"], after), "");
  EXPECT_EQ(row("cctv_project"), "CC/4");
}

}  // namespace
}  // namespace vorn::areas::documents
