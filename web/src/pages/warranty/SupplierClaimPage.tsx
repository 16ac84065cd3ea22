// /supplier-claims/:id: the claim and, while open, the supplier's answer: Repaired, Replaced
// (the replacement's serial number), Credited (through a purchase return of its purchase) or
// Rejected (with a switch to take the unit back, on by default).
import { useParams } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { Dialog } from "../../shell/kit/Dialog";
import { InfoRows, LoadError, StatusChip } from "../../shell/kit/listPieces";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { SUPPLIER_OUTCOME_LABELS, supplierResolveError } from "./claimRules";
import { useSupplierClaimDetail, useSupplierClaimResolve, type SupplierClaimDetail } from "./queries";

type Outcome = "repaired" | "replaced" | "credited" | "rejected";

function ResolveDialog(p: { claim: SupplierClaimDetail; outcome: Outcome; onClose: () => void }) {
  const resolve = useSupplierClaimResolve();
  const [serial, setSerial] = useState("");
  const [note, setNote] = useState("");
  const [takeBack, setTakeBack] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const title = SUPPLIER_OUTCOME_LABELS[p.outcome];
  const confirm = async () => {
    const refused = supplierResolveError(p.outcome, p.claim.tracksSerials, serial, note, p.claim.purchaseId !== null);
    if (refused) return setError(refused);
    try {
      await resolve.mutateAsync({
        id: p.claim.id,
        resolution: {
          outcome: p.outcome,
          note: note.trim() || null,
          replacementSerial: p.outcome === "replaced" && serial.trim() !== "" ? serial : null,
          takeBack: p.outcome === "rejected" && takeBack,
        },
      });
      toasts.success(`Supplier claim closed as ${title.toLowerCase()}`);
      p.onClose();
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  return (
    <Dialog
      open
      title={title}
      onClose={p.onClose}
      busy={resolve.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={resolve.isPending} onClick={() => void confirm()}>
            {title}
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {p.outcome === "replaced" && p.claim.tracksSerials && (
          <TextField label="Replacement serial number" value={serial} onChange={setSerial} maxLength={64} error={error} autoFocus />
        )}
        {p.outcome === "credited" && (
          <p className="text-sm text-muted">
            {p.claim.purchaseNumber
              ? `The unit goes back on a purchase return of ${p.claim.purchaseNumber}.`
              : "A credit needs the purchase the unit came from."}
          </p>
        )}
        {p.outcome === "rejected" && <SwitchRow label="Take the unit back" checked={takeBack} onChange={setTakeBack} />}
        <TextField
          label={p.outcome === "rejected" ? "Reason" : "Note"}
          value={note}
          onChange={setNote}
          maxLength={500}
          error={p.outcome === "replaced" && p.claim.tracksSerials ? null : error}
        />
      </div>
    </Dialog>
  );
}

export default function SupplierClaimPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const canAnswer = useAccess().can("inventory.manage");
  const detail = useSupplierClaimDetail(id);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  if (detail.isError) return <LoadError error={detail.error} onRetry={() => void detail.refetch()} />;
  const c = detail.data;
  if (!c) return null;
  return (
    <section aria-label="Supplier Claim" className="flex flex-col gap-4 p-4">
      <header className="flex flex-wrap items-center gap-3">
        <h1 className="text-lg font-semibold">Supplier Claim</h1>
        <StatusChip tone={c.outcome === "open" ? "pending" : "success"} label={SUPPLIER_OUTCOME_LABELS[c.outcome] ?? c.outcome} />
        {c.outcome === "open" && canAnswer && (
          <div className="ms-auto flex flex-wrap gap-2">
            {(["repaired", "replaced", "credited", "rejected"] as const).map((o) => (
              <button key={o} type="button" className="btn" onClick={() => setOutcome(o)}>
                {SUPPLIER_OUTCOME_LABELS[o]}
              </button>
            ))}
          </div>
        )}
      </header>
      <InfoRows
        rows={[
          { label: "Sent", value: formatDateText(c.sentOn) },
          { label: "Supplier", value: c.supplierName },
          { label: "Product", value: c.productName },
          ...(c.serial ? [{ label: "Serial Number", value: c.serial }] : [{ label: "Quantity", value: String(c.qty / 1000) }]),
          { label: "Unit Cost", value: formatScreenMoney(c.unitCost) },
          ...(c.purchaseNumber ? [{ label: "Purchase", value: c.purchaseNumber }] : []),
          ...(c.customerName ? [{ label: "Customer", value: c.customerName }] : []),
          { label: "Problem", value: c.issue },
          ...(c.outcomeOn ? [{ label: "Closed", value: `${SUPPLIER_OUTCOME_LABELS[c.outcome]} on ${formatDateText(c.outcomeOn)}` }] : []),
          ...(c.replacementSerial ? [{ label: "Replacement", value: c.replacementSerial }] : []),
          ...(c.returnNumber ? [{ label: "Purchase Return", value: c.returnNumber }] : []),
          ...(c.notes ? [{ label: "Notes", value: c.notes }] : []),
        ]}
      />
      {outcome && <ResolveDialog claim={c} outcome={outcome} onClose={() => setOutcome(null)} />}
    </section>
  );
}
