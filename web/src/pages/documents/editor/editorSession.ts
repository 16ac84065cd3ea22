// What every piece of the document editor shares: the view the editor loads from the
// worker, the type's configuration, the page state held beside the draft, the figures
// derived from both, and the session the editor page hands its panes through one context.
// The page (DocumentEditor) owns the session; the lines pane, the bill pane and the extras
// read it with `useEditor()` and change the draft only through `change`.
import { createContext, useContext, type ReactNode } from "react";
import type { Money } from "../../../data/money";
import type { DocumentType, DraftLine, DraftModel, DraftState, OfferedTax } from "../model/draftModel";

// The six kinds the editor creates and changes.
export type EditorType = Extract<
  DocumentType,
  "invoice" | "estimate" | "sale_order" | "delivery_note" | "purchase" | "purchase_order"
>;

// The commission being given on the bill: the agent, percent or amount, the value as
// typed (hundredths text) and whether it is paid now.
export type CommissionDraft = CommissionStart;

export interface CustomFieldDef {
  id: string;
  label: string;
}

// The answer of `editorLoad`, handed to the editor unchanged.
import type { CommissionStart, EditorLoad } from "../../../data/operations.generated";
export type { EditorLoad, PaymentMethodChoice } from "../../../data/operations.generated";

// Each type's fixed configuration.
export interface EditorConfig {
  type: EditorType;
  basePath: string;
  title: string;
  partyKind: "client" | "supplier";
  direction: "in" | "out";
  payments: boolean;
  stockColumn: boolean;
  goodsOnly: boolean;
  noteLabel: string;
  issuedToast: string;
  pictureTab: boolean;
  termsTab: boolean;
  serialMode: "type" | "pick" | null;
  batchMode: "entry" | "pick" | null;
  technicians: boolean;
  owners: boolean;
  priceKey: "buyRate" | "saleRate";
  stockEffect: "in" | "out";
  pick: "purchasable" | null;
}

const DEFAULT_NOTE = "Note for Invoices (Not Shown On PDF)";

function config(
  type: EditorType,
  basePath: string,
  title: string,
  partyKind: "client" | "supplier",
  direction: "in" | "out",
  payments: boolean,
  noteLabel: string,
  issuedToast: string,
  extra: { goodsOnly?: boolean; pictureTab?: boolean; termsTab?: boolean } = {},
): EditorConfig {
  const sale = type === "invoice" || type === "estimate" || type === "sale_order";
  const buying = type === "purchase" || type === "purchase_order";
  return {
    type,
    basePath,
    title,
    partyKind,
    direction,
    payments,
    stockColumn: type === "invoice" || type === "purchase",
    goodsOnly: extra.goodsOnly ?? false,
    noteLabel,
    issuedToast,
    pictureTab: extra.pictureTab ?? true,
    termsTab: extra.termsTab ?? true,
    serialMode: type === "purchase" ? "type" : sale ? "pick" : null,
    batchMode: buying ? "entry" : sale ? "pick" : null,
    technicians: sale,
    owners: buying,
    priceKey: partyKind === "supplier" ? "buyRate" : "saleRate",
    stockEffect: type === "purchase" ? "in" : "out",
    pick: partyKind === "supplier" ? "purchasable" : null,
  };
}

export const EDITOR_CONFIGS: Record<EditorType, EditorConfig> = {
  invoice: config("invoice", "/invoices", "Invoice Form", "client", "in", true, DEFAULT_NOTE, "Invoice issued"),
  estimate: config("estimate", "/estimates", "Estimate Form", "client", "in", false,
    "Note for Estimate (Not Shown On PDF)", "Estimate saved"),
  sale_order: config("sale_order", "/sale-orders", "Sale Order Form", "client", "in", false,
    "Note for Sale Order (Not Shown On PDF)", "Sale order saved", { pictureTab: false }),
  delivery_note: config("delivery_note", "/delivery-notes", "Delivery Note Form", "client", "in", false,
    "Notes (Not Shown On PDF)", "Delivery note saved", { goodsOnly: true, pictureTab: false, termsTab: false }),
  purchase: config("purchase", "/purchases", "Purchase Record Form", "supplier", "out", true,
    "Note for Purchase Record (Not Shown On PDF)", "Purchase record saved", { pictureTab: false }),
  purchase_order: config("purchase_order", "/purchase-orders", "Purchase Order Form", "supplier", "in", false,
    "Note for Purchase Order (Not Shown On PDF)", "Purchase order saved", { pictureTab: false }),
};

// A payment listed on the form: the recorded ones keep their saved id, new ones are keyed
// "pay-" and a running count.
export interface PendingPayment {
  key: string;
  savedId?: string;
  amount: Money;
  paidOn: string;
  note: string | null;
  methodId: string | null;
  methodName: string | null;
  slipUri: string | null;
  voucherNo: string | null;
  tendered: Money | null;
}

// The page state held beside the draft for the life of the page.
export interface EditorPageState {
  pending: PendingPayment[];
  payDraft: string;
  payBad: boolean;
  payMode: string | null;
  commission: CommissionDraft | null;
  numberOverride: string;
  entryPending: boolean;
  customer: boolean;
}

// The figures derived from the draft and the page state on every change.
export interface EditorFigures {
  total: Money;
  received: Money;
  paid: Money;
  carried: Money;
  balance: Money;
  number: string;
  dirty: boolean;
  fresh: boolean;
  itemTaxes: OfferedTax[];
  overallTaxes: OfferedTax[];
}

// The ids of the fields the page focuses (keys, refused saves); each pane gives its field
// the id named here.
export const EDITOR_FIELDS = {
  item: "editor-item",
  party: "editor-party",
  discount: "editor-discount",
  payments: "editor-payment",
  adjustment: "editor-adjustment",
  commission: "editor-commission",
  date: "editor-issue-date",
} as const;

export type EditorField = keyof typeof EDITOR_FIELDS;

// Brings a field of the page into view and into focus (keys, refused saves).
export function focusField(id: string) {
  const el = document.getElementById(id);
  if (!el) return;
  el.scrollIntoView?.({ block: "center" });
  el.focus();
}

// A refused save's mark: the field it points at and the text shown under it, if any.
export interface EditorMark {
  field: EditorField | "invalid";
  text: string | null;
}

export interface EditorSession {
  config: EditorConfig;
  view: EditorLoad;
  // The draft; read `model.state`, `model.totals`; change it only through `change`.
  model: DraftModel;
  // Bumps on every change of the draft or the page state, so memoised pieces can key on it.
  rev: number;
  change(edit: (model: DraftModel) => void): void;
  page: EditorPageState;
  setPage(changes: Partial<EditorPageState>): void;
  figures: EditorFigures;
  // Hosted mode (the recurring template form): no number, commission, payments or printing.
  hosted: boolean;
  // Issued documents show the update actions; void ones are read only.
  issued: boolean;
  readOnly: boolean;
  // The one path that writes: save a draft, issue, or update an issued document, then go to
  // the document (`after` opens its print or send dialog there).
  save(issue: boolean, after: "print" | "send" | null): void;
  saving: boolean;
  // The field a refused save marked; panes show `text` under their field.
  mark: EditorMark | null;
  // Enter in the payment box: arms printing, or says why the print button is locked.
  armPrint(): void;
  // Lines that follow their source (the return form), or null.
  followed: FollowedLines | null;
  // The text under the totals, if the host gives one.
  totalsHint: string | null;
}

// The lines of a document that follow their source line by line (the return form): none is
// added, and the host says what each line may take and draws what it picks under it.
export interface FollowedLines {
  // Under a line's quantity: what it may take at most.
  qtyHint(line: DraftLine): string | null;
  // Under a line's quantity: why the last save stopped at it.
  qtyError(line: DraftLine): string | null;
  // Drawn under a line (serial numbers, batches); changes go through `change`.
  below(line: DraftLine, change: EditorSession["change"]): ReactNode;
}

export const EditorContext = createContext<EditorSession | null>(null);

// The session as the lines pane reads it. The page hands it through a context of its own
// and makes it again only when something the lines show changes (the lines, their figures,
// the item taxes, the item box's state, the document), so a keystroke in the bill's totals
// or payments does not draw a long bill's lines pane again. `model` is the live draft.
export const EditorLinesContext = createContext<EditorSession | null>(null);

export function useEditorLines(): EditorSession {
  const session = useContext(EditorLinesContext);
  if (!session) throw new Error("useEditorLines outside the document editor");
  return session;
}

export function useEditor(): EditorSession {
  const session = useContext(EditorContext);
  if (!session) throw new Error("useEditor outside the document editor");
  return session;
}
