// Warranty covers: written when an invoice is issued, rewritten when it is edited, voided
// with it, and moved when a sales return of it is issued or voided. All run inside the
// document change's transaction, through the hooks the area fills at attach.
#pragma once

#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::warranty {

// The last covered day of a period started on `start` (YYYY-MM-DD): days added, or the same
// day of the month `value` months (years × 12) later, moved back to that month's last day.
std::string periodEnd(const std::string& start, int value, const std::string& unit);

// An issued invoice's covers: a unit cover per serial number sold on a line, one without a
// serial for a line with none or with more whole units than serials, a build cover per
// build with a warranty. Lines whose (kind, line, serial) already have a cover are skipped.
void writeInvoiceCovers(data::OperationContext& ctx, const std::string& invoiceId);

// After an issued invoice is edited: its active covers are written again; claimed covers
// (and covers a return voided) stay as they are.
void rewriteInvoiceCovers(data::OperationContext& ctx, const std::string& invoiceId);

// A voided invoice: its active covers become void.
void voidInvoiceCovers(data::OperationContext& ctx, const std::string& invoiceId);

// A sales return issued, edited or voided: the covers of the invoice it returns follow what
// is returned now, and the claims it refunded follow it.
void moveCoversForReturn(data::OperationContext& ctx, const std::string& returnId, bool returnVoided);

}  // namespace vorn::areas::warranty
