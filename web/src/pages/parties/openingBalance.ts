// The opening balance as the form shows it: a side ("To Receive" or "To Give") and an
// amount of 0 or more. Stored signed, positive when it adds to the party's normal balance:
// the client owes the shop, or the shop owes the supplier.
import type { PartyKind } from "./partyKinds";

export type OpeningSide = "receive" | "give";

export const OPENING_SIDES: { value: OpeningSide; label: string }[] = [
  { value: "receive", label: "To Receive" },
  { value: "give", label: "To Give" },
];

// The side whose amounts are stored positive for each kind.
const NORMAL_SIDE: Record<PartyKind, OpeningSide> = { client: "receive", supplier: "give" };

/** The stored opening balance of a side and a non-negative amount. */
export function signedOpening(kind: PartyKind, side: OpeningSide, amount: number): number {
  if (amount === 0) return 0;
  return side === NORMAL_SIDE[kind] ? amount : -amount;
}

/** The side and amount the form shows for a stored opening balance. */
export function openingOnForm(kind: PartyKind, stored: number): { side: OpeningSide; amount: number } {
  if (stored === 0) return { side: NORMAL_SIDE[kind], amount: 0 };
  const normal = NORMAL_SIDE[kind];
  return { side: stored > 0 ? normal : normal === "receive" ? "give" : "receive", amount: Math.abs(stored) };
}

/** The sentence under the choice. */
export function openingSentence(kind: PartyKind, side: OpeningSide): string {
  return `You have ${side === "receive" ? "TO RECEIVE" : "TO GIVE"} Money from this ${kind === "client" ? "Client" : "Supplier"}.`;
}
