// Runs the actions of documentActions for one page: asks the confirmations, calls the
// document commands, shows their outcome, and holds the dialogs they open (cancel and its
// questions, receive, the line chooser). The page mounts `dialogs` once.
import { useNavigate } from "@tanstack/react-router";
import { useState, type ReactNode } from "react";
import { todayIso } from "../../data/dates";
import { useAccess } from "../../shell/StaffSession";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import type { RowMenuItem } from "../../shell/kit/DataTable";
import { Dialog } from "../../shell/kit/Dialog";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { documentActions, type ActionEntry, type DocSummary } from "./documentActions";
import { actionKindOf, type DetailKind } from "./documentKinds";
import { LineChooserDialog, type ChosenLine } from "./LineChooserDialog";
import {
  useCreditAllocationReverse,
  useDocCancel,
  useDocMakeDeliveryNote,
  useDocMakeDraftFrom,
  useDocSetManualStatus,
  useDocumentReads,
  useMarkDocumentsStale,
  type LineLeft,
} from "./queries";
import { ReceiveDialog } from "./ReceiveDialog";
import { useBillActions } from "./useBillActions";

const DELETED: Record<string, string> = {
  "/invoices": "Invoice deleted successfully",
  "/estimates": "Estimate Deleted Successfully",
  "/sale-orders": "Sale Order Deleted Successfully",
  "/purchases": "Purchase Record deleted successfully",
  "/purchase-orders": "Purchase Order Deleted Successfully",
  "/sales-returns": "Sales return deleted successfully",
  "/purchase-returns": "Purchase return deleted successfully",
  "/delivery-notes": "Delivery Note Deleted Successfully",
};

const MANUAL: Partial<Record<ActionEntry["id"], { status: string | null; word: string }>> = {
  markExpired: { status: "expired", word: "Expired" },
  markInvoiced: { status: "invoiced", word: "Invoiced" },
  markFulfilled: { status: "fulfilled", word: "Completed" },
  markPending: { status: null, word: "Pending" },
};

type Asked =
  | { kind: "delete" | "cancel" | "fulfil"; doc: DocSummary; dk: DetailKind }
  | { kind: "payments"; doc: DocSummary; dk: DetailKind; purpose: "cancel" | "delete" }
  | { kind: "blocked"; labels: string[]; dependents: { kind: string; id: string; label: string }[] }
  | { kind: "receive"; doc: DocSummary; dk: DetailKind }
  | {
      kind: "chooser";
      title: string;
      doneText: string;
      doc: DocSummary;
      lines: LineLeft[];
      next: (lines: ChosenLine[]) => Promise<void>;
    }
  | null;

export function useDocumentActions(options: { afterDelete?: () => void } = {}) {
  const navigate = useNavigate();
  const access = useAccess();
  const stale = useMarkDocumentsStale();
  const cancel = useDocCancel();
  const reverse = useCreditAllocationReverse();
  const manual = useDocSetManualStatus();
  const makeDraft = useDocMakeDraftFrom();
  const makeDelivery = useDocMakeDeliveryNote();
  const reads = useDocumentReads();
  const [asked, setAsked] = useState<Asked>(null);
  const bill = useBillActions();

  const fail = (e: unknown) => {
    toasts.error(errorText(e));
    stale();
  };
  const go = (to: string) => void navigate({ to });

  const runCancel = async (doc: DocSummary, dk: DetailKind, purpose: "cancel" | "delete", mode: null | "delete" | "advance") => {
    try {
      const answer = await cancel.mutateAsync({ id: doc.id, purpose, mode });
      setAsked(null);
      if (answer.outcome === "done") {
        toasts.success(purpose === "cancel" ? "Invoice cancelled" : (DELETED[dk.basePath] ?? "Draft deleted"));
        if (purpose === "delete") options.afterDelete?.();
      } else if (answer.outcome === "hasReturn") {
        toasts.error(
          purpose === "delete"
            ? `Unable to delete ${doc.number ?? ""}. You are deleting the ${dk.noun} which already returned!`
            : dk.basePath === "/purchases"
              ? "Cannot cancel a purchase record which has a purchase return"
              : "Cannot cancel a invoice which has a sale return",
        );
      } else if (answer.outcome === "askPayments") {
        setAsked({ kind: "payments", doc, dk, purpose });
      } else {
        setAsked({ kind: "blocked", labels: answer.labels, dependents: answer.dependents ?? [] });
      }
    } catch (e) {
      setAsked(null);
      fail(e);
    }
  };

  const convert = async (doc: DocSummary, dk: DetailKind) => {
    if ((doc.type === "sale_order" || doc.type === "purchase_order") && (doc.progress === "fulfilled" || doc.progress === "completed")) {
      toasts.error(
        doc.type === "sale_order"
          ? "The sale Order has already been completed. You cannot make changes after the sale order has been completed."
          : "The purchase order has already been completed. You cannot make changes after the purchase order has been completed.",
      );
      return;
    }
    try {
      const lines = await reads.convertible(doc.id);
      if (!lines.some((l) => l.remainingQty > 0)) {
        toasts.error(
          doc.type === "purchase_order"
            ? "Every item of this purchase order is already on a purchase record."
            : `Every item of this ${dk.noun.toLowerCase()} is already on an invoice.`,
        );
        return;
      }
      const target = doc.type === "purchase_order" ? "/purchases" : "/invoices";
      if (doc.type === "estimate") {
        const id = await makeDraft.mutateAsync({ sourceId: doc.id, lines: null });
        go(`${target}/${id}/edit`);
        return;
      }
      setAsked({
        kind: "chooser",
        title: doc.type === "sale_order" ? "Invoice Items" : "Purchase Items",
        doneText: doc.type === "sale_order" ? "Invoiced in full" : "Purchased in full",
        doc,
        lines,
        next: async (chosen) => {
          try {
            const id = await makeDraft.mutateAsync({ sourceId: doc.id, lines: chosen });
            setAsked(null);
            go(`${target}/${id}/edit`);
          } catch (e) {
            stale();
            throw e;
          }
        },
      });
    } catch (e) {
      fail(e);
    }
  };

  const deliver = async (doc: DocSummary) => {
    try {
      const lines = await reads.deliverable(doc.id);
      if (!lines.some((l) => l.remainingQty > 0)) {
        toasts.error("Every item of this invoice is already on a delivery note.");
        return;
      }
      setAsked({
        kind: "chooser",
        title: "Delivery Items",
        doneText: "Delivered in full",
        doc,
        lines,
        next: async (chosen) => {
          try {
            const id = await makeDelivery.mutateAsync({ invoiceId: doc.id, lines: chosen });
            setAsked(null);
            go(`/delivery-notes/${id}/edit`);
          } catch (e) {
            stale();
            throw e;
          }
        },
      });
    } catch (e) {
      fail(e);
    }
  };

  const setManual = async (doc: DocSummary, dk: DetailKind, id: ActionEntry["id"]) => {
    const change = MANUAL[id]!;
    try {
      await manual.mutateAsync({ id: doc.id, status: change.status });
      toasts.success(`${dk.noun} Marked as ${change.word}`);
    } catch (e) {
      fail(e);
    }
  };

  const run = (entry: ActionEntry, doc: DocSummary, dk: DetailKind) => {
    switch (entry.id) {
      case "edit":
        return go(`${dk.basePath}/${doc.id}/edit`);
      case "view":
        return go(`${dk.basePath}/${doc.id}`);
      case "receive":
        return setAsked({ kind: "receive", doc, dk });
      case "convert":
        return void convert(doc, dk);
      case "deliver":
        return void deliver(doc);
      case "markFulfilled":
        return setAsked({ kind: "fulfil", doc, dk });
      case "markExpired":
      case "markInvoiced":
      case "markPending":
        return void setManual(doc, dk, entry.id);
      case "duplicate":
        return void navigate({ to: `${dk.basePath}/new`, search: { copy: doc.id } as never });
      case "return":
        return void navigate({
          to: dk.basePath === "/purchases" ? "/purchase-returns/new" : "/sales-returns/new",
          search: (dk.basePath === "/purchases" ? { purchase: doc.id } : { invoice: doc.id }) as never,
        });
      case "preview":
      case "send":
      case "share":
      case "print":
        return bill.open(entry.id, doc.id);
      case "whatsapp":
        return bill.whatsapp(doc.id);
      case "printLabels":
        return void navigate({ to: "/inventory/labels", search: { purchase: doc.id } as never });
      case "delete":
        return setAsked({ kind: "delete", doc, dk });
      case "cancel":
        return setAsked({ kind: "cancel", doc, dk });
    }
  };

  // The menu entries of a document, as the kit's row menu takes them.
  const items = (doc: DocSummary, placement: "row" | "detail", kind?: DetailKind): (RowMenuItem & { id: string })[] => {
    const dk = kind ?? actionKindOf(doc.type);
    return documentActions(doc, dk, placement, (p) => access.can(p), todayIso()).map((entry) => ({
      id: entry.id,
      label: entry.label,
      danger: entry.danger,
      disabled: entry.disabled,
      run: () => run(entry, doc, dk),
    }));
  };

  const busy = cancel.isPending || manual.isPending;
  let dialogs: ReactNode = null;
  if (asked?.kind === "delete" || asked?.kind === "cancel" || asked?.kind === "fulfil") {
    const { doc, dk } = asked;
    dialogs = (
      <ConfirmDialog
        open
        kind={asked.kind === "delete" ? "delete" : "confirm"}
        text={
          asked.kind === "delete"
            ? `Are you sure you want to delete ${dk.noun}`
            : asked.kind === "cancel"
              ? `Are you sure you want to cancel ${dk.noun}?`
              : `Do you want to mark ${dk.noun} No ${doc.number ?? ""} as completed ?`
        }
        busy={busy}
        onCancel={() => setAsked(null)}
        onConfirm={async () => {
          if (asked.kind === "fulfil") {
            setAsked(null);
            await setManual(doc, dk, "markFulfilled");
          } else {
            await runCancel(doc, dk, asked.kind, null);
          }
        }}
      />
    );
  } else if (asked?.kind === "payments") {
    const { doc, dk, purpose } = asked;
    dialogs = (
      <Dialog
        open
        role="alertdialog"
        title="Message"
        text="You are trying to cancel an invoice which has a payment linked to it. Do you want to Delete the linked payment also, or do you want to convert it as an Advance Payment?"
        busy={busy}
        onClose={() => setAsked(null)}
        footer={
          <>
            <button type="button" className="btn-danger" disabled={busy} onClick={() => void runCancel(doc, dk, purpose, "delete")}>
              Delete Payment
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => void runCancel(doc, dk, purpose, "advance")}>
              Convert To Advance
            </button>
            <button type="button" className="btn-primary" disabled={busy} onClick={() => setAsked(null)}>
              Do Not Cancel Invoice
            </button>
          </>
        }
      />
    );
  } else if (asked?.kind === "blocked") {
    dialogs = (
      <Dialog
        open
        role="alertdialog"
        title="Message"
        text="Other records depend on this invoice. Remove or reverse them first, then cancel the invoice:"
        onClose={() => setAsked(null)}
        footer={
          <button type="button" className="btn-primary" onClick={() => setAsked(null)}>
            Ok
          </button>
        }
      >
        <ul className="list-disc pl-5">
          {asked.labels.map((label, i) => {
            const dependent = asked.dependents[i];
            // An adjustment of a credit note can be reversed here by whoever records payments.
            const reversible = dependent?.kind === "credit_allocation" && access.can("payments.record");
            return (
              <li key={dependent?.id ?? label}>
                <span className="flex items-center justify-between gap-2">
                  {label}
                  {reversible && (
                    <button
                      type="button"
                      className="btn px-2 py-0.5 text-sm"
                      aria-label={`Reverse ${label}`}
                      disabled={reverse.isPending}
                      onClick={async () => {
                        try {
                          await reverse.mutateAsync({ id: dependent.id });
                          setAsked({
                            kind: "blocked",
                            labels: asked.labels.filter((_, k) => k !== i),
                            dependents: asked.dependents.filter((_, k) => k !== i),
                          });
                        } catch (e) {
                          fail(e);
                        }
                      }}
                    >
                      Reverse
                    </button>
                  )}
                </span>
              </li>
            );
          })}
        </ul>
      </Dialog>
    );
  } else if (asked?.kind === "receive") {
    dialogs = <ReceiveDialog doc={asked.doc} kind={asked.dk} onClose={() => setAsked(null)} />;
  } else if (asked?.kind === "chooser") {
    dialogs = (
      <LineChooserDialog
        title={asked.title}
        doneText={asked.doneText}
        source={asked.doc}
        lines={asked.lines}
        onNext={asked.next}
        onClose={() => setAsked(null)}
      />
    );
  }

  return {
    items,
    openReceive: (doc: DocSummary, dk: DetailKind) => setAsked({ kind: "receive", doc, dk }),
    bill,
    dialogs: (
      <>
        {dialogs}
        {bill.dialogs}
      </>
    ),
  };
}
