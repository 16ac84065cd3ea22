// The build pages' rules as pure functions: what a typed final price means against the parts,
// how long a cover has left, the words for a build's sale state, and which actions a build
// offers in the state it is in.

export type BuildStatus = "draft" | "estimated" | "sold" | "void";

/** The live line under the agreed price of the final price dialog. */
export function finalPriceNote(agreed: number, partsSum: number, money: (minor: number) => string): string {
  if (agreed < partsSum) return `A discount of ${money(partsSum - agreed)} on the parts.`;
  if (agreed > partsSum) return `A markup of ${money(agreed - partsSum)} over the parts.`;
  return "The same as the parts.";
}

export const FINAL_PRICE_CLEARED =
  "The typed final price was cleared because a part changed. The total follows the parts again.";

const dayNumber = (iso: string) => Math.round(Date.UTC(+iso.slice(0, 4), +iso.slice(5, 7) - 1, +iso.slice(8, 10)) / 86_400_000);

/** What a cover ending on `endOn` (its last covered day) has left on `today`. */
export function coverLeft(endOn: string, today: string): string {
  const days = dayNumber(endOn) - dayNumber(today);
  if (days < 0) return "Expired";
  if (days === 0) return "Ends today";
  if (days === 1) return "1 day left";
  return `${days} days left`;
}

export function saleStateLabel(status: BuildStatus): string {
  switch (status) {
    case "sold":
      return "Sold";
    case "estimated":
      return "Estimate made";
    case "void":
      return "Cancelled";
    default:
      return "Not sold yet";
  }
}

/** A margin in basis points as a percent with two decimals; none when there is no price. */
export function marginText(bp: number | null | undefined): string {
  if (bp === null || bp === undefined) return "—";
  const sign = bp < 0 ? "-" : "";
  const abs = Math.abs(bp);
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, "0")}%`;
}

export interface ActionState {
  status: BuildStatus;
  partCount: number;
  documentCount: number;
  hasSale: boolean;
}

export interface ActionRights {
  create: boolean; // sales.create
  void: boolean; // sales.void
}

export type BuildAction =
  | "edit"
  | "delete"
  | "estimate"
  | "sell"
  | "voidSale"
  | "returnWhole"
  | "cancel"
  | "restore"
  | "preview";

/** The actions the build page offers, in the order it shows them. */
export function buildActions(state: ActionState, rights: ActionRights): BuildAction[] {
  const out: BuildAction[] = [];
  const open = state.status !== "void" && state.status !== "sold";
  if (rights.create && state.status === "draft") out.push("edit");
  if (rights.create && state.status === "draft" && state.documentCount === 0) out.push("delete");
  if (rights.create && open && state.partCount > 0) out.push("estimate", "sell");
  if (rights.void && state.status === "sold" && state.hasSale) out.push("voidSale");
  if (rights.create && state.status === "sold" && state.hasSale) out.push("returnWhole");
  if (rights.void && open) out.push("cancel");
  if (rights.void && state.status === "void") out.push("restore");
  if (open && state.partCount > 0) out.push("preview");
  return out;
}
