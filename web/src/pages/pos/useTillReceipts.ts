// The till's receipts: the PC's printer settings (the "Print receipt" switch sets
// printAfterSave), and the receipts of saved sales printed one after another in the order
// they were saved, so a lost printer never holds up or loses a sale. A receipt that did not
// print leaves a notice that prints it again.
import { useEffect, useRef, useState } from "react";
import { printPage } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { DESKTOP_PRINTERS_DEFAULTS, type DesktopPrinters } from "../../services/receiptPrintFlow";
import type { ReceiptError } from "../../services/receiptSending";
import { showNotice } from "../../shell/notices";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useTillCalls } from "./queries";
import type { TillKind } from "./tillRules";

export const LOAD_FAILED = "A receipt could not be loaded, so it was not printed. Print it from the invoice.";
export const PRINT_FAILED = "The receipt did not print. Check the receipt printer.";

interface Saved {
  id: string;
  number: string;
  // Asked for as soon as a sale that prints is saved, while earlier receipts may still be
  // printing; for any other, only when it is printed (null until then), so that a sale
  // without a receipt asks nothing more of the shop.
  blocks: Promise<unknown[] | null> | null;
}

export function useTillReceipts(kind: TillKind) {
  const calls = useTillCalls();
  const receipt = useReceiptPrint();
  const [printers, setPrinters] = useState<DesktopPrinters | null>(null);
  const printChain = useRef<Promise<void>>(Promise.resolve());
  const last = useRef<Saved | null>(null);

  useEffect(() => {
    if (kind !== "invoice") return;
    let live = true;
    calls
      .desktopPrinters()
      .then(
        (p) => live && setPrinters({ ...DESKTOP_PRINTERS_DEFAULTS, ...p }),
        () => live && setPrinters(DESKTOP_PRINTERS_DEFAULTS),
      );
    return () => {
      live = false;
    };
  }, [calls, kind]);

  const warnPrint = (text: string, hint: string | null, again: Saved) =>
    showNotice({
      id: `till-receipt-${again.id}`,
      tone: "warn",
      text: hint ? `${text} ${hint}` : text,
      action: { label: "Print again", run: () => queuePrint(again) },
    });

  const blocksOf = (sale: Saved) => (sale.blocks ??= calls.billBlocks(sale.id).catch(() => null));

  const printOne = async (sale: Saved) => {
    const blocks = await blocksOf(sale);
    if (blocks === null) {
      showNotice({ id: `till-receipt-${sale.id}`, tone: "warn", text: LOAD_FAILED });
      return;
    }
    try {
      let failed: ReceiptError | null = null;
      const outcome = await receipt.print(
        { label: `Receipt ${sale.number}`, load: async () => ({ kind: "blocks", blocks }) },
        { onFailure: (error) => (failed = error) },
      );
      if (failed) {
        const error = failed as ReceiptError;
        warnPrint(error.message, error.hint, sale);
        return;
      }
      if (outcome === "off") {
        // The receipt printer is the page printer: the bill page on the PC's receipt roll.
        const pc = printers ?? DESKTOP_PRINTERS_DEFAULTS;
        const bill = await calls.billHtml(sale.id);
        await printPage(bill.html, {
          paper: pc.receiptRoll,
          copies: pc.copies,
          silent: !!pc.receiptPrinter,
          printer: pc.receiptPrinter,
        });
      }
    } catch {
      warnPrint(PRINT_FAILED, null, sale);
    }
  };

  const queuePrint = (sale: Saved) => {
    printChain.current = printChain.current.then(() => printOne(sale));
  };

  return {
    printers,
    dialogs: receipt.dialogs,
    hasLast: last.current !== null,
    // Whether a sale saved now prints its receipt, as the switch stands when Save is pressed.
    printAfterSave: kind === "invoice" && !!printers?.printAfterSave,
    // A saved invoice becomes the last receipt; printed now when asked.
    saved: (sale: { id: string; number: string }, print: boolean) => {
      if (kind !== "invoice") return;
      const next: Saved = { ...sale, blocks: null };
      last.current = next;
      if (print) {
        void blocksOf(next);
        queuePrint(next);
      }
    },
    printLast: () => {
      if (kind !== "invoice" || !last.current) return;
      queuePrint(last.current);
    },
    setPrintAfterSave: async (on: boolean) => {
      const next = { ...(printers ?? DESKTOP_PRINTERS_DEFAULTS), printAfterSave: on };
      setPrinters(next);
      try {
        await calls.saveDesktopPrinters(next);
      } catch (e) {
        toasts.error(errorText(e));
      }
    },
  };
}
