// The warranty pages' rules, as pure functions: how long a cover has left, the quick problem
// texts of a new claim, and the checks the claim forms make before asking the worker.

export const QUICK_PROBLEMS = [
  "Not working",
  "Display problem",
  "Not charging",
  "Physical damage",
  "Noise or heat",
  "Slow or hangs",
] as const;

/** A cover's days left on the find page: "Ends today", "1 day left", "{n} days left" or "Ended {n} days ago". */
export function daysLeftText(daysLeft: number): string {
  if (daysLeft === 0) return "Ends today";
  if (daysLeft === 1) return "1 day left";
  if (daysLeft > 1) return `${daysLeft} days left`;
  return `Ended ${-daysLeft} days ago`;
}

/** Whether a claim dated `on` falls after the cover's last day and so needs a reason. */
export const isPastCover = (on: string, endOn: string) => on > endOn;

export interface NewClaimInput {
  issue: string;
  on: string;
  endOn: string;
  reason: string;
}

/** Field errors of the new claim form (none: it may be sent). */
export function newClaimErrors(input: NewClaimInput): Partial<Record<"issue" | "reason", string>> {
  const errors: Partial<Record<"issue" | "reason", string>> = {};
  if (input.issue.trim() === "") errors.issue = "Describe the fault.";
  if (isPastCover(input.on, input.endOn) && input.reason.trim() === "") errors.reason = "The warranty has expired.";
  return errors;
}

export type ClaimOutcome = "open" | "repaired" | "replaced" | "refunded" | "rejected";

export const OUTCOME_LABELS: Record<ClaimOutcome, string> = {
  open: "Open",
  repaired: "Repaired",
  replaced: "Replaced",
  refunded: "Refunded",
  rejected: "Rejected",
};

export const outcomeLabel = (outcome: string) => OUTCOME_LABELS[outcome as ClaimOutcome] ?? outcome;

const EVENT_LABELS: Record<string, string> = {
  opened: "Opened",
  repaired: "Repaired",
  replaced: "Replaced",
  refunded: "Refunded",
  rejected: "Rejected",
  reopened: "Reopened",
  note: "Note",
};

/** A history entry's kind as the claim page names it. */
export const eventLabel = (kind: string) => EVENT_LABELS[kind] ?? kind;

export const SUPPLIER_OUTCOME_LABELS: Record<string, string> = {
  open: "Open",
  repaired: "Repaired",
  replaced: "Replaced",
  credited: "Credited",
  rejected: "Rejected",
};

export interface SupplierClaimInput {
  productId: string | null;
  tracksSerials: boolean;
  serialId: string | null;
  qty: number | null; // thousandths
  supplierId: string | null;
  issue: string;
}

export type SupplierClaimField = "productId" | "serialId" | "qty" | "supplierId" | "issue";

/** Field errors of the new supplier claim form, in the catalogue's words. */
export function supplierClaimErrors(input: SupplierClaimInput): Partial<Record<SupplierClaimField, string>> {
  const errors: Partial<Record<SupplierClaimField, string>> = {};
  if (!input.productId) errors.productId = "Choose a product.";
  if (input.productId && input.tracksSerials && !input.serialId) {
    errors.serialId = "Choose the serial number of the unit.";
  }
  if (input.productId && !input.tracksSerials && (input.qty === null || input.qty <= 0)) {
    errors.qty = "Enter a quantity above 0.";
  }
  if (!input.supplierId) errors.supplierId = "Choose a supplier.";
  if (input.issue.trim() === "") errors.issue = "Describe the fault.";
  return errors;
}

/** The field a worker refusal of the supplier claim form belongs to, if any. */
export function supplierClaimFieldOf(key: string): SupplierClaimField | null {
  switch (key) {
    case "supplier_claim.issue_required":
      return "issue";
    case "supplier_claim.supplier_required":
    case "supplier_claim.purchase_required":
      return "supplierId";
    case "supplier_claim.serial_required":
    case "supplier_claim.serial_unavailable":
      return "serialId";
    case "supplier_claim.qty_invalid":
      return "qty";
    case "stock.unknown_product":
    case "stock.inventory_disabled":
      return "productId";
    default:
      return null;
  }
}

/** What a resolution of a supplier claim needs before it is sent: the field's error, or null. */
export function supplierResolveError(
  outcome: "repaired" | "replaced" | "credited" | "rejected",
  tracksSerials: boolean,
  replacementSerial: string,
  note: string,
  hasPurchase: boolean,
): string | null {
  if (outcome === "replaced" && tracksSerials && replacementSerial.trim() === "") return "Enter the replacement unit.";
  if (outcome === "credited" && !hasPurchase) return "Choose the purchase of the unit.";
  if (outcome === "rejected" && note.trim() === "") return "Enter a note.";
  return null;
}
