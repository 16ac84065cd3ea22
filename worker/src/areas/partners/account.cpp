/*
 * Builds a partner's account with the shop and turns it, along with the partner's own details,
 * into JSON. partnerAccount gathers lines from live stock owner parts, expenses and partner
 * entries, sorts them by date and only then applies the period, so that earlier lines can be
 * summed into the opening balance. Each line keeps what is due to the partner apart from what the
 * partner owes. Sales and returns are divided by the share rule services of partner_stock, which
 * keeps those figures in step with the Partner Sales rows. The remaining functions are small
 * lookups and an amount check.
 */
#include "areas/partners/account.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "areas/partner_stock/services.hpp"
#include "areas/partners/services.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::partners {

using data::Money;
using data::Quantity;
using data::Row;
using nlohmann::json;

namespace {

// An account line still being put together from several owner parts. The document id is kept apart
// from the line's sourceId, which holds a part id when there is no document.
struct Building {
  AccountLine line;
  std::vector<std::string> texts;
  std::optional<std::string> documentId;
};

// Keeps the order in which texts first appear and drops repeats, so a product sold on two lines of
// an invoice is named once.
void addText(Building& b, const std::string& text) {
  if (std::find(b.texts.begin(), b.texts.end(), text) == b.texts.end()) b.texts.push_back(text);
}

}  // namespace

// Reads the partner's whole history whatever the period, because the opening balance depends on
// all that came before `from`.
Account partnerAccount(data::OperationContext& ctx, const std::string& partnerId,
                       const std::optional<std::string>& from,
                       const std::optional<std::string>& to) {
  auto& db = ctx.db();
  std::vector<Building> built;
  std::map<std::tuple<std::string, std::string>, std::size_t>
      groups;  // (kind, document or move) -> index

  // 1. Stock lines. Goods at a CCTV site stay the partner's with no charge and no money.
  for (const Row& row :
       db.all("SELECT om.id, om.kind, om.qty, om.unit_cost, om.rule_kind, om.rule_bp, "
              "om.occurred_on, om.created_at, "
              "m.kind, m.document_id, l.id, l.description, l.taxable, l.qty, l.source_line_id, "
              "p.name, d.number "
              "FROM stock_owner_move om LEFT JOIN stock_movement m ON m.id = om.movement_id "
              "LEFT JOIN document_line l ON l.id = m.document_line_id LEFT JOIN document d ON d.id "
              "= m.document_id "
              "JOIN product p ON p.id = om.product_id "
              "WHERE om.partner_id = ?1 AND om.voided_at IS NULL AND m.cctv_move_id IS NULL "
              "ORDER BY om.occurred_on, om.created_at, om.rowid",
              partnerId)) {
    const std::string partId = row.get<std::string>(0);
    const bool transfer = row.get<std::string>(1) == "transfer";
    const Quantity qty = row.get<std::int64_t>(2);
    const Money unitCost = row.get<std::int64_t>(3);
    // A transfer has no movement, so its movement kind stays empty and only its sign decides the
    // line below. The left joins are there to keep such rows.
    const std::string movementKind =
        transfer ? "" : row.get<std::optional<std::string>>(8).value_or("");
    const auto documentId = row.get<std::optional<std::string>>(9);
    const auto lineId = row.get<std::optional<std::string>>(10);
    // The unsigned cost of the part; division by 1000 turns thousandths of a unit into units.
    const Money cost = data::mulDiv(qty < 0 ? -qty : qty, unitCost, 1000);

    std::string kind;
    Money due = 0, owed = 0, sale = 0, shop = 0;
    if (!transfer && movementKind == "sale" && qty < 0) {
      kind = "sale";
      const Quantity lineQty = row.get<std::optional<std::int64_t>>(13).value_or(0);
      // The part's share of the line's taxable amount: 2000 out of a line of 5000 at 10000 gives
      // 4000. `-qty` is positive here, as a sale part is stored negative.
      sale = lineQty > 0
                 ? data::mulDiv(row.get<std::optional<std::int64_t>>(12).value_or(0), -qty, lineQty)
                 : 0;
      const std::string ruleKind = row.get<std::optional<std::string>>(4).value_or("full");
      shop = partner_stock::shopKeeps(ruleKind, row.get<std::optional<std::int64_t>>(5).value_or(0),
                                      sale, cost);
      // If the sale comes to 4000 and the shop keeps 1000, 3000 is due to the partner.
      due = sale - shop;
    } else if (!transfer && movementKind == "sale_return" && qty > 0) {
      kind = "sale_return";
      const Quantity lineQty = row.get<std::optional<std::int64_t>>(13).value_or(0);
      sale = lineQty > 0
                 ? data::mulDiv(row.get<std::optional<std::int64_t>>(12).value_or(0), qty, lineQty)
                 : 0;
      const auto source = row.get<std::optional<std::string>>(14);
      // The rule comes from the original sale line rather than from the return's own part, so the
      // return takes back the same kind of share.
      const auto [ruleKind, ruleBp] = source ? partner_stock::saleRuleOn(ctx, *source, partnerId)
                                             : std::pair<std::string, std::int64_t>{"full", 0};
      shop = partner_stock::shopKeeps(ruleKind, ruleBp, sale, cost);
      // Worked out while both amounts are still positive. They are negated afterwards so that the
      // period's sales and shop share go down, whereas `owed` stays positive in its own column.
      owed = sale - shop;
      sale = -sale;
      shop = -shop;
    } else if (qty > 0) {
      // Every other part that brings units to the partner, by transfer or by movement, is charged
      // at cost.
      kind = "stock_cost";
      owed = cost;
    } else if (transfer || movementKind == "purchase_return") {
      // Units given back to the shop or returned to the supplier are credited at cost.
      kind = "stock_back";
      due = cost;
    } else {
      continue;  // adjustments and stock takes taking a partner's units make no line
    }

    // Parts of one kind on one document merge into a single line; a part without a document, such
    // as a transfer, is keyed by its own id and stands alone.
    const std::string groupKey = documentId ? *documentId : partId;
    // The index stored for a new key is the position the push_back below fills, so nothing may be
    // added to `built` in between.
    auto [it, fresh] = groups.try_emplace({kind, groupKey}, built.size());
    if (fresh) {
      Building b;
      // The first part met gives the line its date, creation time and id, and the query order
      // makes that the earliest part.
      b.line.on = row.get<std::string>(6);
      b.line.kind = kind;
      b.line.ref = row.get<std::optional<std::string>>(16);
      b.line.sourceId = groupKey;
      b.line.createdAt = row.get<std::int64_t>(7);
      b.line.id = partId;
      b.documentId = documentId;
      built.push_back(std::move(b));
    }
    // Taken only after the push_back, which may reallocate the vector and leave an earlier
    // reference dangling.
    Building& b = built[it->second];
    b.line.dueToPartner += due;
    b.line.owedByPartner += owed;
    b.line.sale += sale;
    b.line.shopShare += shop;
    addText(b, lineId ? row.get<std::optional<std::string>>(11).value_or(row.get<std::string>(15))
                      : row.get<std::string>(15));
  }

  std::vector<AccountLine> lines;
  for (Building& b : built) {
    for (std::size_t i = 0; i < b.texts.size(); ++i) b.line.text += (i ? ", " : "") + b.texts[i];
    if (b.line.kind == "sale" && b.documentId) {
      // Paid means payments plus credit allocated to the invoice, leaving out reversed ones.
      auto doc = db.get(
          "SELECT total, coalesce((SELECT sum(amount) FROM payment WHERE document_id = ?1 AND "
          "reversed_at IS NULL), 0) "
          "+ coalesce((SELECT sum(amount) FROM credit_allocation WHERE invoice_id = ?1 AND "
          "reversed_at IS NULL), 0) "
          "FROM document WHERE id = ?1",
          *b.documentId);
      const Money total = doc ? doc->get<std::int64_t>(0) : 0;
      const Money paid = doc ? doc->get<std::int64_t>(1) : 0;
      if (total > 0) {
        // The partner's due in proportion to the unpaid part of the invoice: 3000 due on a total
        // of 10000 with 4000 paid gives 3000 × 6000 / 10000 = 1800. The clamp keeps an overpaid
        // invoice at 0 and never lets the open amount pass the total.
        b.line.unpaid = data::mulDiv(b.line.dueToPartner,
                                     std::min(total, std::max<Money>(0, total - paid)), total);
      }
    }
    lines.push_back(std::move(b.line));
  }

  // 2. Expense lines: an expense the partner paid for the shop, or one charged to them. Its
  // text is the note, else its types in the order of its lines.
  for (const Row& row :
       db.all("SELECT e.id, e.number, e.expense_date, e.note, e.total, e.partner_way, e.slip_uri, "
              "e.created_at, (SELECT group_concat(name, ', ') FROM (SELECT c.name FROM expense_line "
              "l JOIN expense_category c ON c.id = l.category_id WHERE l.expense_id = e.id ORDER BY "
              "l.rowid)) FROM expense e WHERE e.partner_id = ?1",
              partnerId)) {
    AccountLine line;
    const Money total = row.get<std::int64_t>(4);
    // An expense the partner paid is due to them; one with any other way is charged to them.
    const bool paidBy = row.get<std::string>(5) == "paid_by";
    line.on = row.get<std::string>(2);
    line.kind = paidBy ? "expense_paid_by" : "expense_charged";
    line.ref = row.get<std::string>(1);
    const std::string note = data::trimText(row.get<std::optional<std::string>>(3).value_or(""));
    // The list of types may be null when the expense has no lines, and the text is then empty.
    line.text = note.empty() ? row.get<std::optional<std::string>>(8).value_or("") : note;
    (paidBy ? line.dueToPartner : line.owedByPartner) = total;
    line.sourceId = row.get<std::string>(0);
    line.slipUri = row.get<std::optional<std::string>>(6);
    line.createdAt = row.get<std::int64_t>(7);
    line.id = line.sourceId;
    lines.push_back(std::move(line));
  }

  // 3. Entry lines.
  for (const Row& row :
       db.all("SELECT id, kind, amount, entry_on, note, slip_uri, created_at FROM partner_entry "
              "WHERE partner_id = ?1 AND voided_at IS NULL",
              partnerId)) {
    AccountLine line;
    const std::string kind = row.get<std::string>(1);
    const Money amount = row.get<std::int64_t>(2);
    line.on = row.get<std::string>(3);
    // Both opening kinds become one line kind; their direction lives on in the column that is
    // filled below.
    line.kind = kind.starts_with("opening_") ? "opening" : kind;
    line.text = row.get<std::optional<std::string>>(4).value_or("");
    // Money received from the partner and an opening balance in their favour raise what is due to
    // them. Every other kind counts as owed by the partner, so a new entry kind lands there unless
    // it is added here.
    if (kind == "received_from_partner" || kind == "opening_due_to_partner") {
      line.dueToPartner = amount;
    } else {
      line.owedByPartner = amount;
    }
    line.sourceId = row.get<std::string>(0);
    line.slipUri = row.get<std::optional<std::string>>(5);
    line.createdAt = row.get<std::int64_t>(6);
    line.id = line.sourceId;
    lines.push_back(std::move(line));
  }

  // 4. By date, then creation, then id.
  std::sort(lines.begin(), lines.end(), [](const AccountLine& a, const AccountLine& b) {
    // std::sort does not keep equal elements in place, so the id is needed to fix the order of
    // lines made at the same moment.
    return std::tie(a.on, a.createdAt, a.id) < std::tie(b.on, b.createdAt, b.id);
  });

  // 5. The period.
  Account account;
  // Both ends of the period are inclusive. Earlier lines count only towards the opening balance,
  // and later ones are skipped altogether.
  for (AccountLine& line : lines) {
    if (from && line.on < *from) {
      account.opening += line.effect();
      continue;
    }
    if (to && line.on > *to) continue;
    // Sales returns carry negative amounts here, so these two totals are already net of returns.
    account.sales += line.sale;
    account.shopShare += line.shopShare;
    account.unpaidByCustomers += line.unpaid;
    if (line.kind == "stock_cost") account.costs += line.owedByPartner;
    // Goods given back lower the costs: 5000 charged and 2000 back leave 3000.
    if (line.kind == "stock_back") account.costs -= line.dueToPartner;
    if (line.kind == "paid_to_partner") account.paid += line.owedByPartner;
    if (line.kind == "received_from_partner") account.received += line.dueToPartner;
    if (line.kind == "opening") account.openingEntries += line.effect();
    // Expenses are net as the partner bears them: 500 charged and 300 paid for the shop leave 200,
    // and the figure may go below 0.
    if (line.kind == "expense_paid_by") account.expenses -= line.dueToPartner;
    if (line.kind == "expense_charged") account.expenses += line.owedByPartner;
    // The line is moved away, so this has to stay the last use of it in the loop.
    account.lines.push_back(std::move(line));
  }
  // Opening plus the kept lines gives the balance at the end of the period, not today's balance
  // when `to` cuts off later lines.
  account.balance = account.opening;
  for (const AccountLine& line : account.lines) account.balance += line.effect();
  return account;
}

// A line's own sale, shop share and unpaid amounts are not passed on; they appear only as totals.
// A missing reference or slip becomes null.
json accountJson(const Account& account) {
  json lines = json::array();
  for (const AccountLine& line : account.lines) {
    lines.push_back({{"on", line.on},
                     {"kind", line.kind},
                     {"ref", line.ref ? json(*line.ref) : json()},
                     {"text", line.text},
                     {"dueToPartner", line.dueToPartner},
                     {"owedByPartner", line.owedByPartner},
                     {"sourceId", line.sourceId},
                     {"slipUri", line.slipUri ? json(*line.slipUri) : json()}});
  }
  return {{"lines", lines},
          {"opening", account.opening},
          {"sales", account.sales},
          {"shopShare", account.shopShare},
          {"costs", account.costs},
          {"expenses", account.expenses},
          {"paid", account.paid},
          {"received", account.received},
          {"openingEntries", account.openingEntries},
          {"balance", account.balance},
          {"unpaidByCustomers", account.unpaidByCustomers}};
}

// Gives JSON null when the organisation has no such partner; an archived one is returned with its
// archive time.
json partnerRow(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(
      "SELECT id, name, phone, note, rule_kind, rule_bp, archived_at, version FROM partner "
      "WHERE org_id = ?1 AND id = ?2",
      ctx.orgId(), id);
  if (!row) return nullptr;
  auto text = [&](int i) {
    auto value = row->get<std::optional<std::string>>(i);
    return value ? json(*value) : json();
  };
  return {{"id", row->get<std::string>(0)},
          {"name", row->get<std::string>(1)},
          {"phone", text(2)},
          {"note", text(3)},
          {"rule", {{"kind", row->get<std::string>(4)}, {"bp", row->get<std::int64_t>(5)}}},
          {"archivedAt", row->isNull(6) ? json() : json(row->get<std::int64_t>(6))},
          {"version", row->get<std::int64_t>(7)}};
}

// The latest opening entry that is not voided, with rowid deciding between entries created at the
// same time; null when there is none.
json liveOpening(data::OperationContext& ctx, const std::string& partnerId) {
  auto row = ctx.db().get(
      "SELECT amount, kind, entry_on FROM partner_entry WHERE partner_id = ?1 AND voided_at IS "
      "NULL AND kind IN ('opening_due_to_partner', 'opening_owed_by_partner') "
      "ORDER BY created_at DESC, rowid DESC LIMIT 1",
      partnerId);
  if (!row) return nullptr;
  return {{"amount", row->get<std::int64_t>(0)},
          {"way", row->get<std::string>(1) == "opening_due_to_partner" ? "due_to_partner"
                                                                       : "owed_by_partner"},
          {"on", row->get<std::string>(2)}};
}

Money amountArg(const json& value, bool zeroAllowed) {
  // The type test comes first so that a text or null value is refused before it is read as a
  // number. A fraction, or a number written as 5.0, is not an integer and is refused too. The
  // smallest amount accepted is 1, or 0 when `zeroAllowed` is set.
  if (!value.is_number_integer() || value.get<std::int64_t>() > data::SAFE_MAX ||
      value.get<std::int64_t>() < (zeroAllowed ? 0 : 1)) {
    throw data::DomainError("payment.invalid_amount", "Enter an amount above 0.");
  }
  return value.get<std::int64_t>();
}

// Archived partners are found as well and flagged, which leaves it to the caller whether they may
// be used.
std::optional<PartnerBrief> partnerBrief(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(
      "SELECT id, name, archived_at IS NOT NULL FROM partner WHERE org_id = ?1 AND id = ?2",
      ctx.orgId(), id);
  if (!row) return std::nullopt;
  return PartnerBrief{row->get<std::string>(0), row->get<std::string>(1), row->get<bool>(2)};
}

json partnerAccountJson(data::OperationContext& ctx, const std::string& partnerId) {
  return accountJson(partnerAccount(ctx, partnerId));
}

}  // namespace vorn::areas::partners
