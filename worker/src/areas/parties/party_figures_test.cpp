// The maintained party figures against the rule computed from scratch over the whole ledger,
// the way the party list summed them before it kept them: after every step of a random run
// of the money operations and party edits, every party's row and every page of every order.
#include "areas/parties/party_figures.hpp"

#include <gtest/gtest.h>

#include <random>

#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// The figures of every party of the organization (?1) and kind (?2), summed from scratch.
const char* const kFromScratch =
    "(SELECT p.*, "
    "  CASE WHEN p.archived_at IS NULL THEN p.opening_balance + COALESCE(d.owed, 0) - "
    "COALESCE(a.advance, 0) ELSE p.opening_balance END AS balance, "
    "  CASE WHEN p.archived_at IS NULL THEN COALESCE(d.unpaid, 0) ELSE 0 END AS unpaid, "
    "  CASE WHEN p.archived_at IS NULL THEN COALESCE(d.documents, 0) ELSE 0 END AS documents "
    " FROM party p "
    " LEFT JOIN (SELECT doc.party_id, COUNT(*) AS documents, "
    "              SUM(doc.total - COALESCE(v.paid, 0) > 0) AS unpaid, "
    "              SUM(doc.total - COALESCE(v.paid, 0)) AS owed "
    "            FROM document doc LEFT JOIN v_document_paid v ON v.document_id = doc.id "
    "            WHERE doc.org_id = ?1 AND doc.status = 'issued' AND doc.deleted_at IS NULL "
    "              AND doc.type = CASE ?2 WHEN 'client' THEN 'invoice' ELSE 'purchase' END "
    "            GROUP BY doc.party_id) d ON d.party_id = p.id "
    " LEFT JOIN (SELECT party_id, SUM(amount) AS advance FROM payment "
    "            WHERE org_id = ?1 AND kind = 'receipt' AND document_id IS NULL AND "
    "reversed_at IS NULL GROUP BY party_id) a ON a.party_id = p.id "
    " WHERE p.org_id = ?1 AND p.kind = ?2)";

// The five orders as the list sorted the summed table, names by the name collation.
std::string orderOf(const std::string& sort) {
  // The one order where the name runs backwards too, matching the contact index of the kept table.
  // A missing contact counts as an empty string and so comes last. The closing lower(name) and id
  // still ascend and settle ties.
  if (sort == "clientName") {
    return "COALESCE(contact_name, '') COLLATE vorn_name DESC, name COLLATE vorn_name DESC, "
           "lower(name), id";
  }
  if (sort == "orgName") return "name COLLATE vorn_name, lower(name), id";
  // "total" sorts by the number of documents, not by an amount; "balance" and "unpaid" are already
  // column names.
  return (sort == "total" ? std::string("documents") : sort) +
         " DESC, name COLLATE vorn_name, lower(name), id";
}

// id, name, balance, unpaid, documents: one line per party.
std::string lineOf(const json& row) {
  // Both a row of the summed SQL and a row of a page pass through here, so the two must use the
  // same keys. A null or missing number throws instead of passing as 0.
  return row["id"].get<std::string>() + " " + row["name"].get<std::string>() + " " +
         std::to_string(row["balance"].get<std::int64_t>()) + " " +
         std::to_string(row["unpaid"].get<std::int64_t>()) + " " +
         std::to_string(row["documents"].get<std::int64_t>());
}

// Sums the ledger afresh on each call and reads nothing from the kept table, so an error in the
// kept figures cannot reach the expected side.
std::vector<std::string> expectedList(TestShop& shop, const std::string& kind,
                                      const std::string& sort, bool archived,
                                      const std::string& search) {
  std::string sql = std::string("SELECT * FROM ") + kFromScratch + " WHERE 1";
  if (!archived) sql += " AND archived_at IS NULL";
  // ?1 and ?2 are already used inside kFromScratch, so the search is ?3. The search text is
  // neither folded nor escaped here: pass it already folded and without %, _ or !. An empty one
  // becomes "%%" and matches every name.
  sql += " AND fold_name(name) LIKE ?3 ESCAPE '!' ORDER BY " + orderOf(sort);
  std::vector<std::string> lines;
  for (const data::Row& row : shop.db().all(sql, shop.orgId(), kind, "%" + search + "%")) {
    lines.push_back(lineOf(row.toJson()));
  }
  return lines;
}

// Every page of the list at `limit`, walked by cursors; the positions run on from 0.
std::vector<std::string> pagedList(TestShop& shop, json args, int limit) {
  std::vector<std::string> lines;
  args["limit"] = limit;
  args["after"] = nullptr;
  // Ends only when a page says there is no more. A page that promises more must carry at least one
  // row, as its last row supplies the next cursor.
  for (;;) {
    const json page = shop.query("partyPage", args);
    for (const json& row : page["rows"]) {
      // The position counts across pages: at a limit of 3, the first row of the second page must
      // say 3.
      EXPECT_EQ(row["cursor"]["pos"], static_cast<std::int64_t>(lines.size()));
      lines.push_back(lineOf(row));
    }
    if (!page["more"].get<bool>()) return lines;
    args["after"] = page["rows"].back()["cursor"];
  }
}

// Every party's kept row against the rule from scratch.
void expectFiguresExact(TestShop& shop) {
  // The triggers only mark parties as dirty, so the table has to be brought up to date before it
  // is read directly below.
  refreshPartyFigures(shop.db());
  for (const char* kind : {"client", "supplier"}) {
    // The id is renamed to party_id so that both queries give the same keys and their rows can be
    // compared as JSON text.
    const auto expected = shop.db().all(std::string("SELECT id AS party_id, balance, unpaid, documents FROM ") +
                                            kFromScratch + " ORDER BY id",
                                        shop.orgId(), kind);
    const auto kept = shop.db().all(
        "SELECT party_id, balance, unpaid, documents FROM party_figures WHERE org_id = ?1 AND "
        "kind = ?2 ORDER BY party_id",
        shop.orgId(), kind);
    // Stops before the loop could index past the shorter list. A fatal assertion leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(kept.size(), expected.size()) << kind;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].toJson().dump(), expected[i].toJson().dump())
          << kind;
    }
  }
}

class PartyFigures : public ::testing::Test {
 protected:
  // Makes an untaxed draft of one line whose total equals the rate given, as a qty of 1000 stands
  // for one unit: a rate of 700 later shows as a balance of 700. The clock moves first, so that
  // drafts do not share a time. The draft counts in no figure until it is issued.
  std::string draft(const std::string& type, const std::string& party, std::int64_t total) {
    shop.clock.ms += 1;
    return shop
        .command("createDraft", {{"input",
                                  {{"type", type},
                                   {"partyId", party},
                                   {"issueDate", "2026-01-02"},
                                   {"discountLevel", "overall"},
                                   {"lines",
                                    {{{"productId", "fix"},
                                      {"description", "Fix"},
                                      {"qty", 1000},
                                      {"rate", total},
                                      {"taxIds", json::array()}}}}}}})
        .get<std::string>();
  }

  // GoogleTest builds a new fixture for each test, so each one starts with its own shop.
  TestShop shop;
};

// Each step makes one random change, which may be refused, then compares the kept figures and the
// paged lists with sums taken from scratch. A last part adds credit allocations and has the table
// made again from the same ledger.
TEST_F(PartyFigures, StayExactAndPageAsTheLedgerSumsThroughARandomRun) {
  shop.load(
      "party alice client\nparty bob client\nparty carol client\nparty dora client archived\n"
      "party acme supplier\nparty zeta supplier\nproduct fix stock\n");
  // Two clients share a contact, so the clientName order has to fall back on the name between
  // them.
  shop.db().run("UPDATE party SET contact_name = 'Kim' WHERE id IN ('alice', 'carol')");
  // An accented name tests that the stored sort key orders as the name collation does, beyond
  // plain ASCII.
  shop.db().run("UPDATE party SET name = 'Éclair' WHERE id = 'carol'");
  // An archived party must show this opening balance alone, with counts of 0, whatever its ledger
  // holds.
  shop.db().run("UPDATE party SET opening_balance = 500 WHERE id = 'dora'");

  // The fixed seed repeats the same run under a given standard library. The distribution's mapping
  // is left to the implementation, so another library may take other steps.
  std::mt19937 random(20261215);
  // Gives 0 to n - 1 and needs n of at least 1, which is why the cases below test their lists for
  // emptiness first.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> clients = {"alice", "bob", "carol", "dora"};
  const std::vector<std::string> suppliers = {"acme", "zeta"};
  std::vector<std::string> documents;
  std::vector<std::string> vouchers;

  for (int step = 0; step < 70; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    shop.clock.ms += 1;
    // Two steps in three, on average, act on a client.
    const bool client = pick(3) != 0;
    const std::string party = client ? clients[pick(4)] : suppliers[pick(2)];
    std::string done;
    // Issuing holds two of the nine values, so that the other cases soon have documents to work
    // on. The default takes the value 8.
    switch (pick(9)) {
      case 0:
      case 1: {
        // Nothing has been written yet, so leaving the step here also skips its checks without
        // losing any.
        if (shop.db().get("SELECT 1 FROM party WHERE id = ?1 AND archived_at IS NOT NULL", party))
          continue;
        const std::string id = draft(client ? "invoice" : "purchase", party, 100 * (1 + pick(20)));
        // Only the issuing may be refused; the draft is made outside errorKey, so an error there
        // fails the test. An empty key means success, and only then is the id kept for later
        // steps.
        done = errorKey([&] { shop.command("docIssue", {{"id", id}}); });
        if (done.empty()) documents.push_back(id);
        break;
      }
      case 2:
        if (documents.empty()) continue;
        // The document may be cancelled by now, or the amount, from 50 to 1500, may exceed what is
        // due. A refusal is an accepted outcome: the figures must be exact after it as well.
        done = errorKey([&] {
          shop.command("docReceive", {{"documentId", documents[pick(documents.size())]},
                                      {"paidOn", "2026-01-03"},
                                      {"amount", 50 * (1 + pick(30))},
                                      {"writeOff", false}});
        });
        break;
      case 3:
        // The key is added only once the command has returned, so a refused payment leaves the
        // list as it was.
        done = errorKey([&] {
          vouchers.push_back(shop.command("paymentRecord",
                                          {{"partyId", party},
                                           {"direction", client ? "in" : "out"},
                                           {"input", {{"amount", 100 * (1 + pick(25))},
                                                      {"paidOn", "2026-01-04"}}}})
                                 .get<std::string>());
        });
        break;
      case 4:
        if (vouchers.empty()) continue;
        done = errorKey([&] {
          shop.command("paymentEdit", {{"key", vouchers[pick(vouchers.size())]},
                                       {"input", {{"amount", 100 * (1 + pick(25))},
                                                  {"paidOn", "2026-01-05"}}}});
        });
        break;
      case 5: {
        if (vouchers.empty()) continue;
        // The index is drawn once and kept, because the same entry is deleted and then dropped
        // from the list. It is dropped even when the command is refused.
        const std::size_t at = pick(vouchers.size());
        done = errorKey([&] { shop.command("paymentDelete", {{"key", vouchers[at]}}); });
        vouchers.erase(vouchers.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
      case 6:
        if (documents.empty()) continue;
        // The cancelled id stays in `documents`, so later steps can also try to pay or cancel a
        // document that is already cancelled.
        done = errorKey([&] {
          shop.command("docCancel", {{"id", documents[pick(documents.size())]},
                                     {"purpose", "cancel"},
                                     {"mode", pick(2) ? "advance" : "delete"}});
        });
        break;
      case 7: {
        // Draws from the standing payments in the table, whichever command made them, so a key in
        // `vouchers` may later refer to a payment reversed here.
        auto rows = shop.db().all("SELECT id FROM payment WHERE reversed_at IS NULL");
        if (rows.empty()) continue;
        done = errorKey([&] {
          shop.command("docReversePayment",
                       {{"paymentId", rows[pick(rows.size())].get<std::string>(0)}});
        });
        break;
      }
      default: {
        // The opening balance runs from -300 (0 drawn) to 600 (9 drawn), so negative balances are
        // sorted and paged too. Draws 2 and 3 archive and restore, which switches a party's
        // figures between its opening balance alone and the full sum.
        const int edit = pick(4);
        done = errorKey([&] {
          if (edit == 0) {
            shop.command("partyUpdate",
                         {{"id", party}, {"patch", {{"openingBalance", 100 * pick(10) - 300}}}});
          } else if (edit == 1) {
            shop.command("partyUpdate",
                         {{"id", party}, {"patch", {{"contactName", pick(2) ? "Kim" : "Ada"}}}});
          } else {
            shop.command(edit == 2 ? "partyArchive" : "partyRestore", {{"id", party}});
          }
        });
      }
    }
    // Shown only when a check fails; an empty key after "refused:" means the command went through.
    SCOPED_TRACE("refused: " + done);
    expectFiguresExact(shop);
    for (const char* sort : {"orgName", "clientName", "balance", "total", "unpaid"}) {
      for (const bool archived : {false, true}) {
        SCOPED_TRACE(std::string(sort) + (archived ? " with archived" : ""));
        // Only the list of the kind this step acted on is paged, while expectFiguresExact has
        // compared both kinds.
        const std::string kind = client ? "client" : "supplier";
        const json args = {{"kind", kind}, {"sort", sort}, {"archived", archived}};
        const auto expected = expectedList(shop, kind, sort, archived, "");
        // A limit of 1 resumes from a cursor after every row, 3 splits the four clients into 3 and
        // 1 when the archived are shown, and 50 takes all the loaded parties in one page.
        for (const int limit : {1, 3, 50}) ASSERT_EQ(pagedList(shop, args, limit), expected);
      }
    }
    // The search adds a filter to the cursor walk. No "archived" is given, and the list is
    // expected to leave archived parties out.
    json searched = {{"kind", "client"}, {"sort", "balance"}, {"search", "a"}};
    ASSERT_EQ(pagedList(shop, searched, 2), expectedList(shop, "client", "balance", false, "a"));
  }

  // The same ledger computed in one piece, as an attach without the table computes it, with a
  // standing and a reversed credit allocation on one invoice.
  auto invoice = shop.db().get(
      "SELECT id, party_id FROM document WHERE type = 'invoice' AND status = 'issued' "
      "AND deleted_at IS NULL ORDER BY id LIMIT 1");
  // The rows below need an invoice that the random run left issued; without one, reading its id
  // would be invalid.
  ASSERT_TRUE(invoice.has_value());
  // A credit note is neither an invoice nor a purchase, so its 300 enters no figure by itself. It
  // is there for the allocations to refer to.
  shop.db().run(
      "INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, total, "
      "created_at, updated_at) VALUES ('crn', ?1, 'credit_note', 'issued', 'CRN9', ?2, "
      "'2026-01-02', 300, 0, 0)",
      shop.orgId(), invoice->get<std::string>(1));
  // Only the standing 40 may lower what is due, as the 60 carries a reversal time: an invoice with
  // 700 still due would come to 660, not 600.
  shop.db().run(
      "INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at, "
      "reversed_at) VALUES ('standing', ?1, 'crn', ?2, 40, 0, NULL), "
      "('reversed', ?1, 'crn', ?2, 60, 0, 1)",
      shop.orgId(), invoice->get<std::string>(0));
  // The shop lets go of its file before a second connection changes it.
  shop.release();
  {
    // TEMP triggers belong to the connection that made them, so this one marks no party dirty.
    auto raw = data::Database::open(shop.file().string(), SQLITE_OPEN_READWRITE);
    raw->exec("DROP TABLE party_figures");
  }
  shop.reopen();
  expectFiguresExact(shop);
}

// An attached file whose table is missing or whose stamp is not this rule's is computed
// again, as a restored or imported file is; a current stamp is taken as it stands.
TEST_F(PartyFigures, AnAttachComputesAgainWhatTheStampDoesNotVouchFor) {
  shop.load("party alice client\nparty bob client\nproduct fix stock\n");
  shop.command("docIssue", {{"id", draft("invoice", "alice", 700)}});
  expectFiguresExact(shop);
  // Reads the stored row without a refresh, so it shows what the attach itself left in the table.
  const auto balanceOf = [&](const char* id) {
    return shop.db().get("SELECT balance FROM party_figures WHERE party_id = ?1", id)
        ->get<std::int64_t>(0);
  };

  // A write made where no trigger ran, under a current stamp: an attach trusts the file.
  shop.release();
  {
    auto raw = data::Database::open(shop.file().string(), SQLITE_OPEN_READWRITE);
    // A deliberately false balance, where the ledger gives 700. It survives only if the attach
    // does not compute the table again.
    raw->run("UPDATE party_figures SET balance = 1 WHERE party_id = 'alice'");
  }
  shop.reopen();
  EXPECT_EQ(balanceOf("alice"), 1);

  // Three ways for the table to lose its standing: a stamp that does not match, no stamp at all,
  // and no table.
  for (const char* change : {"UPDATE party_figures_meta SET stamp = x'00'",
                             "DELETE FROM party_figures_meta",
                             "DROP TABLE party_figures"}) {
    SCOPED_TRACE(change);
    shop.release();
    {
      auto raw = data::Database::open(shop.file().string(), SQLITE_OPEN_READWRITE);
      // No trigger sees this change, so with no mark to follow, the new balance has to come from
      // computing the parties again at the attach.
      raw->exec("UPDATE party SET opening_balance = 40 WHERE id = 'bob'");
      raw->exec(change);
    }
    shop.reopen();
    // On the first pass this also shows that the false 1 written above is gone, replaced by the
    // issued invoice's total.
    EXPECT_EQ(balanceOf("alice"), 700);
    EXPECT_EQ(balanceOf("bob"), 40);
    expectFiguresExact(shop);
    shop.db().run("UPDATE party SET opening_balance = 0 WHERE id = 'bob'");
  }
}

}  // namespace
}  // namespace vorn::areas::parties
