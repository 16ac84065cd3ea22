// /repairs/:id: a repair job: the job, the device, its history, its advances, its invoice and
// photos, with the actions of the workshop: change status, take an advance, make and open the
// invoice, mark delivered, print, edit and delete.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useNavigate, useParams } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../data/dates";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { InfoRows, LoadError, StatusChip } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import {
  useRepairAdvanceReverse,
  useRepairDelete,
  useRepairInvoice,
  useRepairJob,
  useRepairStatus,
} from "./queries";
import { AdvanceDialog, StatusDialog } from "./RepairDialogs";
import { RepairPhoto } from "./RepairPhoto";
import { useRepairPrinting } from "./repairPrinting";
import { ACCESSORIES, deviceText, STATUS_LABELS, STATUS_TONES } from "./repairRules";

type Open = "status" | "advance" | "delete" | "deliver" | { reverse: string } | null;

// A history entry's instant in the shop's date format, with the time of day.
const whenText = (at: number) =>
  `${formatDateText(todayIso({ nowMs: () => at }))} ${new Date(at).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" })}`;

export default function RepairJobPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const navigate = useNavigate();
  const access = useAccess();
  const job = useRepairJob(id);
  const makeInvoice = useRepairInvoice();
  const remove = useRepairDelete();
  const reverse = useRepairAdvanceReverse();
  const move = useRepairStatus();
  const [open, setOpen] = useState<Open>(null);
  const printing = useRepairPrinting(id, job.data?.job.number ?? "");

  if (job.isError) return <LoadError error={job.error} onRetry={() => void job.refetch()} />;
  const data = job.data;
  if (!data) return null;
  const j = data.job;
  const canCreate = access.can("sales.create");
  const canRecord = access.can("payments.record");
  const canVoid = access.can("sales.void");
  const delivered = j.status === "delivered";
  const mayInvoice = !data.invoice && (j.status === "ready" || j.status === "returned");

  const startInvoice = async () => {
    try {
      const made = await makeInvoice.mutateAsync({ id });
      toasts.success("Invoice started. Add the parts and services, then issue it.");
      void navigate({ to: `/invoices/${encodeURIComponent(made.documentId)}/edit` });
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const accessories = [
    ...j.accessories.map((a) => ACCESSORIES.find((x) => x.value === a)?.label ?? a),
    ...(j.accessoriesOther ? [j.accessoriesOther] : []),
  ].join(", ");

  return (
    <section aria-label={`Repair job ${j.number}`} className="flex h-full flex-col overflow-auto">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="flex items-center gap-2 text-xl font-semibold">
            {j.number} <StatusChip tone={STATUS_TONES[j.status]} label={STATUS_LABELS[j.status]} />
          </h2>
          <p className="text-muted">{data.partyPhone ? `${data.partyName} · ${data.partyPhone}` : data.partyName}</p>
        </div>
        {canCreate && (
          <button type="button" className="btn" onClick={() => setOpen("status")}>
            Change Status
          </button>
        )}
        {canCreate && canRecord && !delivered && (
          <button type="button" className="btn" onClick={() => setOpen("advance")}>
            Take Advance
          </button>
        )}
        {canCreate && mayInvoice && (
          <button type="button" className="btn-primary" disabled={makeInvoice.isPending} onClick={() => void startInvoice()}>
            Create Invoice
          </button>
        )}
        {data.invoice && (
          <button
            type="button"
            className="btn"
            onClick={() =>
              void navigate({
                to:
                  data.invoice?.status === "draft"
                    ? `/invoices/${encodeURIComponent(data.invoice.id)}/edit`
                    : `/invoices/${encodeURIComponent(data.invoice?.id ?? "")}`,
              })
            }
          >
            Open Invoice
          </button>
        )}
        {canCreate && !delivered && (
          <button type="button" className="btn" onClick={() => setOpen("deliver")}>
            Mark as Delivered
          </button>
        )}
        <DropdownMenu.Root modal={false}>
          <DropdownMenu.Trigger asChild>
            <button type="button" className="btn">
              Print
            </button>
          </DropdownMenu.Trigger>
          <DropdownMenu.Portal>
            <DropdownMenu.Content align="end" sideOffset={4} className="nav-menu" aria-label="Print">
              <DropdownMenu.Item className="nav-menu-item" onSelect={() => void printing.paper("receipt")}>
                Customer Receipt
              </DropdownMenu.Item>
              <DropdownMenu.Item className="nav-menu-item" onSelect={() => void printing.paper("jobcard")}>
                Job Card
              </DropdownMenu.Item>
              <DropdownMenu.Item className="nav-menu-item" onSelect={() => void printing.sticker()}>
                Sticker
              </DropdownMenu.Item>
            </DropdownMenu.Content>
          </DropdownMenu.Portal>
        </DropdownMenu.Root>
        {canCreate && !delivered && (
          <button type="button" className="btn" onClick={() => void navigate({ to: `/repairs/${encodeURIComponent(id)}/edit` })}>
            Edit
          </button>
        )}
        {canVoid && (
          <button type="button" className="btn-danger" onClick={() => setOpen("delete")}>
            Delete
          </button>
        )}
      </header>

      <div className="grid gap-4 p-4 lg:grid-cols-2">
        <div className="flex flex-col gap-2 rounded border border-line p-4">
          <h3 className="font-semibold">Job</h3>
          <InfoRows
            rows={[
              { label: "Received", value: formatDateText(j.receivedOn) },
              { label: "Technician", value: data.technicianName ?? "Not assigned" },
              { label: "Estimate", value: formatScreenMoney(j.estimate) },
              ...(j.approvedAmount !== null ? [{ label: "Approved Amount", value: formatScreenMoney(j.approvedAmount) }] : []),
              ...(j.deliveredOn ? [{ label: "Delivered", value: formatDateText(j.deliveredOn) }] : []),
              { label: "Photos", value: String(j.photos.length) },
            ]}
          />
        </div>
        <div className="flex flex-col gap-2 rounded border border-line p-4">
          <h3 className="font-semibold">Device</h3>
          <InfoRows
            rows={[
              { label: "Device", value: deviceText(j) },
              ...(j.serial ? [{ label: "Serial", value: j.serial }] : []),
              ...(accessories ? [{ label: "Accessories", value: accessories }] : []),
              ...(j.condition ? [{ label: "Condition", value: j.condition }] : []),
              ...(j.faults ? [{ label: "Faults", value: j.faults }] : []),
              ...(j.workToDo ? [{ label: "Work to Do", value: j.workToDo }] : []),
              ...(j.instructions ? [{ label: "Instructions", value: j.instructions }] : []),
            ]}
          />
        </div>
        <div className="flex flex-col gap-2 rounded border border-line p-4">
          <h3 className="font-semibold">Advances</h3>
          {data.advances.length === 0 ? (
            <p className="text-muted">No advances.</p>
          ) : (
            <ul aria-label="Advances" className="flex flex-col gap-1">
              {data.advances.map((a) => (
                <li key={a.id} className="flex items-center gap-2">
                  <span className="tabular-nums">{formatScreenMoney(a.amount)}</span>
                  <span className="text-muted">
                    {formatDateText(a.paidOn)}
                    {a.voucherNo ? ` · ${a.voucherNo}` : ""}
                    {a.methodName ? ` · ${a.methodName}` : ""}
                    {a.applied ? " · Applied" : ""}
                  </span>
                  {!a.applied && canRecord && canVoid && (
                    <button type="button" className="btn-link ml-auto" onClick={() => setOpen({ reverse: a.id })}>
                      Reverse
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
          <p>
            Advance total {formatScreenMoney(data.advanceTotal)} · Applied {formatScreenMoney(data.appliedTotal)}
          </p>
          <h3 className="mt-2 font-semibold">Invoice</h3>
          <p>{data.invoice ? `${data.invoice.number ?? "Draft"} (${data.invoice.status})` : "No invoice yet."}</p>
        </div>
        <div className="flex flex-col gap-2 rounded border border-line p-4">
          <h3 className="font-semibold">Status History</h3>
          <ol aria-label="Status history" className="flex flex-col gap-1">
            {data.history.map((e) => (
              <li key={e.id}>
                <span className="font-medium">{STATUS_LABELS[e.status as keyof typeof STATUS_LABELS] ?? e.status}</span>
                <span className="text-muted">
                  {" "}
                  · {whenText(e.at)}
                  {e.byName ? ` · ${e.byName}` : ""}
                </span>
                {e.note && <p className="text-sm">{e.note}</p>}
              </li>
            ))}
          </ol>
        </div>
        {j.photos.length > 0 && (
          <div className="flex flex-col gap-2 rounded border border-line p-4 lg:col-span-2">
            <h3 className="font-semibold">Photos</h3>
            <ul aria-label="Photos" className="flex flex-wrap gap-3">
              {j.photos.map((photo, i) => (
                <li key={photo + i}>
                  <RepairPhoto reference={photo} label={`Photo ${i + 1}`} />
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>

      {open === "status" && <StatusDialog job={j} canVoid={canVoid} onClose={() => setOpen(null)} />}
      {open === "advance" && (
        <AdvanceDialog jobId={id} methods={data.methods} defaultMethodId={data.defaultMethodId} onClose={() => setOpen(null)} />
      )}
      <ConfirmDialog
        open={open === "deliver"}
        title="Mark as Delivered?"
        text={j.number}
        confirmLabel="Yes, Delivered"
        cancelLabel="Not Yet"
        busy={move.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={async () => {
          try {
            await move.mutateAsync({ id, status: "delivered" });
            toasts.success("Marked as Delivered");
          } catch (e) {
            toasts.error(errorText(e));
          }
          setOpen(null);
        }}
      />
      <ConfirmDialog
        open={open === "delete"}
        kind="delete"
        title="Delete repair job?"
        text="The job and its history will be deleted."
        busy={remove.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={async () => {
          try {
            await remove.mutateAsync({ id });
            toasts.success("Repair job deleted");
            void navigate({ to: "/repairs", replace: true });
          } catch (e) {
            toasts.error(errorText(e));
          }
          setOpen(null);
        }}
      />
      <ConfirmDialog
        open={typeof open === "object" && open !== null}
        title="Reverse advance?"
        text="The advance will be taken back from the job."
        confirmLabel="Reverse"
        destructive
        busy={reverse.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={async () => {
          if (typeof open !== "object" || open === null) return;
          try {
            await reverse.mutateAsync({ id, paymentId: open.reverse });
            toasts.success("Advance reversed");
          } catch (e) {
            toasts.error(errorText(e));
          }
          setOpen(null);
        }}
      />
      {printing.dialogs}
    </section>
  );
}
