// /cctv/:id: a CCTV project: what needs attention, its items with what was sent, is at the site,
// came back and will be billed, the history of sends and returns with undo, and its advances;
// with the actions of the job: send, return, remaining quantities, complete, advances, the
// invoice, printing what was sent, edit, cancel and delete.
import { useNavigate, useParams } from "@tanstack/react-router";
import { Fragment, useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { FilterChip, InfoRows, LoadError, ShowMore, StatusChip } from "../../shell/kit/listPieces";
import { TextField } from "../../shell/kit/TextField";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { AdvanceDialog, CompleteDialog, MoveDialog, RemainingDialog, useSerialTexts } from "./CctvDialogs";
import { useCctvPrinting } from "./cctvPrinting";
import { changeable, reversible, STATUS_LABELS, STATUS_TONES, warningText, type CctvProjectView } from "./cctvRules";
import { useCctvAdvanceReverse, useCctvCancel, useCctvDelete, useCctvPayments, useCctvProject, useCctvUndo } from "./queries";

type Tab = "items" | "history" | "payments";
type Open = "send" | "return" | "remaining" | "complete" | "advance" | "cancel" | "delete" | { undo: string } | { reverse: string } | null;

const qty = (v: number) => formatQty(v);

const CELL = "px-2 py-1.5";
const FIGURE = `${CELL} whitespace-nowrap text-right tabular-nums`;

function ItemsTab({ project, serial }: { project: CctvProjectView; serial: (id: string) => string }) {
  return (
    <div className="overflow-x-auto">
      <table aria-label="Items" className="w-full border-collapse text-sm">
        <thead>
          <tr className="border-b border-line text-left text-muted">
            <th className={`${CELL} font-medium`}>Item</th>
            <th className={`${FIGURE} font-medium`}>Planned</th>
            <th className={`${FIGURE} font-medium`}>Sent</th>
            <th className={`${FIGURE} font-medium`}>At Site</th>
            <th className={`${FIGURE} font-medium`}>Returned</th>
            <th className={`${FIGURE} font-medium`}>Remaining</th>
            <th className={`${FIGURE} font-medium`}>Billed</th>
            <th className={`${CELL} font-medium`}>Serial Numbers</th>
          </tr>
        </thead>
        <tbody>
          {project.items.map((i) => (
            <tr key={i.id} className="border-b border-line align-top">
              <td className={`${CELL} min-w-[12rem] break-words`}>
                {i.description.split("\n")[0]}
                {i.service ? <span className="text-muted"> (service)</span> : null}
              </td>
              <td className={FIGURE}>
                {qty(i.qty)} × {formatScreenMoney(i.rate)}
              </td>
              <td className={FIGURE}>{i.service ? "—" : qty(i.sent)}</td>
              <td className={FIGURE}>{i.service ? "—" : qty(i.atSite)}</td>
              <td className={FIGURE}>{i.service ? "—" : qty(i.returned)}</td>
              <td className={FIGURE}>{i.remaining === null ? "—" : qty(i.remaining)}</td>
              <td className={FIGURE}>{qty(i.billed)}</td>
              <td className={`${CELL} min-w-[8rem]`}>
                {i.serialIds.map((id, n) => (
                  <Fragment key={id}>
                    {n > 0 ? ", " : ""}
                    <span className="whitespace-nowrap">{serial(id)}</span>
                  </Fragment>
                ))}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

// The project's payments, a page at a time: its advances (reversible while they stand on their
// own) and the payments on its invoices.
function PaymentsTab(p: { projectId: string; canReverse: boolean; onReverse: (paymentId: string) => void }) {
  const [search, setSearch] = useState("");
  const list = useCctvPayments({ id: p.projectId, search: search.trim() || null });
  const more = list.query.hasNextPage;
  return (
    <div className="flex flex-col gap-2">
      <TextField label="Search Payments" type="search" maxLength={200} value={search} onChange={setSearch} />
      {!list.loading && list.rows.length === 0 ? (
        <p className="text-muted">No payments.</p>
      ) : (
        <ul aria-label="Payments" className="flex flex-col gap-1">
          {list.rows.map((r) => (
            <li key={r.id} className="flex flex-wrap items-center gap-2">
              <span className={`tabular-nums ${r.reversed ? "line-through text-muted" : ""}`}>{formatScreenMoney(r.amount)}</span>
              <span className="min-w-0 break-words text-muted">
                {formatDateText(r.paidOn)}
                {r.voucherNo ? ` · ${r.voucherNo}` : ""}
                {r.methodName ? ` · ${r.methodName}` : ""}
                {r.advance ? " · Advance" : r.documentNumber ? ` · ${r.documentNumber}` : ""}
                {r.reversed ? " · Reversed" : ""}
                {r.note ? ` · ${r.note}` : ""}
              </span>
              {p.canReverse && reversible(r) && (
                <button type="button" className="btn-link ml-auto" onClick={() => p.onReverse(r.id)}>
                  Reverse
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {more && <ShowMore busy={list.loadingMore} onClick={list.onEndReached} />}
    </div>
  );
}

export default function CctvProjectPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const navigate = useNavigate();
  const access = useAccess();
  const query = useCctvProject(id);
  const undo = useCctvUndo();
  const cancel = useCctvCancel();
  const remove = useCctvDelete();
  const reverse = useCctvAdvanceReverse();
  const [tab, setTab] = useState<Tab>("items");
  const printing = useCctvPrinting(id, query.data?.number ?? "");
  const [open, setOpen] = useState<Open>(null);
  const serial = useSerialTexts([
    ...(query.data?.items.flatMap((i) => i.serialIds) ?? []),
    ...(query.data?.entries.flatMap((e) => e.lines.flatMap((l) => l.serialIds)) ?? []),
  ]);

  if (query.isError) return <LoadError error={query.error} onRetry={() => void query.refetch()} />;
  const p = query.data;
  if (!p) return null;
  const canCreate = access.can("sales.create");
  const canVoid = access.can("sales.void");
  const canRecord = access.can("payments.record");
  const live = changeable(p);
  const atSite = p.items.some((i) => i.atSite > 0);
  const toSend = p.items.some((i) => !i.service && i.qty > i.atSite);
  const sentAny = p.entries.some((e) => e.kind === "send" && !e.undone);
  const names = new Map(p.items.map((i) => [i.id, i.description.split("\n")[0]]));
  const closeWith = (text: string) => {
    toasts.success(text);
    setOpen(null);
  };
  const attempt = async (run: () => Promise<unknown>, done: string) => {
    try {
      await run();
      closeWith(done);
    } catch (e) {
      toasts.error(errorText(e));
      setOpen(null);
    }
  };
  const invoicePath = (docId: string) => `/invoices/${encodeURIComponent(docId)}`;

  return (
    <section aria-label={`CCTV project ${p.number}`} className="flex h-full flex-col overflow-auto">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="flex items-center gap-2 text-xl font-semibold">
            {p.number} {p.name} <StatusChip tone={STATUS_TONES[p.status]} label={STATUS_LABELS[p.status]} />
          </h2>
          <p className="text-muted">{p.partyPhone ? `${p.partyName} · ${p.partyPhone}` : p.partyName}</p>
        </div>
        {canCreate && live && toSend && (
          <button type="button" className="btn" onClick={() => setOpen("send")}>
            Send to Site
          </button>
        )}
        {canCreate && live && atSite && (
          <button type="button" className="btn" onClick={() => setOpen("return")}>
            Return Items
          </button>
        )}
        {canCreate && live && atSite && (
          <button type="button" className="btn" onClick={() => setOpen("remaining")}>
            Remaining Qty
          </button>
        )}
        {canCreate && live && (
          <button type="button" className="btn-primary" onClick={() => setOpen("complete")}>
            Complete
          </button>
        )}
        {canCreate && canRecord && live && (
          <button type="button" className="btn" onClick={() => setOpen("advance")}>
            Take Advance
          </button>
        )}
        {sentAny && (
          <button type="button" className="btn" onClick={() => void printing.sent(null)}>
            Print Items Sent
          </button>
        )}
        {p.invoice && (
          <button type="button" className="btn" onClick={() => void navigate({ to: invoicePath(p.invoice?.id ?? "") })}>
            {canRecord && p.invoice.status === "issued" ? "Receive Payment" : "Open Invoice"}
          </button>
        )}
        {canCreate && live && (
          <button type="button" className="btn" onClick={() => void navigate({ to: `/cctv/${encodeURIComponent(id)}/edit` })}>
            Edit
          </button>
        )}
        {canVoid && p.status !== "void" && p.invoice === null && (
          <button type="button" className="btn" onClick={() => setOpen("cancel")}>
            Cancel Project
          </button>
        )}
        {canVoid && (
          <button type="button" className="btn-danger" onClick={() => setOpen("delete")}>
            Delete
          </button>
        )}
      </header>

      {p.warnings.length > 0 && (
        <div role="region" aria-label="Needs attention" className="m-4 flex flex-col gap-1 rounded border border-amber-500 p-3">
          <h3 className="font-semibold text-amber-700 dark:text-amber-300">Needs attention</h3>
          <ul>
            {[...new Set(p.warnings)].map((w) => (
              <li key={w}>{warningText(w)}</li>
            ))}
          </ul>
          <div className="flex flex-wrap gap-2">
            {p.otherInvoices.map((docId, n) => (
              <button key={docId} type="button" className="btn-link" onClick={() => void navigate({ to: invoicePath(docId) })}>
                Open other invoice {p.otherInvoices.length > 1 ? n + 1 : ""}
              </button>
            ))}
            <button type="button" className="btn-link" onClick={() => setTab("history")}>
              Show history
            </button>
          </div>
        </div>
      )}

      <div className="grid gap-4 p-4 lg:grid-cols-2">
        <InfoRows
          rows={[
            { label: "Started", value: formatDateText(p.startedOn) },
            ...(p.site ? [{ label: "Site", value: p.site }] : []),
            ...(p.completedOn ? [{ label: "Completed", value: formatDateText(p.completedOn) }] : []),
            { label: "Invoice", value: p.invoice ? `${p.invoice.number ?? "Draft"} · ${formatScreenMoney(p.invoice.total)}` : "No invoice yet." },
            ...(p.note ? [{ label: "Note", value: p.note }] : []),
          ]}
        />
      </div>

      <div className="flex gap-2 px-4">
        <FilterChip label="Items" active={tab === "items"} onToggle={() => setTab("items")} />
        <FilterChip label="History" active={tab === "history"} onToggle={() => setTab("history")} />
        <FilterChip label="Payments" active={tab === "payments"} onToggle={() => setTab("payments")} />
      </div>
      <div className="p-4">
        {tab === "items" && <ItemsTab project={p} serial={serial} />}
        {tab === "history" &&
          (p.entries.length === 0 ? (
            <p className="text-muted">Nothing was sent yet.</p>
          ) : (
            <ol aria-label="History" className="flex flex-col gap-2">
              {p.entries.map((e) => (
                <li key={e.entryId} className="flex flex-col rounded border border-line p-2">
                  <span className="flex items-center gap-2">
                    <span className="font-medium">{e.kind === "send" ? "Sent" : "Returned"}</span>
                    <span className="text-muted">{formatDateText(e.occurredOn)}</span>
                    {e.undone && <span className="text-muted">· Undone</span>}
                    {!e.undone && e.kind === "send" && (
                      <button type="button" className="btn-link ml-auto" onClick={() => void printing.sent(e.entryId)}>
                        Print
                      </button>
                    )}
                    {!e.undone && canVoid && (
                      <button type="button" className={`btn-link ${e.kind === "send" ? "" : "ml-auto"}`} onClick={() => setOpen({ undo: e.entryId })}>
                        Undo
                      </button>
                    )}
                  </span>
                  {e.lines.map((l, n) => (
                    <span key={n} className="text-sm">
                      {names.get(l.itemId) ?? l.itemId} × {qty(l.qty)}
                      {l.serialIds.length ? ` (${l.serialIds.map(serial).join(", ")})` : ""}
                    </span>
                  ))}
                  {e.note && <span className="text-sm text-muted">{e.note}</span>}
                </li>
              ))}
            </ol>
          ))}
        {tab === "payments" && (
          <PaymentsTab projectId={id} canReverse={canCreate && canRecord && canVoid} onReverse={(paymentId) => setOpen({ reverse: paymentId })} />
        )}
      </div>

      {(open === "send" || open === "return") && <MoveDialog project={p} kind={open} onClose={() => setOpen(null)} />}
      {open === "remaining" && <RemainingDialog project={p} onClose={() => setOpen(null)} />}
      {open === "complete" && <CompleteDialog project={p} onClose={() => setOpen(null)} />}
      {open === "advance" && (
        <AdvanceDialog projectId={id} methods={p.methods} defaultMethodId={p.defaultMethodId} onClose={() => setOpen(null)} />
      )}
      {printing.dialogs}
      <ConfirmDialog
        open={typeof open === "object" && open !== null && "undo" in open}
        title="Undo this entry?"
        text="The items of this send or return go back to where they were."
        confirmLabel="Undo"
        destructive
        busy={undo.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={() =>
          typeof open === "object" && open !== null && "undo" in open
            ? attempt(() => undo.mutateAsync({ id, entryId: open.undo }), "Entry undone")
            : Promise.resolve()
        }
      />
      <ConfirmDialog
        open={typeof open === "object" && open !== null && "reverse" in open}
        title="Reverse advance?"
        text="The advance will be taken back from the project."
        confirmLabel="Reverse"
        destructive
        busy={reverse.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={() =>
          typeof open === "object" && open !== null && "reverse" in open
            ? attempt(() => reverse.mutateAsync({ id, paymentId: open.reverse }), "Advance reversed")
            : Promise.resolve()
        }
      />
      <ConfirmDialog
        open={open === "cancel"}
        title="Cancel project?"
        text={
          p.advances.length > 0
            ? "The items at the site count as back in the shop. The advance stays with the customer."
            : "The items at the site count as back in the shop."
        }
        confirmLabel="Cancel Project"
        cancelLabel="Keep"
        destructive
        busy={cancel.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={() => attempt(() => cancel.mutateAsync({ id }), "Project cancelled")}
      />
      <ConfirmDialog
        open={open === "delete"}
        kind="delete"
        title="Delete project?"
        text="The project and its plan will be deleted."
        busy={remove.isPending}
        onCancel={() => setOpen(null)}
        onConfirm={async () => {
          try {
            await remove.mutateAsync({ id });
            toasts.success("Project deleted");
            void navigate({ to: "/cctv", replace: true });
          } catch (e) {
            toasts.error(errorText(e));
          }
          setOpen(null);
        }}
      />
    </section>
  );
}
