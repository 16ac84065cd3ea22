// /claims/:id: the claim's details and history; an open claim offers its outcomes: Repaired
// (a note), Replace (a serial number from stock, with the faulty unit written off or not, or
// a quantity), Refund (through a sales return), Reject (a reason) and Add Note; and a link
// to send the unit to its supplier.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useState, type ReactNode } from "react";
import { formatDateText } from "../../data/displayFormat";
import { Checkbox } from "../../shell/kit/Checkbox";
import { Dialog } from "../../shell/kit/Dialog";
import { InfoRows, LoadError, StatusChip } from "../../shell/kit/listPieces";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { eventLabel, outcomeLabel } from "./claimRules";
import {
  useClaimDetail,
  useClaimNote,
  useClaimRefundStart,
  useClaimReplacements,
  useClaimResolve,
  type ClaimDetail,
} from "./queries";
import { refundRoute, type RefundStart } from "./refundRoute";

type Action = "repaired" | "replaced" | "rejected" | "note" | null;

function ActionDialog(p: { title: string; busy: boolean; onClose: () => void; onConfirm: () => void; confirmLabel: string; children: ReactNode }) {
  return (
    <Dialog
      open
      title={p.title}
      onClose={p.onClose}
      busy={p.busy}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={p.busy} onClick={p.onConfirm}>
            {p.confirmLabel}
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">{p.children}</div>
    </Dialog>
  );
}

function ReplaceDialog(p: { claim: ClaimDetail; onClose: () => void }) {
  const resolve = useClaimResolve();
  const bySerial = p.claim.serialId !== null;
  const replacements = useClaimReplacements(p.claim.productId ?? "", "");
  const [serialId, setSerialId] = useState("");
  const [writeOff, setWriteOff] = useState(false);
  const [qty, setQty] = useState("1");
  const [error, setError] = useState<string | null>(null);
  const confirm = async () => {
    if (bySerial && serialId === "") return setError("Enter the replacement unit.");
    const units = Number(qty);
    if (!bySerial && !(units > 0)) return setError("Enter a quantity above 0.");
    try {
      await resolve.mutateAsync({
        id: p.claim.id,
        resolution: bySerial
          ? { outcome: "replaced", replacementSerialId: serialId, writeOffOld: writeOff }
          : { outcome: "replaced", qty: Math.round(units * 1000) },
      });
      toasts.success("Claim closed as replaced");
      p.onClose();
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  return (
    <ActionDialog title="Replace" busy={resolve.isPending} onClose={p.onClose} onConfirm={() => void confirm()} confirmLabel="Replace">
      {bySerial ? (
        <>
          <SelectField
            label="Replacement serial number"
            value={serialId}
            onChange={setSerialId}
            error={error}
            options={[{ value: "", label: "Choose from stock" }, ...replacements.rows.map((r) => ({ value: r.id, label: r.serial }))]}
          />
          <Checkbox label="Write the faulty unit off" checked={writeOff} onChange={setWriteOff} />
        </>
      ) : (
        <TextField label="Quantity" value={qty} onChange={setQty} maxLength={12} error={error} />
      )}
    </ActionDialog>
  );
}

function NoteDialog(p: { claim: ClaimDetail; action: "repaired" | "rejected" | "note"; onClose: () => void }) {
  const resolve = useClaimResolve();
  const note = useClaimNote();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const titles = { repaired: "Repaired", rejected: "Reject", note: "Add Note" } as const;
  const confirm = async () => {
    if (p.action !== "repaired" && text.trim() === "") return setError("Enter a note.");
    try {
      if (p.action === "note") {
        await note.mutateAsync({ id: p.claim.id, text });
        toasts.success("Note added");
      } else {
        await resolve.mutateAsync({ id: p.claim.id, resolution: { outcome: p.action, note: text.trim() || null } });
        toasts.success(p.action === "repaired" ? "Claim closed as repaired" : "Claim rejected");
      }
      p.onClose();
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  return (
    <ActionDialog
      title={titles[p.action]}
      busy={resolve.isPending || note.isPending}
      onClose={p.onClose}
      onConfirm={() => void confirm()}
      confirmLabel={titles[p.action]}
    >
      <TextField label={p.action === "rejected" ? "Reason" : "Note"} value={text} onChange={setText} maxLength={500} error={error} autoFocus />
    </ActionDialog>
  );
}

export default function ClaimPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const navigate = useNavigate();
  const access = useAccess();
  const detail = useClaimDetail(id);
  const refund = useClaimRefundStart();
  const [action, setAction] = useState<Action>(null);
  if (detail.isError) return <LoadError error={detail.error} onRetry={() => void detail.refetch()} />;
  const c = detail.data;
  if (!c) return null;
  const open = c.outcome === "open" && access.can("sales.edit");
  const startRefund = async () => {
    try {
      const start = (await refund.mutateAsync({ id: c.id })) as RefundStart;
      void navigate(refundRoute(start) as never);
    } catch (failure) {
      toasts.error(errorText(failure));
    }
  };
  return (
    <section aria-label="Warranty Claim" className="flex flex-col gap-4 p-4">
      <header className="flex flex-wrap items-center gap-3">
        <h1 className="text-lg font-semibold">Warranty Claim</h1>
        <StatusChip tone={c.outcome === "open" ? "pending" : "success"} label={outcomeLabel(c.outcome)} />
        {open && (
          <div className="ms-auto flex flex-wrap gap-2">
            <button type="button" className="btn" onClick={() => setAction("repaired")}>
              Repaired
            </button>
            {c.productId !== null && c.lineId !== null && (
              <button type="button" className="btn" onClick={() => setAction("replaced")}>
                Replace
              </button>
            )}
            {access.can("sales.create") && (
              <button type="button" className="btn" disabled={refund.isPending} onClick={() => void startRefund()}>
                Refund
              </button>
            )}
            <button type="button" className="btn" onClick={() => setAction("rejected")}>
              Reject
            </button>
            <button type="button" className="btn" onClick={() => setAction("note")}>
              Add Note
            </button>
          </div>
        )}
      </header>
      <InfoRows
        rows={[
          { label: "Claim Date", value: formatDateText(c.claimedOn) },
          { label: "Customer", value: c.partyName },
          { label: "Item", value: c.productName ?? `${c.buildNumber ?? ""} ${c.buildName ?? ""}` },
          ...(c.serial ? [{ label: "Serial Number", value: c.serial }] : []),
          ...(c.documentNumber ? [{ label: "Invoice", value: c.documentNumber }] : []),
          { label: "Warranty Ends", value: formatDateText(c.coverEndOn) },
          { label: "Problem", value: c.issue },
          ...(c.overrideReason ? [{ label: "Accepted after the end", value: c.overrideReason }] : []),
          ...(c.outcomeOn ? [{ label: "Closed", value: `${outcomeLabel(c.outcome)} on ${formatDateText(c.outcomeOn)}` }] : []),
          ...(c.replacementSerial ? [{ label: "Replacement", value: c.replacementSerial }] : []),
          ...(c.returnNumber ? [{ label: "Return", value: c.returnNumber }] : []),
          ...(c.notes ? [{ label: "Notes", value: c.notes }] : []),
        ]}
      />
      {c.productId && access.can("inventory.manage") && (
        <Link
          to="/supplier-claims/new"
          search={{ product: c.productId, ...(c.serialId ? { serial: c.serialId } : {}), claim: c.id } as never}
          className="btn-link self-start"
        >
          Send to the supplier
        </Link>
      )}
      <h2 className="font-semibold">History</h2>
      <ol aria-label="History" className="flex flex-col gap-1">
        {c.history.map((e, i) => (
          <li key={i}>
            {formatDateText(e.occurredOn)} · {eventLabel(e.kind)}
            {e.serial ? ` · ${e.serial}` : ""}
            {e.documentNumber ? ` · ${e.documentNumber}` : ""}
            {e.note ? ` · ${e.note}` : ""}
          </li>
        ))}
      </ol>
      {action === "replaced" && <ReplaceDialog claim={c} onClose={() => setAction(null)} />}
      {(action === "repaired" || action === "rejected" || action === "note") && (
        <NoteDialog claim={c} action={action} onClose={() => setAction(null)} />
      )}
    </section>
  );
}
