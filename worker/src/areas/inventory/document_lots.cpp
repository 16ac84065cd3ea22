// What issuing and cancelling a document does to batches and serial numbers, per document
// type: the batch parts of each line's movement (with the line's batch links rewritten),
// the serials a line sells, takes back, receives or returns to its supplier, and their
// undoing on cancel. All of it in the document's transaction; the balance checks at the end
// refuse the whole posting when batches or serials would fall out of step with on hand.
#include <algorithm>
#include <map>
#include <set>

#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::inventory {

using data::DomainError;
using data::Quantity;
using data::Row;

namespace {

BatchPicks storedLinks(data::Database& db, const std::string& lineId) {
  BatchPicks links;
  for (const Row& row : db.all("SELECT batch_id, qty FROM document_line_batch WHERE line_id = ?1 ORDER BY rowid", lineId)) {
    links.emplace_back(row.get<std::string>(0), row.get<std::int64_t>(1));
  }
  return links;
}

// What a sold (or bought) line took per batch, net of what the issued returns of it other
// than `leaveOut` brought back: batches latest expiry first, stock without a batch last.
std::vector<BatchTake> tookByLine(data::Database& db, const std::string& sourceLineId, const std::string& leaveOut) {
  auto source = db.get("SELECT qty FROM document_line WHERE id = ?1", sourceLineId);
  if (!source) return {};
  std::map<std::string, Quantity> took;
  Quantity unbatched = source->get<std::int64_t>(0);
  for (const auto& [batchId, qty] : storedLinks(db, sourceLineId)) {
    took[batchId] += qty;
    unbatched -= qty;
  }
  for (const Row& line : db.all("SELECT l.id, l.qty FROM document_line l JOIN document d ON d.id = l.document_id "
                                "WHERE l.source_line_id = ?1 AND d.type IN ('sales_return', 'purchase_return') "
                                "AND d.status = 'issued' AND d.deleted_at IS NULL AND d.id <> ?2",
                                sourceLineId, leaveOut)) {
    Quantity rest = line.get<std::int64_t>(1);
    for (const auto& [batchId, qty] : storedLinks(db, line.get<std::string>(0))) {
      took[batchId] -= qty;
      rest -= qty;
    }
    unbatched -= rest;
  }
  std::vector<BatchStock> order;
  for (const auto& [batchId, qty] : took) {
    auto batch = db.get("SELECT batch_no, expiry_on, received_on FROM product_batch WHERE id = ?1", batchId);
    order.push_back({batchId, batch->get<std::string>(0), batch->get<std::optional<std::string>>(1),
                     batch->get<std::optional<std::string>>(2), qty});
  }
  // Reverse batch order: the latest expiry (none counting as latest) first.
  std::sort(order.begin(), order.end(), [](const BatchStock& a, const BatchStock& b) {
    auto key = [](const BatchStock& s) {
      return std::make_tuple(!s.expiryOn.has_value(), s.expiryOn.value_or(""), s.receivedOn.value_or("9999-12-31"),
                             s.batchNo, s.id);
    };
    return key(b) < key(a);
  });
  std::vector<BatchTake> out;
  for (const BatchStock& b : order) {
    if (b.qty > 0) out.push_back({b.id, b.qty});
  }
  if (unbatched > 0) out.push_back({std::nullopt, unbatched});
  return out;
}

struct DocLine {
  std::string id;
  std::optional<std::string> productId;
  std::optional<std::string> sourceLineId;
  Quantity qty = 0;
  std::optional<std::string> pendingSerials;
};

std::vector<DocLine> linesOf(data::Database& db, const std::string& documentId) {
  std::vector<DocLine> lines;
  for (const Row& row : db.all("SELECT id, product_id, source_line_id, qty, pending_serials FROM document_line "
                               "WHERE document_id = ?1 ORDER BY line_no",
                               documentId)) {
    lines.push_back({row.get<std::string>(0), row.get<std::optional<std::string>>(1),
                     row.get<std::optional<std::string>>(2), row.get<std::int64_t>(3),
                     row.get<std::optional<std::string>>(4)});
  }
  return lines;
}

std::vector<std::string> linkedSerials(data::Database& db, const std::string& lineId) {
  std::vector<std::string> ids;
  for (const Row& row : db.all("SELECT serial_id FROM document_line_serial WHERE line_id = ?1 ORDER BY rowid", lineId)) {
    ids.push_back(row.get<std::string>(0));
  }
  return ids;
}

struct SerialRow {
  std::string productId;
  std::string status;
  std::optional<std::string> soldLineId;
};

SerialRow serialRow(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get("SELECT product_id, status, sold_line_id FROM product_serial WHERE org_id = ?1 AND id = ?2",
                          ctx.orgId(), id);
  if (!row) throw DomainError("serial.not_found", "Serial number not found");
  return {row->get<std::string>(0), row->get<std::string>(1), row->get<std::optional<std::string>>(2)};
}

// With serials picked, the product tracks serials and the line has a whole unit for each.
void lineTest(data::OperationContext& ctx, const DocLine& line, std::size_t picked) {
  if (picked == 0) return;
  auto product = line.productId ? ctx.db().get("SELECT track_serials FROM product WHERE id = ?1", *line.productId)
                                : std::nullopt;
  if (!product || !product->get<bool>(0)) {
    throw DomainError("serial.not_tracked", "This product is not tracked by serial number");
  }
  if (static_cast<Quantity>(picked) > line.qty / 1000) {
    throw DomainError("serial.too_many", "More serial numbers than units on the line");
  }
}

void setSold(data::OperationContext& ctx, const std::string& serialId, const std::string& lineId,
             const std::string& soldOn, const std::optional<std::string>& partyId) {
  ctx.db().run("UPDATE product_serial SET status = 'sold', sold_line_id = ?2, sold_on = ?3, party_id = ?4, "
               "updated_at = ?5 WHERE id = ?1",
               serialId, lineId, soldOn, partyId, ctx.now());
}

void setInStock(data::OperationContext& ctx, const std::string& serialId) {
  ctx.db().run("UPDATE product_serial SET status = 'in_stock', sold_line_id = NULL, sold_on = NULL, party_id = NULL, "
               "updated_at = ?2 WHERE id = ?1",
               serialId, ctx.now());
}

void setVoid(data::OperationContext& ctx, const std::string& serialId) {
  ctx.db().run("UPDATE product_serial SET status = 'void', updated_at = ?2 WHERE id = ?1", serialId, ctx.now());
}

std::vector<std::string> pendingTexts(const std::optional<std::string>& stored) {
  std::vector<std::string> texts;
  if (!stored) return texts;
  const nlohmann::json list = nlohmann::json::parse(*stored, nullptr, false);
  if (!list.is_array()) return texts;
  for (const nlohmann::json& text : list) {
    if (text.is_string()) texts.push_back(text.get<std::string>());
  }
  return texts;
}

// The partner a purchase line was bought for, when the shop lets stock follow its lots:
// its batches and serial numbers are stamped with it.
std::optional<std::string> lotOwnerOf(data::OperationContext& ctx, const std::string& lineId) {
  if (!stockFollowsLots(ctx)) return std::nullopt;
  auto row = ctx.db().get("SELECT partner_id FROM document_line WHERE id = ?1", lineId);
  return row ? row->get<std::optional<std::string>>(0) : std::nullopt;
}

}  // namespace

PostedStock postDocumentMovements(data::OperationContext& ctx, const std::string& documentId,
                                  const std::string& type, const StockPosting& posting,
                                  const std::set<std::string>& unchangedLines) {
  auto& db = ctx.db();
  std::vector<BatchPartsRequest> requests;
  for (const MovementInput& move : posting.moves) {
    BatchPartsRequest request;
    if (!move.documentLineId) {
      requests.push_back(std::move(request));
      continue;
    }
    const std::string& lineId = *move.documentLineId;
    auto line = db.get("SELECT source_line_id, batch_no, batch_expiry_on, batch_made_on FROM document_line "
                       "WHERE id = ?1",
                       lineId);
    const auto sourceLineId = line->get<std::optional<std::string>>(0);
    const BatchPicks links = storedLinks(db, lineId);
    if (type == "purchase") {
      request.entry = BatchEntry{std::nullopt, line->get<std::optional<std::string>>(1),
                                 line->get<std::optional<std::string>>(2), line->get<std::optional<std::string>>(3)};
      request.entryCost = move.unitCost;
      if (stockFollowsLots(ctx))
        request.owner = BatchOwner{lotOwnerOf(ctx, lineId), !unchangedLines.contains(lineId)};
    } else if (type == "sales_return") {
      request.picks = links;
      if (isBatchTracked(ctx, move.productId)) {
        if (!sourceLineId) throw DomainError("document.return_line_required", "A return line needs the line it returns");
        request.returnOf = tookByLine(db, *sourceLineId, documentId);
      }
    } else if (type == "purchase_return") {
      request.picks = links;
      request.expiredAllowed = true;
      if (sourceLineId) {
        for (const auto& [batchId, qty] : storedLinks(db, *sourceLineId)) request.preferred.push_back(batchId);
      }
    } else {
      request.picks = links;
    }
    requests.push_back(std::move(request));
  }
  LotPosting posted = postStockWithBatches(ctx, posting, requests);
  for (std::size_t i = 0; i < posting.moves.size(); ++i) {
    const MovementInput& move = posting.moves[i];
    if (!move.documentLineId || !isBatchTracked(ctx, move.productId)) continue;
    db.run("DELETE FROM document_line_batch WHERE line_id = ?1", *move.documentLineId);
    for (const BatchTake& take : posted.parts[i]) {
      if (!take.batchId) continue;
      db.run("INSERT INTO document_line_batch (line_id, batch_id, qty) VALUES (?1, ?2, ?3)", *move.documentLineId,
             *take.batchId, take.qty);
    }
  }
  return std::move(posted.posted);
}

void applySerialsOnIssue(data::OperationContext& ctx, const std::string& documentId) {
  auto& db = ctx.db();
  auto doc = db.get("SELECT type, issue_date, party_id FROM document WHERE id = ?1", documentId);
  const std::string type = doc->get<std::string>(0);
  const std::string issueDate = doc->get<std::string>(1);
  const auto partyId = doc->get<std::optional<std::string>>(2);
  for (const DocLine& line : linesOf(db, documentId)) {
    if (type == "purchase") {
      const std::vector<std::string> texts = pendingTexts(line.pendingSerials);
      if (texts.empty()) continue;
      lineTest(ctx, line, texts.size());
      SerialRegistration how;
      how.source = "purchase";
      how.sourceLineId = line.id;
      how.receivedOn = issueDate;
      how.documentId = documentId;
      how.partyId = partyId;
      how.partnerId = lotOwnerOf(ctx, line.id);
      how.refuseDuplicates = true;
      for (const std::string& id : registerSerials(ctx, *line.productId, texts, how).added) {
        db.run("INSERT INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING", line.id,
               id);
      }
      db.run("UPDATE document_line SET pending_serials = NULL WHERE id = ?1", line.id);
      continue;
    }
    if (type != "invoice" && type != "sales_return" && type != "purchase_return") return;
    const std::vector<std::string> picked = linkedSerials(db, line.id);
    lineTest(ctx, line, picked.size());
    for (const std::string& serialId : picked) {
      const SerialRow serial = serialRow(ctx, serialId);
      if (type == "invoice") {
        if (serial.productId != line.productId) throw DomainError("serial.wrong_product", "A serial number belongs to another product");
        if (serial.status != "in_stock") throw DomainError("serial.unavailable", "This serial number is not in stock");
        setSold(ctx, serialId, line.id, issueDate, partyId);
        serialEvent(ctx, serialId, "sold", issueDate, std::nullopt, documentId, line.id, partyId);
      } else if (type == "sales_return") {
        if (serial.status != "sold" || !line.sourceLineId || serial.soldLineId != line.sourceLineId) {
          throw DomainError("serial.not_sold_on_line", "This serial number was not sold on the returned line");
        }
        setInStock(ctx, serialId);
        serialEvent(ctx, serialId, "returned", issueDate, std::nullopt, documentId, line.id, partyId);
      } else {
        if (serial.productId != line.productId) throw DomainError("serial.wrong_product", "A serial number belongs to another product");
        if (serial.status != "in_stock" && serial.status != "faulty") {
          throw DomainError("serial.unavailable", "This serial number is not in stock");
        }
        setVoid(ctx, serialId);
        serialEvent(ctx, serialId, "adjusted_out", issueDate, "Returned to the supplier", documentId, line.id, partyId);
      }
    }
  }
}

void undoSerialsOnVoid(data::OperationContext& ctx, const std::string& documentId, const std::string& note) {
  auto& db = ctx.db();
  auto doc = db.get("SELECT type FROM document WHERE id = ?1", documentId);
  const std::string type = doc->get<std::string>(0);
  const std::string today = todayOf(ctx);
  for (const DocLine& line : linesOf(db, documentId)) {
    if (type == "invoice") {
      for (const Row& row : db.all("SELECT id, party_id FROM product_serial WHERE sold_line_id = ?1 AND status = 'sold' "
                                   "ORDER BY serial_key, id",
                                   line.id)) {
        setInStock(ctx, row.get<std::string>(0));
        serialEvent(ctx, row.get<std::string>(0), "returned", today, note, documentId, line.id,
                    row.get<std::optional<std::string>>(1));
      }
    } else if (type == "sales_return") {
      if (!line.sourceLineId) continue;
      auto sale = db.get("SELECT d.issue_date, d.party_id FROM document_line l JOIN document d ON d.id = l.document_id "
                         "WHERE l.id = ?1",
                         *line.sourceLineId);
      if (!sale) continue;
      for (const std::string& serialId : linkedSerials(db, line.id)) {
        const SerialRow serial = serialRow(ctx, serialId);
        if (serial.status != "in_stock" || serial.soldLineId) continue;
        const auto partyId = sale->get<std::optional<std::string>>(1);
        setSold(ctx, serialId, *line.sourceLineId, sale->get<std::string>(0), partyId);
        serialEvent(ctx, serialId, "sold", today, note, documentId, line.id, partyId);
      }
    } else if (type == "purchase") {
      for (const Row& row : db.all("SELECT id, status, cctv_project_id FROM product_serial WHERE source_line_id = ?1 "
                                   "ORDER BY serial_key, id",
                                   line.id)) {
        if (row.get<std::optional<std::string>>(2) || row.get<std::string>(1) == "sold") {
          throw DomainError("serial.in_use", "A serial number of this purchase was already sold or is at a CCTV site");
        }
        if (row.get<std::string>(1) == "void") continue;
        setVoid(ctx, row.get<std::string>(0));
        serialEvent(ctx, row.get<std::string>(0), "voided", today, note, documentId, line.id);
      }
    } else if (type == "purchase_return") {
      for (const std::string& serialId : linkedSerials(db, line.id)) {
        if (serialRow(ctx, serialId).status != "void") continue;
        setInStock(ctx, serialId);
        serialEvent(ctx, serialId, "received", today, note, documentId, line.id);
      }
    }
  }
}

HeldSerials holdSerialsForEdit(data::OperationContext& ctx, const std::string& documentId) {
  auto& db = ctx.db();
  HeldSerials held;
  held.type = db.get("SELECT type FROM document WHERE id = ?1", documentId)->get<std::string>(0);
  if (held.type == "sales_return" || held.type == "purchase_return") {
    undoSerialsOnVoid(ctx, documentId, "Document edited");
    return held;
  }
  for (const DocLine& line : linesOf(db, documentId)) {
    if (held.type == "invoice") {
      for (const Row& row : db.all("SELECT id FROM product_serial WHERE sold_line_id = ?1 AND status = 'sold' "
                                   "ORDER BY serial_key, id",
                                   line.id)) {
        held.serials.emplace_back(row.get<std::string>(0), line.id);
      }
      // Still sold, but to no line until the edit says where.
      db.run("UPDATE product_serial SET sold_line_id = NULL, updated_at = ?2 WHERE sold_line_id = ?1", line.id,
             ctx.now());
      db.run("DELETE FROM document_line_serial WHERE line_id = ?1", line.id);
    } else if (held.type == "purchase") {
      for (const Row& row : db.all("SELECT id FROM product_serial WHERE source_line_id = ?1 ORDER BY serial_key, id",
                                   line.id)) {
        held.serials.emplace_back(row.get<std::string>(0), line.id);
      }
    }
  }
  return held;
}

void reapplySerialsAfterEdit(data::OperationContext& ctx, const std::string& documentId, const HeldSerials& held,
                             const std::vector<EditedLine>& lines) {
  auto& db = ctx.db();
  if (held.type == "sales_return" || held.type == "purchase_return") {
    applySerialsOnIssue(ctx, documentId);
    return;
  }
  auto doc = db.get("SELECT issue_date, party_id FROM document WHERE id = ?1", documentId);
  const std::string issueDate = doc->get<std::string>(0);
  const auto partyId = doc->get<std::optional<std::string>>(1);
  const std::string today = todayOf(ctx);
  std::map<std::string, DocLine> stored;
  for (DocLine& line : linesOf(db, documentId)) stored.emplace(line.id, std::move(line));
  std::set<std::string> kept;

  if (held.type == "purchase") {
    for (const EditedLine& edited : lines) {
      const DocLine& line = stored.at(edited.lineId);
      if (!edited.serials) {
        // The line keeps what it received.
        for (const auto& [serialId, lineId] : held.serials) {
          if (!edited.previousLineId || lineId != *edited.previousLineId) continue;
          db.run("UPDATE product_serial SET source_line_id = ?2, updated_at = ?3 WHERE id = ?1", serialId, line.id,
                 ctx.now());
          db.run("INSERT INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                 line.id, serialId);
          kept.insert(serialId);
        }
        continue;
      }
      std::vector<std::string> fresh;
      std::set<std::string> keys;
      for (const std::string& text : *edited.serials) {
        const std::string serial = foldSerial(text);
        if (!keys.insert(codeKey(serial)).second) {
          throw DomainError("serial.duplicate", "A serial number is typed twice on the line", serial);
        }
        fresh.push_back(serial);
      }
      lineTest(ctx, line, fresh.size());
      std::vector<std::string> added;
      std::vector<std::string> texts;
      for (const std::string& serial : fresh) {
        std::optional<std::string> again;
        for (const auto& [serialId, lineId] : held.serials) {
          auto row = db.get("SELECT 1 FROM product_serial WHERE id = ?1 AND product_id = ?2 AND serial_key = ?3",
                            serialId, *line.productId, codeKey(serial));
          if (row) again = serialId;
        }
        if (again) {
          db.run("UPDATE product_serial SET source_line_id = ?2, updated_at = ?3 WHERE id = ?1", *again, line.id,
                 ctx.now());
          kept.insert(*again);
          added.push_back(*again);
        } else {
          texts.push_back(serial);
        }
      }
      if (!texts.empty()) {
        SerialRegistration how;
        how.source = "purchase";
        how.sourceLineId = line.id;
        how.receivedOn = issueDate;
        how.documentId = documentId;
        how.partyId = partyId;
        how.partnerId = lotOwnerOf(ctx, line.id);
        how.refuseDuplicates = true;
        for (std::string& id : registerSerials(ctx, *line.productId, texts, how).added) added.push_back(std::move(id));
      }
      db.run("DELETE FROM document_line_serial WHERE line_id = ?1", line.id);
      const bool follows = stockFollowsLots(ctx);
      const std::optional<std::string> owner = lotOwnerOf(ctx, line.id);
      for (const std::string& id : added) {
        db.run("INSERT INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING", line.id,
               id);
        // The units still at the shop take the line's owner as edited.
        if (follows) {
          db.run("UPDATE product_serial SET partner_id = ?2, updated_at = ?3 WHERE id = ?1 AND status IN "
                 "('in_stock', 'faulty') AND partner_id IS NOT ?2",
                 id, owner, ctx.now());
        }
      }
      db.run("UPDATE document_line SET pending_serials = NULL WHERE id = ?1", line.id);
    }
    for (const auto& [serialId, lineId] : held.serials) {
      if (kept.contains(serialId)) continue;
      auto row = db.get("SELECT status, cctv_project_id FROM product_serial WHERE id = ?1", serialId);
      if (row->get<std::optional<std::string>>(1) || row->get<std::string>(0) == "sold") {
        throw DomainError("serial.in_use", "A serial number of this purchase was already sold or is at a CCTV site");
      }
      if (row->get<std::string>(0) == "void") continue;
      setVoid(ctx, serialId);
      serialEvent(ctx, serialId, "voided", today, "Removed from the purchase on edit", documentId, lineId);
    }
    return;
  }

  if (held.type != "invoice") return;
  std::map<std::string, std::string> remembered(held.serials.begin(), held.serials.end());
  for (const EditedLine& edited : lines) {
    const DocLine& line = stored.at(edited.lineId);
    const std::vector<std::string> picked = edited.serialIds ? *edited.serialIds : linkedSerials(db, line.id);
    db.run("DELETE FROM document_line_serial WHERE line_id = ?1", line.id);
    for (const std::string& serialId : picked) {
      const SerialRow serial = serialRow(ctx, serialId);
      if (!line.productId || serial.productId != *line.productId) {
        throw DomainError("serial.wrong_product", "A serial number belongs to another product");
      }
      db.run("INSERT INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING", line.id,
             serialId);
    }
    lineTest(ctx, line, picked.size());
    for (const std::string& serialId : picked) {
      if (remembered.contains(serialId) && !kept.contains(serialId)) {
        setSold(ctx, serialId, line.id, issueDate, partyId);
        kept.insert(serialId);
        continue;
      }
      if (serialRow(ctx, serialId).status != "in_stock") {
        throw DomainError("serial.unavailable", "This serial number is not in stock");
      }
      setSold(ctx, serialId, line.id, issueDate, partyId);
      serialEvent(ctx, serialId, "sold", issueDate, std::nullopt, documentId, line.id, partyId);
    }
  }
  for (const auto& [serialId, lineId] : held.serials) {
    if (kept.contains(serialId)) continue;
    setInStock(ctx, serialId);
    serialEvent(ctx, serialId, "returned", today, "Removed from the invoice on edit", documentId);
  }
}

void checkDocumentLots(data::OperationContext& ctx, const std::string& documentId) {
  // Only the documents that move stock can put batches or serials out of step with it.
  const std::string type = ctx.db().get("SELECT type FROM document WHERE id = ?1", documentId)->get<std::string>(0);
  if (type != "invoice" && type != "purchase" && type != "sales_return" && type != "purchase_return") return;
  std::vector<std::string> products;
  for (const Row& row : ctx.db().all("SELECT DISTINCT product_id FROM document_line WHERE document_id = ?1 AND "
                                     "product_id IS NOT NULL ORDER BY product_id",
                                     documentId)) {
    products.push_back(row.get<std::string>(0));
  }
  checkBatchBalances(ctx, products);
  checkSerialCounts(ctx, products);
}

}  // namespace vorn::areas::inventory
