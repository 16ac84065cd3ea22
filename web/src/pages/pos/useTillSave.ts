// Saving a sale: the checks before it is sent (saleRefusal), one `posCheckout` that issues and
// pays it and names the next number (the till's reads are held meanwhile: useSaleHold), its
// receipt queued, and the next sale started at once. Scans made while it is
// being saved are held (`held`, filled by the scanner's handler while `savingRef` is set) and
// taken once it is done.
import { useRef, useState, type MutableRefObject } from "react";
import { announceSale } from "../../customer/cart";
import { formatMoneyText } from "../../data/displayFormat";
import { isTouch } from "../../shell/displayPrefs";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import type { DraftModel } from "../documents/public";
import { useTillCalls, type SaleHold } from "./queries";
import { checkoutPayment, saleRefusal, type PaidState, type TillKind } from "./tillRules";
import type { useTillReceipts } from "./useTillReceipts";

export function useTillSave(p: {
  kind: TillKind;
  savedText: string;
  draft: MutableRefObject<DraftModel>;
  invalid: Record<string, boolean>;
  paid: PaidState;
  receipts: Pick<ReturnType<typeof useTillReceipts>, "printAfterSave" | "saved">;
  hold: SaleHold;
  setFailure: (text: string | null) => void;
  startFresh: () => void;
  takeScan: (code: string) => Promise<void>;
}) {
  const { kind, draft, invalid, paid, receipts, hold, setFailure, startFresh, takeScan } = p;
  const calls = useTillCalls();
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const held = useRef<string[]>([]);

  const save = async () => {
    if (savingRef.current) return;
    const m = draft.current;
    const refusal = saleRefusal({
      kind,
      lines: m.state.lines.length,
      invalid: Object.values(invalid).some(Boolean),
      totalsError: m.computed.totalsError,
      total: m.computed.totals.total,
      paid,
    });
    if (refusal) {
      setFailure("text" in refusal ? refusal.text : messageText(refusal.totalsError));
      return;
    }
    const saleTotal = m.computed.totals.total;
    const payment = checkoutPayment(kind, paid, saleTotal);
    const printAfter = receipts.printAfterSave;
    savingRef.current = true;
    setSaving(true);
    setFailure(null);
    hold.hold();
    let next: string | null = null;
    try {
      const done = await calls.checkout({
        draft: m.toInput(),
        ...payment,
        total: saleTotal,
        partyId: m.state.partyId ?? "",
        issueDate: m.state.issueDate,
      });
      next = done.next;
      // The toast is drawn after the fresh sale's frame: its first draw measures itself, which
      // would make that frame wait for a layout of the whole till. A window that draws no
      // frames (hidden) still gets it.
      const savedText = p.savedText;
      let shown = false;
      const toast = () => {
        if (shown) return;
        shown = true;
        toasts.success(savedText);
      };
      requestAnimationFrame(() => setTimeout(toast, 0));
      setTimeout(toast, 250);
      receipts.saved(done, printAfter);
      if (isTouch()) {
        const cash = paid.cash;
        announceSale(formatMoneyText(saleTotal), cash !== null && cash > saleTotal ? formatMoneyText(cash - saleTotal) : null);
      }
      startFresh();
    } catch (e) {
      setFailure(errorText(e));
    } finally {
      hold.release(next);
      savingRef.current = false;
      setSaving(false);
      // Scans made meanwhile go to the fresh sale, or back to this one when it failed.
      const codes = held.current.splice(0);
      void (async () => {
        for (const code of codes) await takeScan(code);
      })();
    }
  };

  return { saving, savingRef, held, save };
}
