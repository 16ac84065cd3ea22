// The adjust page's rules as pure functions: spreading a credit over a client's unpaid
// invoices oldest first, and what refuses a save.
import { formatScreenMoney } from "../../data/displayFormat";
import { fillText } from "../../strings/messages";

export const ABOVE_CREDIT = "The amounts are more than the credit note balance.";
export const NOTHING_CHOSEN = "Please Select invoice for payment";
const ROW_ABOVE = "{number} has only {amount} left to pay.";

// Each invoice, in order, takes the smaller of what is left and its balance.
export function spreadCredit(amount: number, opens: number[]): number[] {
  let left = Math.max(0, amount);
  return opens.map((open) => {
    const take = Math.min(left, Math.max(0, open));
    left -= take;
    return take;
  });
}

export interface AdjustRow {
  number: string;
  open: number;
}

// Why the amounts cannot be saved: `row` names the invoice it concerns (its index), else the
// whole form; null when they can.
export function adjustRefusal(rows: AdjustRow[], amounts: number[], balance: number): { row: number | null; text: string } | null {
  for (let i = 0; i < rows.length; i++) {
    if (amounts[i] > rows[i].open) {
      return { row: i, text: fillText(ROW_ABOVE, { number: rows[i].number, amount: formatScreenMoney(rows[i].open) }) };
    }
  }
  const sum = amounts.reduce((a, b) => a + b, 0);
  if (sum <= 0) return { row: null, text: NOTHING_CHOSEN };
  if (sum > balance) return { row: null, text: ABOVE_CREDIT };
  return null;
}
