// Which actions a document offers, by its state and the base path it is shown under, in
// the list's row menu or on its page, and who may use each. Menus only hide: every
// command behind them checks its permission in the worker. Pure.
import type { DetailKind } from "./documentKinds";

export type ActionId =
  | "edit"
  | "view"
  | "receive"
  | "convert"
  | "deliver"
  | "markExpired"
  | "markInvoiced"
  | "markFulfilled"
  | "markPending"
  | "duplicate"
  | "return"
  | "printLabels"
  | "preview"
  | "send"
  | "share"
  | "whatsapp"
  | "print"
  | "delete"
  | "cancel";

export interface DocSummary {
  id: string;
  type: string;
  status: "draft" | "issued" | "void";
  number: string | null;
  partyId: string;
  partyName: string | null;
  issueDate: string;
  total: number;
  balance: number;
  dueDate: string | null;
  progress: string;
  manualStatus: string | null;
}

export interface ActionEntry {
  id: ActionId;
  label: string;
  danger?: boolean;
  disabled?: boolean;
}

const PURCHASE_SIDE = ["/purchases", "/purchase-orders", "/purchase-returns"];
const RETURNS = ["/sales-returns", "/purchase-returns"];
const ORDERS = ["/sale-orders", "/purchase-orders"];

function permissionOf(id: ActionId, doc: DocSummary, basePath: string): string | null {
  const purchase = PURCHASE_SIDE.includes(basePath);
  const marked = (p: string) => (purchase ? "purchases.manage" : p);
  switch (id) {
    case "edit":
      return marked(doc.status === "draft" ? "sales.create" : "sales.edit");
    case "view":
    case "preview":
    case "send":
    case "share":
    case "whatsapp":
    case "print":
      return null;
    case "receive":
      return "payments.record";
    case "convert":
    case "duplicate":
    case "return":
      return marked("sales.create");
    case "deliver":
      return "sales.create";
    case "markExpired":
    case "markInvoiced":
    case "markFulfilled":
    case "markPending":
      return marked("sales.edit");
    case "printLabels":
      return "products";
    case "delete":
    case "cancel":
      return marked("sales.void");
  }
}

function labelOf(id: ActionId, kind: DetailKind): string {
  const returns = RETURNS.includes(kind.basePath);
  switch (id) {
    case "edit":
      return "Edit";
    case "view":
      return "View";
    case "receive":
      return returns ? "Mark as Refund" : kind.direction === "out" ? "Mark as paid" : "Mark as Received";
    case "convert":
      return kind.basePath === "/purchase-orders" ? "Make Purchase Record" : "Make Invoice";
    case "deliver":
      return "Make Delivery Note";
    case "markExpired":
      return "Mark as Expired";
    case "markInvoiced":
      return "Mark as Invoiced";
    case "markFulfilled":
      return "Mark as Fulfilled";
    case "markPending":
      return "Mark as Pending";
    case "duplicate":
      return "Create Duplicate";
    case "return":
      return kind.basePath === "/purchases" ? "Make Purchase Return" : "Make Sales Return";
    case "printLabels":
      return "Print labels";
    case "preview":
      return "Preview";
    case "send":
      return "Send";
    case "share":
      return "Share";
    case "whatsapp":
      return "Send on WhatsApp";
    case "print":
      return "Print";
    case "delete":
      return "Delete";
    case "cancel":
      if (kind.basePath === "/invoices") return "Cancel Invoice";
      if (ORDERS.includes(kind.basePath)) return "Cancel Order";
      return `Cancel ${kind.noun}`;
  }
}

const PRINT_GROUP: ActionId[] = ["preview", "send", "share", "whatsapp", "print"];

// The actions of a document, in order. On its own page the bill actions and "View" are left
// out: the page has buttons for the bill, and the document is already in view.
export function documentActions(
  doc: DocSummary,
  kind: DetailKind,
  placement: "row" | "detail",
  can: (permission: string) => boolean,
  today: string,
): ActionEntry[] {
  const base = kind.basePath;
  const ids: ActionId[] = [];
  const received = doc.total - doc.balance > 0;
  const bill = PRINT_GROUP;
  if (doc.status === "void") {
    ids.push("view", ...bill, "delete");
  } else if (doc.status === "draft") {
    ids.push("edit", "view");
    if (base !== "/delivery-notes") ids.push("preview");
    if (!RETURNS.includes(base) && base !== "/delivery-notes") ids.push("duplicate");
    ids.push("delete");
  } else if (base === "/invoices") {
    ids.push("edit", "view", ...bill, "receive", "deliver", "duplicate", "return", "delete");
    if (received) ids.push("cancel");
  } else if (base === "/estimates") {
    ids.push("edit", "view", ...bill, "convert", "markExpired", "markInvoiced", "duplicate", "delete");
  } else if (ORDERS.includes(base)) {
    const done = doc.progress === "completed" || doc.progress === "fulfilled";
    ids.push("edit", "view", ...bill, "convert", done ? "markPending" : "markFulfilled", "duplicate", "cancel", "delete");
  } else if (base === "/purchases") {
    ids.push("edit", "view", ...bill, "receive", "duplicate", "return", "printLabels", "delete");
  } else if (RETURNS.includes(base)) {
    ids.push("edit", "view", ...bill, "receive", "delete");
  } else {
    ids.push("view", ...bill, "delete");
  }
  const onPage = (id: ActionId) =>
    placement === "detail" && (id === "view" || (doc.status !== "draft" && PRINT_GROUP.includes(id)));
  const lapsed = doc.dueDate !== null && doc.dueDate !== "" && doc.dueDate < today;
  return ids
    .filter((id) => !onPage(id))
    .filter((id) => id !== "receive" || kind.payable)
    .filter((id) => !(placement === "detail" && id === "receive" && doc.balance <= 0))
    .filter((id) => {
      const permission = permissionOf(id, doc, base);
      return permission === null || can(permission);
    })
    .map((id) => {
      const entry: ActionEntry = { id, label: labelOf(id, kind) };
      if (id === "delete") entry.danger = true;
      if (doc.status === "issued") {
        if (base === "/estimates" && doc.progress === "invoiced" && (id === "markExpired" || id === "markInvoiced"))
          entry.disabled = true;
        if (base === "/estimates" && id === "markExpired" && (doc.progress === "expired" || (doc.progress === "open" && lapsed)))
          entry.disabled = true;
        if (id === "markPending" && doc.manualStatus !== "fulfilled") entry.disabled = true;
        if (id === "receive" && doc.balance <= 0 && !RETURNS.includes(base)) entry.disabled = true;
      }
      return entry;
    });
}
