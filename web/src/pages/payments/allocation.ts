// How a voucher's amount spreads over the documents it may pay, as the payment form shows
// it while the amount is typed. Purchase returns (offsets) reduce what an outgoing voucher
// pays, so they are taken first, up to what the purchases still leave uncovered; the rest
// of the amount then pays the other documents oldest first, and what is left over is kept
// as the party's advance.
export interface AllocatedDocument {
  balance: number;
  offset: boolean;
}

export interface Spread {
  amounts: number[];
  advance: number;
}

export function spreadAmount(amount: number, documents: AllocatedDocument[]): Spread {
  const amounts = documents.map(() => 0);
  let uncovered = documents.filter((d) => !d.offset).reduce((sum, d) => sum + Math.max(0, d.balance), 0);
  let left = amount;
  documents.forEach((d, i) => {
    if (!d.offset) return;
    const take = Math.max(0, Math.min(d.balance, uncovered));
    amounts[i] = take;
    uncovered -= take;
    left += take;
  });
  documents.forEach((d, i) => {
    if (d.offset) return;
    const take = Math.max(0, Math.min(left, d.balance));
    amounts[i] = take;
    left -= take;
  });
  return { amounts, advance: left };
}

// What the voucher pays now: the documents paid, less the offsets, plus the advance.
export function totalPaidNow(amounts: number[], documents: AllocatedDocument[], advance: number): number {
  return amounts.reduce((sum, a, i) => sum + (documents[i].offset ? -a : a), 0) + advance;
}

// The sums the save checks: what the ordinary documents take and what the offsets take.
export function allocationSums(amounts: number[], documents: AllocatedDocument[]) {
  let ordinary = 0;
  let offsets = 0;
  amounts.forEach((a, i) => {
    if (documents[i].offset) offsets += a;
    else ordinary += a;
  });
  return { ordinary, offsets };
}
