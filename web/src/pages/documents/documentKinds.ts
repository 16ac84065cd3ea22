// What each list tab and each document page is: titles, nouns, words, statuses, sorts and
// filters, and the status chip a document shows. Plain data and pure functions.
import { formatDateText } from "../../data/displayFormat";
import type { Tone } from "../../shell/kit/listPieces";
import type { ListSort, TabId } from "./queries";

export type Direction = "in" | "out";

export interface ListTab {
  id: TabId;
  type: string;
  title: string;
  partyKind: "client" | "supplier";
  statuses: { id: string; label: string }[];
  sorts: ListSort[];
  filters: ("clients" | "overdue" | "due")[];
  balanceColumn: boolean;
  newLabel: string;
  basePath: string;
  searchPlaceholder: string;
  empty: string[];
  expandable: boolean;
}

const ALL = { id: "all", label: "All" };

export const LIST_TABS: ListTab[] = [
  {
    id: "invoices", type: "invoice", title: "Invoices", partyKind: "client",
    statuses: [ALL, { id: "paid", label: "Paid" }, { id: "unpaid", label: "Unpaid" }],
    sorts: ["balance", "client", "date", "amount"], filters: ["clients", "overdue", "due"], balanceColumn: true,
    newLabel: "Create Invoice", basePath: "/invoices", searchPlaceholder: "Search invoices",
    empty: ["You haven't added any invoices till now.", "Click on Create New Invoice to add new Invoice."], expandable: false,
  },
  {
    id: "estimates", type: "estimate", title: "Estimate", partyKind: "client",
    statuses: [ALL, { id: "valid", label: "Valid" }, { id: "invoiced", label: "Invoiced" }, { id: "expired", label: "Expired" }],
    sorts: ["client", "date", "amount", "validUpto"], filters: ["clients"], balanceColumn: false,
    newLabel: "Create Estimate", basePath: "/estimates", searchPlaceholder: "Search estimates",
    empty: ["You haven't added any estimates till now.", "Click on Create New Estimate to add new Estimate."], expandable: false,
  },
  {
    id: "purchases", type: "purchase", title: "Purchase Record", partyKind: "supplier",
    statuses: [ALL, { id: "paid", label: "Paid" }, { id: "unpaid", label: "Unpaid" }],
    sorts: ["balance", "client", "date", "amount"], filters: ["clients", "overdue", "due"], balanceColumn: true,
    newLabel: "Create Purchase Record", basePath: "/purchases", searchPlaceholder: "Search purchase records",
    empty: ["OOPS! No Purchase Records", "You haven't added any purchase records till now.", "Click on Create New Purchase Record to add new Purchase Record."],
    expandable: false,
  },
  {
    id: "sale-orders", type: "sale_order", title: "Sale Order", partyKind: "client",
    statuses: [ALL, { id: "completed", label: "Completed" }, { id: "pending", label: "Pending" }],
    sorts: ["client", "date", "amount"], filters: ["clients"], balanceColumn: false,
    newLabel: "Create Sale Order", basePath: "/sale-orders", searchPlaceholder: "Search sale orders",
    empty: ["OOPS! No Sale Order", "You haven't added any Sale Order till now.", "Click on Create New Sale Order to add new Sale Order."],
    expandable: true,
  },
  {
    id: "purchase-orders", type: "purchase_order", title: "Purchase Order", partyKind: "supplier",
    statuses: [ALL, { id: "completed", label: "Completed" }, { id: "pending", label: "Pending" }],
    sorts: ["client", "date", "amount"], filters: ["clients"], balanceColumn: false,
    newLabel: "Create Purchase Order", basePath: "/purchase-orders", searchPlaceholder: "Search purchase orders",
    empty: ["OOPS! No Purchase Order", "You haven't added any purchase order till now.", "Click on Create New Purchase Order to add new Purchase Order."],
    expandable: true,
  },
  {
    id: "delivery-notes", type: "delivery_note", title: "Delivery Note", partyKind: "client",
    statuses: [ALL, { id: "pending", label: "Invoice Pending" }, { id: "invoiced", label: "Invoiced" }],
    sorts: ["client", "date"], filters: ["clients"], balanceColumn: false,
    newLabel: "Create Delivery Note", basePath: "/delivery-notes", searchPlaceholder: "Search delivery notes",
    empty: ["OOPS! No Delivery Note", "You haven't added any delivery note till now.", "Click on Create New Delivery Note to add new Delivery Note."],
    expandable: false,
  },
  {
    id: "sales-returns", type: "sales_return", title: "Sales Return", partyKind: "client",
    statuses: [ALL, { id: "paid", label: "Refunded" }, { id: "unpaid", label: "Not Refunded" }],
    sorts: ["client", "date", "amount"], filters: ["clients"], balanceColumn: false,
    newLabel: "Create Sales Return", basePath: "/sales-returns", searchPlaceholder: "Search sales returns",
    empty: ["OOPS! No Sales Return", "You haven't added any sales return till now."],
    expandable: false,
  },
  {
    id: "purchase-returns", type: "purchase_return", title: "Purchase Return", partyKind: "supplier",
    statuses: [ALL, { id: "paid", label: "Received" }, { id: "unpaid", label: "Not Received" }],
    sorts: ["client", "date", "amount"], filters: ["clients"], balanceColumn: false,
    newLabel: "Create Purchase Return", basePath: "/purchase-returns", searchPlaceholder: "Search purchase returns",
    empty: ["OOPS! No Purchase Return", "You haven't added any purchase return till now."],
    expandable: false,
  },
];

export interface DetailKind {
  basePath: string;
  type: string;
  noun: string;
  title: string;
  payable: boolean;
  direction: Direction;
}

export const DETAIL_KINDS: DetailKind[] = [
  { basePath: "/invoices", type: "invoice", noun: "Invoice", title: "Invoices", payable: true, direction: "in" },
  { basePath: "/estimates", type: "estimate", noun: "Estimate", title: "Estimate", payable: false, direction: "in" },
  { basePath: "/sale-orders", type: "sale_order", noun: "Sale Order", title: "Sale Order", payable: false, direction: "in" },
  { basePath: "/delivery-notes", type: "delivery_note", noun: "Delivery Note", title: "Delivery Note", payable: false, direction: "in" },
  { basePath: "/purchases", type: "purchase", noun: "Purchase Record", title: "Purchase Record", payable: true, direction: "out" },
  { basePath: "/purchase-orders", type: "purchase_order", noun: "Purchase Order", title: "Purchase Order", payable: false, direction: "in" },
  { basePath: "/sales-returns", type: "sales_return", noun: "Sales Return", title: "Sales Return", payable: false, direction: "out" },
  { basePath: "/purchase-returns", type: "purchase_return", noun: "Purchase Return", title: "Purchase Return", payable: true, direction: "in" },
];

export const detailKindOfType = (type: string): DetailKind => DETAIL_KINDS.find((k) => k.type === type) ?? DETAIL_KINDS[0];
export const detailKindOfPath = (basePath: string): DetailKind | undefined => DETAIL_KINDS.find((k) => k.basePath === basePath);

// A list row's return rows are payable in their own direction.
export function actionKindOf(type: string): DetailKind {
  const kind = detailKindOfType(type);
  return type === "sales_return" ? { ...kind, payable: true } : kind;
}

export interface ChipFacts {
  type: string;
  status: "draft" | "issued" | "void";
  paymentStatus: "paid" | "partial" | "unpaid";
  overdue: boolean;
  dueDate: string | null;
  progress: string;
  today: string;
}

const PAY_WORDS: Record<string, [string, string, string]> = {
  received: ["Received", "Partially Received", "Not Received"],
  paid: ["Paid", "Partially Paid", "Not Paid"],
};

// The chip of a document; `inList` shows a void document as "Cancelled".
export function statusChip(f: ChipFacts, inList: boolean): { tone: Tone; label: string } {
  if (f.status === "void") return { tone: "neutral", label: inList ? "Cancelled" : "Void" };
  if (f.status === "draft") return { tone: "neutral", label: "Draft" };
  switch (f.type) {
    case "estimate":
      if (f.progress === "invoiced") return { tone: "success", label: "Invoiced" };
      if (f.progress === "expired" || (f.progress === "open" && f.dueDate !== null && f.dueDate !== "" && f.dueDate < f.today))
        return { tone: "danger", label: "Expired" };
      return { tone: "neutral", label: "Valid" };
    case "sale_order":
    case "purchase_order":
      if (f.progress === "fulfilled") return { tone: "success", label: "Manually Completed" };
      if (f.progress === "completed") return { tone: "success", label: "Completed" };
      if (f.progress === "partial") return { tone: "warning", label: "Partial" };
      return { tone: "pending", label: "Pending" };
    case "delivery_note":
      return { tone: "success", label: "Invoiced" };
  }
  if (f.overdue && f.dueDate) return { tone: "danger", label: `Overdue ${formatDateText(f.dueDate)}` };
  if (f.type === "sales_return") {
    if (f.paymentStatus === "paid") return { tone: "danger", label: "Refunded" };
    if (f.paymentStatus === "partial") return { tone: "warning", label: "Partially Refunded" };
    return { tone: "unpaid", label: "Not Refunded" };
  }
  const [full, part, none] = f.type === "purchase" ? PAY_WORDS.paid : PAY_WORDS.received;
  if (f.paymentStatus === "paid") return { tone: "success", label: full };
  if (f.paymentStatus === "partial") return { tone: "warning", label: part };
  return { tone: "unpaid", label: none };
}
