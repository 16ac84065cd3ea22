// Batches: the entry of a batch on a stock-in, the expiry-first pick and the return pick,
// the batch parts of a movement, the balance check and the adjustments the batch and serial
// commands write.
#include <algorithm>
#include <map>
#include <tuple>

#include "areas/inventory/lots.hpp"
#include "areas/inventory/stock_ledger.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/money.hpp"
#include "data/qty.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::inventory {

using data::DomainError;
using data::Quantity;
using nlohmann::json;

namespace {

constexpr std::size_t kBatchNoMax = 40;
// 2^53 - 1: up to here a double holds whole numbers exactly, so the quantity survives JSON number
// handling.
constexpr Quantity kSafeMax = 9007199254740991;

// Counts UTF-8 lead bytes and skips continuation bytes (10xxxxxx), so kBatchNoMax limits
// characters and not bytes.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Blank text counts as no date. The result of parseIsoDate is dropped, as the call serves only to
// refuse an invalid date; the trimmed text is what gets stored.
std::optional<std::string> dateOrNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(data::trimSpace(*text));
  if (trimmed.empty()) return std::nullopt;
  data::parseIsoDate(trimmed);
  return trimmed;
}

// The order batches are listed and picked in.
auto orderKey(const BatchStock& b) {
  // False sorts before true, so batches with an expiry come first, earliest expiry leading, and
  // those without one come last. A missing receipt date sorts late through its placeholder, and
  // the id settles remaining ties so the pick order is repeatable.
  return std::make_tuple(!b.expiryOn.has_value(), b.expiryOn.value_or(""),
                         b.receivedOn.value_or("9999-12-31"), b.batchNo, b.id);
}

// A batch is still good on its expiry day: with expiry 2030-03-01 it counts as expired from
// 2030-03-02. One without an expiry does not expire.
bool expiredOn(const BatchStock& b, const std::string& date) {
  return b.expiryOn && *b.expiryOn < date;
}

void checkQty(Quantity qty) {
  if (qty <= 0 || qty > kSafeMax) {
    throw DomainError("stock.invalid_qty", "Quantity to issue must be greater than 0", qty);
  }
}

// Answers, in the order each was first given, the total per batch.
class Takes {
 public:
  // An empty batchId stands for stock outside the batches and gets an entry of its own. Quantities
  // of 0 or less are dropped, so callers need not filter them.
  void add(const std::optional<std::string>& batchId, Quantity qty) {
    if (qty <= 0) return;
    for (BatchTake& take : takes_) {
      if (take.batchId == batchId) {
        take.qty += qty;
        return;
      }
    }
    takes_.push_back({batchId, qty});
  }
  Quantity of(const std::optional<std::string>& batchId) const {
    for (const BatchTake& take : takes_) {
      if (take.batchId == batchId) return take.qty;
    }
    return 0;
  }
  std::vector<BatchTake> done() { return std::move(takes_); }

 private:
  std::vector<BatchTake> takes_;
};

std::vector<BatchStock> batchesOf(data::OperationContext& ctx, const std::string& productId) {
  std::vector<BatchStock> batches;
  for (const data::Row& row : ctx.db().all(
           "SELECT id, batch_no, expiry_on, received_on, qty FROM product_batch "
           "WHERE org_id = ?1 AND product_id = ?2",
           ctx.orgId(), productId)) {
    batches.push_back({row.get<std::string>(0), row.get<std::string>(1),
                       row.get<std::optional<std::string>>(2),
                       row.get<std::optional<std::string>>(3), row.get<std::int64_t>(4)});
  }
  return batches;
}

// json_valid keeps malformed settings from failing the query. A missing organization, a missing
// setting or any value but "block" reads as warn.
ExpiredRule shopExpiredRule(data::OperationContext& ctx) {
  auto row = ctx.db().get(
      "SELECT CASE WHEN json_valid(settings) THEN json_extract(settings, '$.batchExpiredSale') "
      "END FROM organization WHERE id = ?1",
      ctx.orgId());
  const auto rule = row ? row->get<std::optional<std::string>>(0) : std::nullopt;
  return rule == "block" ? ExpiredRule::kBlock : ExpiredRule::kWarn;
}

// An owner can be changed only while the batch holds nothing. With stock in it, a different owner
// is refused under strict and otherwise the stored owner stays. The batch must exist, since the
// row is read without a check.
void applyOwnerRule(data::OperationContext& ctx, const std::string& batchId,
                    const std::optional<BatchOwner>& owner) {
  if (!owner) return;
  auto row = ctx.db().get("SELECT partner_id, qty FROM product_batch WHERE id = ?1", batchId);
  if (row->get<std::optional<std::string>>(0) == owner->partnerId) return;
  if (row->get<std::int64_t>(1) <= 0) {
    ctx.db().run("UPDATE product_batch SET partner_id = ?2, updated_at = ?3 WHERE id = ?1", batchId,
                 owner->partnerId, ctx.now());
  } else if (owner->strict) {
    throw DomainError("partner.batch_owner", "This batch belongs to another owner");
  }
}

}  // namespace

// Gives the form in which a number is stored and shown. codeKey expects its output, so a lookup
// and a write must both pass through here first to meet on the same key.
std::string foldCodeText(std::string_view text) { return data::singleSpaced(data::trimSpace(text)); }

std::string codeKey(std::string_view folded) { return data::foldName(folded); }

// Uses ctx.now(), the source of the created_at and updated_at stamps, so dates and stamps of an
// operation rest on the same clock.
std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

// Reads leniently: anything but an object gives an empty entry, and a field that is not a string
// counts as absent. Refusals are left to enterBatch.
BatchEntry batchEntryOf(const json& entry) {
  BatchEntry out;
  if (!entry.is_object()) return out;
  auto text = [&entry](const char* key) -> std::optional<std::string> {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  out.batchId = text("batchId");
  out.batchNo = text("batchNo");
  out.expiryOn = text("expiryOn");
  out.madeOn = text("madeOn");
  return out;
}

// An unknown product answers false, so callers that need to tell it from an untracked one must
// look it up first, as batchStockIn does.
bool isBatchTracked(data::OperationContext& ctx, const std::string& productId) {
  const std::optional<data::Row> row = productRow(ctx, productId);
  return row && row->get<bool>("inventory_enabled") && row->get<std::string>("batch_mode") != "off";
}

// Resolves an entry to a batch id. A given id wins and the entry's other fields are then ignored;
// otherwise the number finds a batch of this product or creates one. No quantity is changed here:
// writeBatchParts records that against the id returned.
std::string enterBatch(data::OperationContext& ctx, const std::string& productId,
                       const BatchEntry& entry, const std::optional<std::string>& receivedOn,
                       const std::optional<data::Money>& cost,
                       const std::optional<BatchOwner>& owner) {
  auto& db = ctx.db();
  auto product =
      db.get("SELECT batch_mode FROM product WHERE org_id = ?1 AND id = ?2", ctx.orgId(), productId);
  if (!product) throw DomainError("batch.unknown_product", "product " + productId + " not found");
  const bool expiryRequired = product->get<std::string>(0) == "track_expiry";

  if (entry.batchId) {
    auto batch = db.get("SELECT product_id FROM product_batch WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), *entry.batchId);
    if (!batch) throw DomainError("batch.not_found", "batch " + *entry.batchId + " not found");
    if (batch->get<std::string>(0) != productId) {
      throw DomainError("batch.wrong_product", "batch of another product");
    }
    applyOwnerRule(ctx, *entry.batchId, owner);
    return *entry.batchId;
  }

  const std::string batchNo = foldCodeText(entry.batchNo.value_or(""));
  if (batchNo.empty()) throw DomainError("batch.required", "Enter the batch number");
  if (characters(batchNo) > kBatchNoMax) throw DomainError("batch.too_long", "batch number over 40");
  const std::optional<std::string> expiry = dateOrNull(entry.expiryOn);
  const std::optional<std::string> made = dateOrNull(entry.madeOn);
  if (expiry && made && *made > *expiry) {
    throw DomainError("batch.made_after_expiry", "made on after expiry", batchNo);
  }
  const std::string key = codeKey(batchNo);

  // The lookup uses the folded key, so spellings that fold alike reach the same batch instead of
  // creating a second one.
  if (auto found = db.get(
          "SELECT id, expiry_on, made_on FROM product_batch WHERE product_id = ?1 AND batch_key = ?2",
          productId, key)) {
    const std::string id = found->get<std::string>(0);
    const auto storedExpiry = found->get<std::optional<std::string>>(1);
    // Only two known, different dates conflict. If either side lacks the expiry, the known one is
    // used.
    if (expiry && storedExpiry && *expiry != *storedExpiry) {
      throw DomainError("batch.expiry_conflict", "batch " + batchNo + " has another expiry", batchNo);
    }
    // Stored dates win over entered ones, matching the coalesce in the update below, and the order
    // check is repeated on the merged pair. A stored expiry of 2030-06-01 with an entered made-on
    // date of 2030-07-01 is refused here although the entry alone passed.
    const auto finalExpiry = storedExpiry ? storedExpiry : expiry;
    const auto finalMade = found->get<std::optional<std::string>>(2) ? found->get<std::optional<std::string>>(2) : made;
    if (finalExpiry && finalMade && *finalMade > *finalExpiry) {
      throw DomainError("batch.made_after_expiry", "made on after expiry", batchNo);
    }
    // Fills blanks and overwrites nothing. The WHERE skips a batch whose four fields are all set,
    // which also leaves its updated_at alone.
    db.run("UPDATE product_batch SET expiry_on = coalesce(expiry_on, ?2), made_on = coalesce(made_on, ?3), "
           "received_on = coalesce(received_on, ?4), cost_minor = coalesce(cost_minor, ?5), updated_at = ?6 "
           "WHERE id = ?1 AND (expiry_on IS NULL OR made_on IS NULL OR received_on IS NULL OR cost_minor IS NULL)",
           id, expiry, made, receivedOn, cost, ctx.now());
    applyOwnerRule(ctx, id, owner);
    // An expiry already stored satisfies the rule, so a repeated stock-in may leave the date out.
    if (expiryRequired && !finalExpiry) {
      throw DomainError("batch.expiry_required", "batch " + batchNo + " needs an expiry", batchNo);
    }
    return id;
  }

  if (expiryRequired && !expiry) {
    throw DomainError("batch.expiry_required", "batch " + batchNo + " needs an expiry", batchNo);
  }
  const std::string id = data::newId();
  db.run("INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, expiry_on, made_on, cost_minor, "
         "received_on, partner_id, qty, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0, "
         "?11, ?11)",
         id, ctx.orgId(), productId, batchNo, key, expiry, made, cost, receivedOn,
         owner ? owner->partnerId : std::nullopt, ctx.now());
  return id;
}

// Splits an issue over batches in passes: explicit picks, preferred batches, unexpired batches in
// order, unbatched stock, then expired batches unless blocked. Issuing 10 from A with 4, B with 3
// and 2 unbatched takes all three and leaves 1. With negative stock allowed that 1 joins the
// unbatched take, making it 3; otherwise the issue is refused.
std::vector<BatchTake> pickBatches(const PickRequest& request) {
  checkQty(request.qty);
  std::vector<BatchStock> batches = request.batches;
  std::sort(batches.begin(), batches.end(),
            [](const BatchStock& a, const BatchStock& b) { return orderKey(a) < orderKey(b); });
  std::map<std::string, Quantity> available;
  // A batch below 0 offers nothing, and its deficit is not taken off the other batches.
  for (const BatchStock& b : batches) available[b.id] = std::max<Quantity>(0, b.qty);
  const bool block = request.expired == ExpiredRule::kBlock;
  Quantity left = request.qty;
  Takes takes;
  // Takes the least of the cap, what the batch still has and what is still needed. Because
  // available shrinks with each take, a later pass can visit the same batch again without using
  // its stock twice.
  auto give = [&](const BatchStock& b, Quantity most) {
    const Quantity t = std::min({most, available[b.id], left});
    if (t <= 0) return;
    available[b.id] -= t;
    left -= t;
    takes.add(b.id, t);
  };

  std::map<std::string, Quantity> picked;
  for (const auto& [batchId, qty] : request.picks) {
    if (qty <= 0) continue;
    if (!available.contains(batchId)) throw DomainError("batch.not_found", "batch " + batchId + " not found");
    // Picks of one batch are summed before the stock check, so two picks of 3 from a batch holding
    // 5 are refused as 6.
    picked[batchId] += qty;
  }
  for (const BatchStock& b : batches) {
    auto pick = picked.find(b.id);
    if (pick == picked.end()) continue;
    if (block && expiredOn(b, request.date)) {
      throw DomainError("batch.expired", "batch " + b.batchNo + " has expired", b.batchNo);
    }
    // A pick above the batch's stock is refused, but one above the quantity issued is trimmed by
    // give: issuing 5 with a pick of 8 from a batch of 10 takes 5.
    if (pick->second > available[b.id]) {
      throw DomainError("batch.pick_exceeds", "batch " + b.batchNo + " holds less", b.batchNo);
    }
    give(b, pick->second);
  }
  for (const std::string& id : request.preferred) {
    auto b = std::find_if(batches.begin(), batches.end(), [&id](const BatchStock& s) { return s.id == id; });
    // Preferred batches are a wish and not an order: an unknown or blocked one is passed over,
    // where an explicit pick would throw.
    if (b == batches.end() || (block && expiredOn(*b, request.date))) continue;
    give(*b, left);
  }
  for (const BatchStock& b : batches) {
    if (!expiredOn(b, request.date)) give(b, left);
  }
  // A negative unbatched balance counts as 0, so it cannot raise what is left to issue.
  const Quantity unbatched = std::min(std::max<Quantity>(0, request.unbatched), left);
  if (unbatched > 0) {
    takes.add(std::nullopt, unbatched);
    left -= unbatched;
  }
  // Under warn, expired stock is still usable but comes last, after the unbatched stock.
  if (!block) {
    for (const BatchStock& b : batches) {
      if (expiredOn(b, request.date)) give(b, left);
    }
  }
  if (left > 0) {
    // The remainder is booked outside the batches, so a shortage does not push a batch below 0.
    if (request.negativeAllowed) {
      takes.add(std::nullopt, left);
    } else if (block && std::any_of(batches.begin(), batches.end(), [&](const BatchStock& b) {
                 return expiredOn(b, request.date) && available[b.id] > 0;
               })) {
      throw DomainError("batch.expired_only", "only expired stock is left");
    } else {
      throw DomainError("batch.short", "not enough stock in the batches");
    }
  }
  return takes.done();
}

// Picks are served first, each capped at what is still to return; the rest goes back in the order
// the sale took it, less what the picks already gave that batch. If the sale took A 4 and B 3,
// returning 6 with a pick of A 1 adds A 3 and then B 2, ending at A 4 and B 2.
std::vector<BatchTake> returnPick(Quantity qty, const std::vector<BatchTake>& took, const BatchPicks& picks) {
  checkQty(qty);
  Quantity left = qty;
  Takes takes;
  for (const auto& [batchId, pick] : picks) {
    const Quantity t = std::min(pick, left);
    if (t <= 0) continue;
    takes.add(batchId, t);
    left -= t;
  }
  for (const BatchTake& source : took) {
    const Quantity t = std::min(std::max<Quantity>(0, source.qty - takes.of(source.batchId)), left);
    if (t <= 0) continue;
    takes.add(source.batchId, t);
    left -= t;
  }
  if (left > 0) throw DomainError("batch.return_exceeds", "more returned than the line took");
  return takes.done();
}

// The stock no batch accounts for is derived and not stored. It can be negative: on hand 2 with 5
// in batches gives -2 - 1 = -3.
Quantity unbatchedOf(data::OperationContext& ctx, const std::string& productId) {
  auto row = ctx.db().get("SELECT coalesce(sum(qty), 0) FROM product_batch WHERE product_id = ?1", productId);
  return onHandOf(ctx, productId) - row->get<std::int64_t>(0);
}

// Writes the batch rows of one movement, by the sign of qty. Stock in goes back to a sale's
// batches, into the entered batch, or stays unbatched when neither is given. Stock out is split by
// pickBatches; a qty of 0 on a tracked product also goes that way and is refused there. The answer
// holds positive quantities for both directions.
std::vector<BatchTake> writeBatchParts(data::OperationContext& ctx, const std::string& productId,
                                       const std::string& movementId, Quantity qty, const std::string& date,
                                       Quantity unbatchedBefore, const BatchPartsRequest& request) {
  const bool picks = std::any_of(request.picks.begin(), request.picks.end(),
                                 [](const auto& pick) { return pick.second > 0; });
  // A blank number without an id does not name a batch, so an untracked product accepts such an
  // entry instead of refusing the movement.
  const bool named = request.entry && (request.entry->batchId || !foldCodeText(request.entry->batchNo.value_or("")).empty());
  if (!isBatchTracked(ctx, productId)) {
    if (named || picks) throw DomainError("batch.not_tracked", "product is not tracked by batch");
    return {};
  }
  std::vector<BatchTake> takes;
  if (qty > 0) {
    if (request.returnOf) {
      takes = returnPick(qty, *request.returnOf, request.picks);
    } else if (request.entry) {
      takes = {{enterBatch(ctx, productId, *request.entry, date, request.entryCost, request.owner), qty}};
    } else {
      return {};
    }
  } else {
    PickRequest pick;
    pick.qty = -qty;
    pick.batches = batchesOf(ctx, productId);
    pick.unbatched = unbatchedBefore;
    pick.picks = request.picks;
    pick.preferred = request.preferred;
    pick.date = date;
    // A write-off sets expiredAllowed, which overrides a shop rule that would block taking expired
    // stock.
    pick.expired = request.expiredAllowed ? ExpiredRule::kWarn : shopExpiredRule(ctx);
    pick.negativeAllowed = allowsNegativeStock(ctx);
    takes = pickBatches(pick);
  }
  const Quantity sign = qty > 0 ? 1 : -1;
  for (const BatchTake& take : takes) {
    // An unbatched take gets no row, as unbatchedOf finds it by difference, but it stays in the
    // answer for the caller.
    if (!take.batchId) continue;
    ctx.db().run("INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty, "
                 "occurred_on, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'move', ?6, ?7, ?8, ?9)",
                 data::newId(), ctx.orgId(), productId, *take.batchId, movementId, sign * take.qty, date,
                 request.note, ctx.now());
  }
  return takes;
}

void checkBatchBalances(data::OperationContext& ctx, const std::vector<std::string>& productIds) {
  if (allowsNegativeStock(ctx)) return;
  for (const std::string& productId : productIds) {
    // Looks for a batch below 0 before asking about tracking, so leftover batches of an untracked
    // product are checked as well.
    if (auto negative = ctx.db().get(
            "SELECT p.name, b.batch_no FROM product_batch b JOIN product p ON p.id = b.product_id "
            "WHERE b.product_id = ?1 AND b.qty < 0 ORDER BY b.batch_key LIMIT 1",
            productId)) {
      throw DomainError("batch.in_use", "The stock of this batch was already used",
                        {{"product", negative->get<std::string>(0)}, {"batch", negative->get<std::string>(1)}});
    }
    if (!isBatchTracked(ctx, productId)) continue;
    const Quantity onHand = onHandOf(ctx, productId);
    // Batches may not hold more than is on hand: on hand 5 with 7 in batches gives -2, below 0,
    // and is refused. If on hand is already -3 and the batches are empty, unbatched is -3 too,
    // which equals the limit and passes.
    if (unbatchedOf(ctx, productId) < std::min<Quantity>(0, onHand)) {
      auto name = ctx.db().get("SELECT name FROM product WHERE id = ?1", productId);
      throw DomainError("batch.in_use", "The stock of this batch was already used",
                        {{"product", name->get<std::string>(0)}});
    }
  }
}

LotPosting postStockWithBatches(data::OperationContext& ctx, const StockPosting& posting,
                                const std::vector<BatchPartsRequest>& requests) {
  LotPosting out;
  // Posting comes first because the batch rows need the movement ids. parts[i] then belongs to
  // moves[i].
  out.posted = postStock(ctx, posting);
  for (std::size_t i = 0; i < posting.moves.size(); ++i) {
    const MovementInput& move = posting.moves[i];
    Quantity unbatched = 0;
    if (move.qty < 0 && isBatchTracked(ctx, move.productId)) {
      // On hand counts every movement of this posting; the parts already written count
      // those before this one.
      Quantity notYet = 0;
      // Take on hand 10 with 6 in batches, then moves of -3 and -2. For the first, on hand is
      // already 5, so 5 - 6 - (-5) gives the 4 unbatched before it. If it took 3 from batches, the
      // second gets 5 - 3 - (-2), again 4.
      for (std::size_t j = i; j < posting.moves.size(); ++j) {
        if (posting.moves[j].productId == move.productId) notYet += posting.moves[j].qty;
      }
      unbatched = unbatchedOf(ctx, move.productId) - notYet;
    }
    // A move without a request of its own gets an empty one: stock in stays unbatched and stock
    // out is picked automatically.
    out.parts.push_back(writeBatchParts(ctx, move.productId, out.posted.movementIds[i], move.qty,
                                        move.occurredOn, unbatched,
                                        i < requests.size() ? requests[i] : BatchPartsRequest{}));
  }
  return out;
}

// Offsets each non-zero batch with an opposite row: 5 gets -5, and -2 gets +2. The rows carry no
// movement, so on hand is unchanged and the stock becomes unbatched.
void emptyBatches(data::OperationContext& ctx, const std::string& productId) {
  const std::string today = todayOf(ctx);
  for (const data::Row& row :
       ctx.db().all("SELECT id, qty FROM product_batch WHERE product_id = ?1 AND qty <> 0 ORDER BY id", productId)) {
    ctx.db().run("INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty, "
                 "occurred_on, note, created_at) VALUES (?1, ?2, ?3, ?4, NULL, 'assign', ?5, ?6, "
                 "'Batch tracking switched off', ?7)",
                 data::newId(), ctx.orgId(), productId, row.get<std::string>(0), -row.get<std::int64_t>(1), today,
                 ctx.now());
  }
}

std::string postLotAdjustment(data::OperationContext& ctx, const std::string& productId, Quantity qty,
                              const std::optional<data::Money>& unitCost, const std::optional<std::string>& note,
                              const BatchPartsRequest& parts) {
  // The amount is dropped; the call is there to raise its error before anything is posted.
  if (qty > 0 && unitCost) data::qtyAmount(*unitCost, qty);
  MovementInput move;
  move.productId = productId;
  move.kind = "adjustment";
  move.qty = qty;
  // Stock out carries no cost of its own, because the costing book supplies it.
  if (qty > 0) move.unitCost = unitCost;
  move.occurredOn = todayOf(ctx);
  move.note = note;
  const LotPosting posted = postStockWithBatches(ctx, {{}, {move}, true}, {parts});
  // A replay that cannot value the product (an amount beyond the safe range) refuses the
  // write instead of leaving the product's costs unreadable.
  for (const CostFailure& failure : posted.posted.costFailures) {
    if (failure.productId == productId) throw DomainError(failure.code, failure.message, productId);
  }
  // Both checks read the resulting balances, so they must follow the posting and its batch rows.
  checkBatchBalances(ctx, {productId});
  checkSerialCounts(ctx, {productId});
  return posted.posted.movementIds.front();
}

}  // namespace vorn::areas::inventory
