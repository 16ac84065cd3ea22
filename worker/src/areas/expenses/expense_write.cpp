/*
 * Checks and stores an expense, and answers which pay run holds one and which types a shop has.
 * writeExpense goes in phases: it looks up the expense to change, turns the lines into a plan with
 * checked amounts, settles each line's type and the partner, and only then writes. New types are
 * inserted first because the lines refer to their ids, then the expense row, then its lines. The
 * early phases must stay free of writes, since callers count on a refusal leaving nothing behind.
 */
#include "areas/expenses/expense_write.hpp"

#include <cmath>
#include <map>

#include "areas/documents/services.hpp"
#include "areas/partners/services.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/money.hpp"

namespace vorn::areas::expenses {

using data::DomainError;
using data::Money;
using nlohmann::json;

namespace {

// Blank text counts as absent: "  diesel " becomes "diesel" and "  " becomes null. Notes, slips
// and type ids pass through here.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text = data::trimText(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

[[noreturn]] void invalidAmount() {
  throw DomainError("expense.invalid_amount", "Enter an expense amount above 0.");
}

// A whole amount above 0, given as an integer or as a number without a fraction.
Money amountOf(const json& value) {
  if (value.is_number_integer()) {
    const auto amount = value.get<std::int64_t>();
    if (amount < 1 || amount > data::SAFE_MAX) invalidAmount();
    return amount;
  }
  if (value.is_number_float()) {
    const double amount = value.get<double>();
    // The range is checked before the cast below, because converting a double outside the
    // integer's range is undefined. 500.0 passes; 1.5 differs from its floor and is refused.
    if (!std::isfinite(amount) || amount != std::floor(amount) || amount < 1 ||
        amount > static_cast<double>(data::SAFE_MAX)) {
      invalidAmount();
    }
    return static_cast<Money>(amount);
  }
  invalidAmount();
}

// One line between the checks and the writes. Until the new types are inserted, an empty
// categoryId marks a line waiting for the id that newKey will lead to.
struct PlannedLine {
  std::string categoryId;  // empty: the new type `newName` makes
  std::string categoryName;
  std::string newKey;
  Money amount = 0;
  std::optional<std::string> note;
};

}  // namespace

// A voided run no longer counts, and should several live runs name the expense, the one created
// last is given.
json livePayRunOf(data::OperationContext& ctx, const std::string& expenseId) {
  auto row = ctx.db().get(
      "SELECT w.name, r.period_from, r.period_to FROM pay_run r JOIN worker w ON w.id = "
      "r.worker_id WHERE r.expense_id = ?1 AND r.voided_at IS NULL ORDER BY r.created_at DESC "
      "LIMIT 1",
      expenseId);
  if (!row) return nullptr;
  return {{"workerName", row->get<std::string>(0)},
          {"periodFrom", row->get<std::string>(1)},
          {"periodTo", row->get<std::string>(2)}};
}

void refuseLinkedToPayRun(data::OperationContext& ctx, const std::string& expenseId) {
  if (ctx.db().get("SELECT 1 FROM pay_run WHERE expense_id = ?1 AND voided_at IS NULL",
                   expenseId)) {
    throw DomainError("payroll.expense_linked",
                      "This salary was paid from Payroll. Void the pay there instead.");
  }
}

json expenseTypes(data::OperationContext& ctx) {
  json types = json::array();
  for (const data::Row& row :
       ctx.db().all("SELECT id, name FROM expense_category WHERE org_id = ?1 ORDER BY name COLLATE "
                    "vorn_name, id",
                    ctx.orgId())) {
    types.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return types;
}

WrittenExpense writeExpense(data::OperationContext& ctx, const ExpenseWrite& write) {
  auto& db = ctx.db();
  const std::string& org = ctx.orgId();

  // The partner the expense has now, read before the checks so that an archived one can be
  // accepted if it stays.
  std::optional<std::string> keptPartner;
  if (write.id) {
    auto existing =
        db.get("SELECT partner_id FROM expense WHERE org_id = ?1 AND id = ?2", org, *write.id);
    if (!existing) throw DomainError("expense.not_found", "This expense no longer exists.");
    refuseLinkedToPayRun(ctx, *write.id);
    keptPartner = existing->get<std::optional<std::string>>(0);
  }

  // Called only for its refusal of a bad date; the text itself is what gets stored.
  data::parseIsoDate(write.date);
  if (write.lines.empty()) throw DomainError("expense.empty", "Add at least one expense line.");
  Money total = 0;
  std::vector<PlannedLine> planned;
  for (const ExpenseLineWrite& line : write.lines) {
    PlannedLine plan;
    plan.amount = amountOf(line.amount);
    // Comparing with what is left avoids adding past the limit: with total at SAFE_MAX, one more
    // unit gives 1 > 0 and is refused.
    if (plan.amount > data::SAFE_MAX - total) invalidAmount();
    total += plan.amount;
    plan.note = trimmedOrNull(line.note);
    planned.push_back(std::move(plan));
  }

  // Each line's type: the one named by id, else the shop's type of that name ignoring case,
  // else one new type per name, made once all checks have passed.
  std::map<std::string, std::pair<std::string, std::string>> byKey;  // folded -> (id, name)
  for (const data::Row& row :
       db.all("SELECT id, name FROM expense_category WHERE org_id = ?1 ORDER BY rowid", org)) {
    // try_emplace keeps the first entry, so of two types whose names fold alike the one with the
    // lower rowid is used.
    byKey.try_emplace(data::foldName(row.get<std::string>(1)), row.get<std::string>(0),
                      row.get<std::string>(1));
  }
  std::map<std::string, std::string> newNames;  // folded -> name as first written
  for (std::size_t i = 0; i < write.lines.size(); ++i) {
    const ExpenseLineWrite& line = write.lines[i];
    PlannedLine& plan = planned[i];
    // An id wins over a name on the same line; a blank id counts as none and falls through to the
    // name.
    const std::optional<std::string> id = trimmedOrNull(line.categoryId);
    if (id) {
      auto type =
          db.get("SELECT name FROM expense_category WHERE org_id = ?1 AND id = ?2", org, *id);
      if (!type) throw DomainError("expense.invalid_category", "Choose an expense type.");
      plan.categoryId = *id;
      plan.categoryName = type->get<std::string>(0);
      continue;
    }
    const std::string name = data::trimText(line.categoryName.value_or(""));
    if (name.empty()) throw DomainError("category.name_required", "Enter a category name.");
    const std::string key = data::foldName(name);
    if (auto found = byKey.find(key); found != byKey.end()) {
      plan.categoryId = found->second.first;
      plan.categoryName = found->second.second;
      continue;
    }
    // For "Fuel" and then " fuel" the key is the same, so the first spelling stays and both lines
    // show "Fuel".
    newNames.try_emplace(key, name);
    plan.newKey = key;
    plan.categoryName = newNames[key];
  }

  std::optional<ExpensePartnerWrite> partner;
  const bool partnerGiven = write.partner.has_value();
  if (partnerGiven && write.partner->has_value()) {
    partner = **write.partner;
    const auto brief = partners::partnerBrief(ctx, partner->partnerId);
    // Only a changed expense can have a kept partner, so a new one is refused with an archived
    // partner.
    const bool keeps = keptPartner && *keptPartner == partner->partnerId;
    if (!brief || (brief->archived && !keeps)) {
      throw DomainError("partner.not_found", "This partner no longer exists.");
    }
    if (partner->way != "paid_by" && partner->way != "charged_to") {
      throw DomainError("partner.not_found", "This partner no longer exists.");
    }
  }

  // The writes.
  const std::int64_t now = ctx.now();
  std::map<std::string, std::string> madeIds;
  for (const auto& [key, name] : newNames) {
    const std::string id = data::newId();
    db.run("INSERT INTO expense_category (id, org_id, name) VALUES (?1, ?2, ?3)", id, org, name);
    madeIds[key] = id;
  }
  for (PlannedLine& plan : planned) {
    if (plan.categoryId.empty()) plan.categoryId = madeIds.at(plan.newKey);
  }

  WrittenExpense written;
  const std::optional<std::string> note = trimmedOrNull(write.note);
  if (write.id) {
    written.id = *write.id;
    written.number =
        db.get("SELECT number FROM expense WHERE id = ?1", *write.id)->get<std::string>(0);
    db.run("DELETE FROM expense_line WHERE expense_id = ?1", *write.id);
    db.run(
        "UPDATE expense SET expense_date = ?2, note = ?3, total = ?4, updated_at = ?5, "
        "version = version + 1 WHERE id = ?1",
        *write.id, write.date, note, total, now);
    if (write.slipUri) {
      db.run("UPDATE expense SET slip_uri = ?2 WHERE id = ?1", *write.id,
             trimmedOrNull(*write.slipUri));
    }
    // With partner given as null both columns become null together, so no way is left without a
    // partner.
    if (partnerGiven) {
      db.run("UPDATE expense SET partner_id = ?2, partner_way = ?3 WHERE id = ?1", *write.id,
             partner ? std::optional<std::string>(partner->partnerId) : std::nullopt,
             partner ? std::optional<std::string>(partner->way) : std::nullopt);
    }
  } else {
    // The number is taken only after the checks, and seq and number are stored from the same
    // result.
    const documents::TakenNumber number = documents::nextDocumentNumber(db, org, "expense");
    written.id = data::newId();
    written.number = number.number;
    db.run(
        "INSERT INTO expense (id, org_id, seq, number, expense_date, note, total, partner_id, "
        "partner_way, slip_uri, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9, ?10, ?11, ?11)",
        written.id, org, number.seq, number.number, write.date, note, total,
        partner ? std::optional<std::string>(partner->partnerId) : std::nullopt,
        partner ? std::optional<std::string>(partner->way) : std::nullopt,
        write.slipUri ? trimmedOrNull(*write.slipUri) : std::nullopt, now);
  }
  // Both branches come here with no lines stored for this expense, and the plan's order is kept so
  // the result matches the caller's lines one to one.
  for (const PlannedLine& plan : planned) {
    db.run(
        "INSERT INTO expense_line (id, expense_id, category_id, amount, note) VALUES (?1, ?2, "
        "?3, ?4, ?5)",
        data::newId(), written.id, plan.categoryId, plan.amount, plan.note);
    written.lines.push_back({plan.categoryId, plan.categoryName});
  }
  return written;
}

}  // namespace vorn::areas::expenses
