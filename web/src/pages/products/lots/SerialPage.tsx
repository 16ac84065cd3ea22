// /serials/:id: one serial number with its product, state, source, receipt and sale, its
// warranty and end date, its history of events and its claims. The actions follow its
// state, each asked first: a warranty claim for a sold serial whose cover is still live,
// mark faulty (in stock), back in stock (faulty), write off (in stock or faulty, for a
// product that keeps stock) and void (in stock or faulty).
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useState } from "react";
import { formatDateText } from "../../../data/displayFormat";
import { useAccess } from "../../../shell/StaffSession";
import { ConfirmDialog } from "../../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../../shell/kit/DataTable";
import { InfoRows, LoadError, StatusChip, type InfoRow } from "../../../shell/kit/listPieces";
import { toasts } from "../../../shell/toasts";
import { errorText } from "../../../strings/messages";
import { documentPath, serialChip } from "./lotRules";
import { useSerialAction, useSerialDetail, type SerialActionKind, type SerialDetail, type SerialEvent } from "../queries";

const SOURCE_TEXT: Record<string, string> = {
  purchase: "Purchase",
  opening: "Opening stock",
  manual: "Registered by hand",
  import: "Import",
};

const EVENT_TEXT: Record<SerialEvent["kind"], string> = {
  received: "Received",
  sold: "Sold",
  returned: "Returned",
  faulty: "Marked faulty",
  voided: "Voided",
  adjusted_out: "Written off",
};

const UNIT_TEXT: Record<string, [string, string]> = {
  days: ["day", "days"],
  months: ["month", "months"],
  years: ["year", "years"],
};

function periodText(value: number, unit: string): string {
  const [one, many] = UNIT_TEXT[unit] ?? [unit, unit];
  return `${value} ${value === 1 ? one : many}`;
}

interface ActionSpec {
  action: SerialActionKind;
  label: string;
  question: string;
  done: string;
  destructive: boolean;
}

// The actions a serial in this state offers, in the order shown.
export function serialActions(status: SerialDetail["row"]["status"], inventoryEnabled: boolean): ActionSpec[] {
  const out: ActionSpec[] = [];
  if (status === "in_stock") {
    out.push({ action: "faulty", label: "Mark faulty", question: "Mark this serial number faulty?", done: "Marked faulty", destructive: false });
  }
  if (status === "faulty") {
    out.push({ action: "back", label: "Back in stock", question: "Put this serial number back in stock?", done: "Back in stock", destructive: false });
  }
  if ((status === "in_stock" || status === "faulty") && inventoryEnabled) {
    out.push({
      action: "writeOff",
      label: "Write off",
      question: "Write off this unit? It leaves the stock and the serial number is voided.",
      done: "Written off",
      destructive: true,
    });
  }
  if (status === "in_stock" || status === "faulty") {
    out.push({ action: "void", label: "Void", question: "Void this serial number?", done: "Serial number voided", destructive: true });
  }
  return out;
}

function Body({ data }: { data: SerialDetail }) {
  const access = useAccess();
  const navigate = useNavigate();
  const act = useSerialAction();
  const [asking, setAsking] = useState<ActionSpec | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const { row, product, warranty } = data;
  const chip = serialChip(row.status);
  const actions = access.can("inventory.manage") ? serialActions(row.status, product.inventoryEnabled) : [];
  const claimable = row.status === "sold" && warranty !== null && !warranty.ended && access.can("sales.edit");

  const confirm = async () => {
    if (!asking) return;
    setFailure(null);
    try {
      await act.mutateAsync({ id: row.id, action: asking.action });
      toasts.success(asking.done);
    } catch (e) {
      setFailure(errorText(e));
    }
    setAsking(null);
  };

  const info: InfoRow[] = [
    {
      label: "Product",
      value: (
        <Link className="link-btn" to={`/products/${encodeURIComponent(product.id)}`}>
          {product.name}
        </Link>
      ),
    },
    { label: "State", value: <StatusChip tone={chip.tone} label={chip.label} /> },
    { label: "Source", value: SOURCE_TEXT[row.source] ?? row.source },
    { label: "Received", value: row.receivedOn ? formatDateText(row.receivedOn) : "—" },
  ];
  if (row.soldOn) {
    info.push({ label: "Sold", value: formatDateText(row.soldOn) });
    if (row.partyName) info.push({ label: "Customer", value: row.partyName });
    if (row.soldDocumentId) {
      info.push({
        label: "Invoice",
        value: (
          <Link className="link-btn" to={documentPath("invoice", row.soldDocumentId)}>
            {row.soldDocumentNumber ?? "Invoice"}
          </Link>
        ),
      });
    }
  }
  if (warranty) {
    info.push({
      label: "Warranty",
      value: `${periodText(warranty.periodValue, warranty.periodUnit)}, ${warranty.ended ? "ended" : "until"} ${formatDateText(warranty.endOn)}`,
    });
  }

  const historyColumns: Column<SerialEvent>[] = [
    { id: "on", header: "Date", width: 120, text: (e) => formatDateText(e.occurredOn) },
    { id: "kind", header: "Event", width: 160, text: (e) => EVENT_TEXT[e.kind] ?? e.kind },
    {
      id: "ref",
      header: "Document or note",
      grow: true,
      text: (e) => e.documentNumber ?? e.note ?? "",
      cell: (e) =>
        e.documentId ? (
          <Link className="link-btn" to={documentPath(e.documentType, e.documentId)}>
            {e.documentNumber ?? "Document"}
          </Link>
        ) : (
          (e.note ?? "")
        ),
    },
  ];

  return (
    <section aria-label={`Serial ${row.serial}`} className="flex h-full min-h-0 flex-col overflow-auto">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="truncate text-xl font-semibold">{row.serial}</h2>
          <p className="truncate text-muted">{product.name}</p>
        </div>
        {claimable && (
          <button
            type="button"
            className="btn-primary"
            onClick={() => void navigate({ to: "/claims/find", search: { serial: row.serial } } as never)}
          >
            Warranty claim
          </button>
        )}
        {actions.map((a) => (
          <button key={a.action} type="button" className={a.destructive ? "btn-danger" : "btn"} onClick={() => setAsking(a)}>
            {a.label}
          </button>
        ))}
      </header>
      {failure && (
        <p role="alert" className="mx-4 mt-2 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <div className="px-4 py-3">
        <InfoRows rows={info} />
      </div>
      <h3 className="px-4 pt-2 font-semibold">History</h3>
      <div className="flex min-h-48 flex-col">
        <DataTable label="Serial history" rows={data.history} columns={historyColumns} rowKey={(e) => e.id} />
      </div>
      {data.claims.length > 0 && (
        <>
          <h3 className="px-4 pt-2 font-semibold">Claims</h3>
          <ul aria-label="Claims" className="px-4 py-2">
            {data.claims.map((c) => (
              <li key={c.id}>
                {`${formatDateText(c.claimedOn)} · ${c.issue ?? ""}${c.outcome ? ` · ${c.outcome}` : ""}`}
              </li>
            ))}
          </ul>
        </>
      )}
      <ConfirmDialog
        open={asking !== null}
        title={asking?.label}
        text={asking?.question}
        confirmLabel={asking?.label}
        destructive={asking?.destructive}
        busy={act.isPending}
        onConfirm={confirm}
        onCancel={() => setAsking(null)}
      />
    </section>
  );
}

export default function SerialPage() {
  const { id = "" } = useParams({ strict: false }) as { id?: string };
  const detail = useSerialDetail(id);
  if (detail.isError) return <LoadError error={detail.error} onRetry={() => void detail.refetch()} />;
  if (detail.isPending) return null;
  if (detail.data === null) return <LoadError message="This serial number no longer exists." />;
  return <Body data={detail.data} />;
}
