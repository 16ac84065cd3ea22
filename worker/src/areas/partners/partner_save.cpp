// partnerSave: a partner with its share rule, and its opening balance in the same
// transaction. The opening is compared with the newest live opening as stored, never with
// the copy the page loaded: a form left open while someone else changed the opening must
// not skip a change or write the same opening twice.
#include "areas/partners/account.hpp"
#include "areas/partners/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::partners {

using data::DomainError;
using nlohmann::json;

namespace {

// Creates or changes one partner row, then brings its opening entry in line with the opening
// given. Texts are trimmed, and a new name or share rule is checked before the partner row is
// written; the opening comes last because it needs the partner's id and reads its row. On an edit,
// a field that was not sent keeps its stored value.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text = data::trimText(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

// Names are compared folded, so a change of case does not make a taken name free. Archived
// partners do not block a name. An edit passes its own id as self, so that a partner can keep its
// name.
void requireFreeName(Ctx& ctx, const std::string& name, const std::optional<std::string>& self) {
  const std::string key = data::foldName(name);
  for (const data::Row& row : ctx.db().all(
           "SELECT id, name FROM partner WHERE org_id = ?1 AND archived_at IS NULL", ctx.orgId())) {
    if (self && row.get<std::string>(0) == *self) continue;
    if (data::foldName(row.get<std::string>(1)) == key) {
      throw DomainError("partner.name_taken", "A partner with this name already exists.");
    }
  }
}

// A checked share rule as it goes into rule_kind and rule_bp; bp is hundredths of a percent, so
// 1000 is 10 percent.
struct RuleInput {
  std::string kind;
  std::int64_t bp = 0;
};

RuleInput ruleOf(const PartnerInputRule& rule) {
  RuleInput out{rule.kind, 0};
  if (out.kind != "full" && out.kind != "commission" && out.kind != "profit_share") {
    throw DomainError("partner.rule_invalid", "Enter a share from 0 to 100 percent.");
  }
  // Checked for "full" as well, before its share is set to 0: a full rule sent with 10001 is still
  // refused.
  if (rule.bp < 0 || rule.bp > 10000) {
    throw DomainError("partner.rule_invalid", "Enter a share from 0 to 100 percent.");
  }
  out.bp = out.kind == "full" ? 0 : rule.bp;
  return out;
}

// An opening is replaced, not edited: the live one is voided and a new entry written, so changing
// 5000 to 7000 leaves one voided and one live row.
void saveOpening(Ctx& ctx, const std::string& partnerId, const OpeningInput& given) {
  const json previous = liveOpening(ctx, partnerId);
  // A missing amount counts as 0, which clears a live opening.
  const json amountIn = given.amount ? json(*given.amount) : json(0);
  std::string way = given.way                ? *given.way
                    : previous.is_null() ? std::string("due_to_partner")
                                         : previous["way"].get<std::string>();
  // The date of a live opening wins over the date given.
  const json onIn = previous.is_null() ? (given.on ? json(*given.on) : json()) : previous["on"];
  if (!previous.is_null()) {
    // These returns come before the checks on date and partner, so a save that leaves the opening
    // alone needs no date.
    if (amountIn == previous["amount"] && (amountIn == 0 || way == previous["way"])) return;
  } else if (amountIn == 0) {
    return;
  }
  if (!onIn.is_string()) throw DomainError("date.invalid", "Enter a valid date");
  const std::string on = onIn.get<std::string>();
  data::parseIsoDate(on);
  const data::Money amount = amountArg(amountIn, true);
  if (way != "due_to_partner" && way != "owed_by_partner") {
    throw DomainError("payment.invalid_amount", "Enter an amount above 0.");
  }
  auto partner = ctx.db().get("SELECT archived_at FROM partner WHERE id = ?1", partnerId);
  if (!partner || !partner->isNull(0))
    throw DomainError("partner.not_found", "This partner no longer exists.");
  if (!previous.is_null() && previous["amount"] == amount && previous["way"] == way &&
      previous["on"] == on)
    return;
  // Must run before the insert, as it would void the new entry too. The kinds listed keep
  // settlements out of it.
  ctx.db().run(
      "UPDATE partner_entry SET voided_at = ?2 WHERE partner_id = ?1 AND voided_at IS NULL AND "
      "kind IN "
      "('opening_due_to_partner', 'opening_owed_by_partner')",
      partnerId, ctx.now());
  if (amount > 0) {
    ctx.db().run(
        "INSERT INTO partner_entry (id, org_id, partner_id, kind, amount, entry_on, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        data::newId(), ctx.orgId(), partnerId,
        way == "due_to_partner" ? "opening_due_to_partner" : "opening_owed_by_partner", amount, on,
        ctx.now());
  }
}

}  // namespace

json partnerSave(Ctx& ctx, const PartnerSaveArgs& args) {
  auto& db = ctx.db();
  const PartnerInput input = args.partner.value_or(PartnerInput{});
  // A null name, phone or note is none.
  const auto given = [](const std::optional<std::optional<std::string>>& field) {
    return trimmedOrNull(field.value_or(std::nullopt));
  };
  const std::optional<std::string>& existingId = args.existingId;

  std::string id;
  if (!existingId) {
    const std::optional<std::string> name = given(input.name);
    if (!name) throw DomainError("partner.name_required", "Enter a name.");
    const RuleInput rule = ruleOf(input.rule.value_or(PartnerInputRule{}));
    requireFreeName(ctx, *name, std::nullopt);
    id = data::newId();
    db.run(
        "INSERT INTO partner (id, org_id, name, phone, note, rule_kind, rule_bp, created_at, "
        "updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
        id, ctx.orgId(), *name, given(input.phone), given(input.note), rule.kind, rule.bp, ctx.now());
  } else {
    id = *existingId;
    const json stored = partnerRow(ctx, id);
    if (stored.is_null()) throw DomainError("partner.not_found", "This partner no longer exists.");
    std::string name = stored["name"];
    if (input.name) {
      const std::optional<std::string> typed = given(input.name);
      if (!typed) throw DomainError("partner.name_required", "Enter a name.");
      name = *typed;
      // An archived partner may be given a name in use; partnerRestore compares names when it
      // comes back.
      if (stored["archivedAt"].is_null()) requireFreeName(ctx, name, id);
    }
    RuleInput rule{stored["rule"]["kind"], stored["rule"]["bp"]};
    if (input.rule) rule = ruleOf(*input.rule);
    // The outer optional tells whether the field was sent, the inner one whether it holds text.
    // Not sent keeps the stored value; null or blank clears it.
    const auto field = [&](const std::optional<std::optional<std::string>>& change,
                           const char* key) -> std::optional<std::string> {
      if (change) return given(change);
      return stored[key].is_null() ? std::nullopt
                                   : std::optional<std::string>(stored[key].get<std::string>());
    };
    const std::optional<std::string> phone = field(input.phone, "phone");
    const std::optional<std::string> note = field(input.note, "note");
    db.run(
        "UPDATE partner SET name = ?2, phone = ?3, note = ?4, rule_kind = ?5, rule_bp = ?6, "
        "updated_at = ?7, "
        "version = version + 1 WHERE id = ?1",
        id, name, phone, note, rule.kind, rule.bp, ctx.now());
  }
  // This can still throw after the partner row is written, so both writes have to share one
  // transaction.
  saveOpening(ctx, id, args.opening.value_or(OpeningInput{}));
  return id;
}

}  // namespace vorn::areas::partners
