// What the partner pages say about a partner and its account: the rule in words, the
// balance as a sentence, the figures, the lines of each tab, where a line leads, and what a
// settlement would leave. Money is in minor units; a positive balance is what the shop owes.
import { formatScreenMoney } from "../../data/displayFormat";
import { formatPercentShort } from "../../data/displayFormat";
import type { Account, AccountLine, LineKind, SettleWay, ShareRule } from "./queries";

const LINE_KIND_TEXT: Record<LineKind, string> = {
  sale: "Sale",
  sale_return: "Sales Return",
  stock_cost: "Stock Cost",
  stock_back: "Stock Returned",
  expense_paid_by: "Expense Paid by Partner",
  expense_charged: "Expense Charged to Partner",
  paid_to_partner: "Paid to Partner",
  received_from_partner: "Received from Partner",
  opening: "Opening Balance",
};

export const lineKindText = (kind: LineKind) => LINE_KIND_TEXT[kind];

const money = (minor: number) => formatScreenMoney(minor, true);

export function ruleText(rule: ShareRule): string {
  if (rule.kind === "commission") return `Shop commission ${formatPercentShort(rule.bp)}`;
  if (rule.kind === "profit_share") return `Shop profit share ${formatPercentShort(rule.bp)}`;
  return "Whole sale amount is theirs";
}

export function balanceSentence(name: string, balance: number): string {
  if (balance > 0) return `To pay ${name} ${money(balance)}`;
  if (balance < 0) return `To receive from ${name} ${money(-balance)}`;
  return "Settled";
}

// The list's balance cell: the side and the amount without the name.
export function balanceCell(balance: number): string {
  if (balance > 0) return `To pay ${money(balance)}`;
  if (balance < 0) return `To receive ${money(-balance)}`;
  return "Settled";
}

// The statement's particular: the kind, the reference and the text in parentheses.
export function particular(line: AccountLine): string {
  return [lineKindText(line.kind), line.ref ?? "", line.text ? `(${line.text})` : ""].filter((s) => s !== "").join(" ");
}

export interface Figures {
  sales: number;
  due: number;
  owed: number;
  balance: number;
}

export function figuresOf(account: Account): Figures {
  let due = 0;
  let owed = 0;
  for (const line of account.lines) {
    due += line.dueToPartner;
    owed += line.owedByPartner;
  }
  return { sales: account.sales, due, owed, balance: account.balance };
}

// The Sales tab: sales and their returns, newest first.
export function saleLines(lines: AccountLine[]): AccountLine[] {
  return lines.filter((l) => l.kind === "sale" || l.kind === "sale_return").reverse();
}

// The Account tab: every line, oldest first, with the balance after it.
export function runningLines(lines: AccountLine[], opening = 0): (AccountLine & { running: number })[] {
  let running = opening;
  return lines.map((line) => {
    running += line.dueToPartner - line.owedByPartner;
    return { ...line, running };
  });
}

export const isSettlement = (line: AccountLine) => line.kind === "paid_to_partner" || line.kind === "received_from_partner";

// The page a line opens: its document or expense; none for entries and for stock given or
// taken back without a document.
export function sourcePath(line: AccountLine): string | null {
  const id = encodeURIComponent(line.sourceId);
  switch (line.kind) {
    case "sale":
      return `/invoices/${id}`;
    case "sale_return":
      return `/sales-returns/${id}`;
    case "stock_cost":
      return line.ref ? `/purchases/${id}` : null;
    case "stock_back":
      return line.ref ? `/purchase-returns/${id}` : null;
    case "expense_paid_by":
    case "expense_charged":
      return `/expenses/${id}`;
    default:
      return null;
  }
}

// The settle dialog opens on paying when the shop owes or is settled, on receiving when the
// partner owes, with the balance without sign as the amount.
export function settleDefaults(balance: number): { way: SettleWay; amount: number } {
  return { way: balance < 0 ? "received_from_partner" : "paid_to_partner", amount: Math.abs(balance) };
}

// Paying the partner lowers what the shop owes; receiving from them raises it.
export function balanceAfter(balance: number, way: SettleWay, amount: number): number {
  return way === "paid_to_partner" ? balance - amount : balance + amount;
}

export function voidQuestion(line: AccountLine, name: string, dateText: string): string {
  const what = line.kind === "paid_to_partner" ? `the payment to ${name}` : `the money received from ${name}`;
  const amount = line.dueToPartner + line.owedByPartner;
  return `Void ${what} of ${money(amount)} on ${dateText}? The balance changes back.`;
}
