// /builds/:id: a build with its parts, prices, documents, sale, covers, returns and claims, and
// the actions its state allows; /builds/:id/sell and /builds/:id/return open the sale dialog
// and the whole-build return on it. Every action that cannot be undone asks first.
import { useLocation, useNavigate, useParams, useRouterState } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../data/dates";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useBillActions } from "../documents/public";
import { buildActions, coverLeft, marginText, saleStateLabel, type BuildAction, type BuildStatus } from "./buildRules";
import {
  useBuildDelete,
  useBuildDetail,
  useBuildEstimate,
  useBuildRestore,
  useBuildReturn,
  useBuildDuplicate,
  useBuildVoid,
  useBuildVoidSale,
} from "./queries";
import { ReturnDialog, SaleDialog } from "./BuildDialogs";

interface PartView {
  id: string;
  description: string;
  qty: number;
  unitPrice: number;
  rate?: number;
  lineDiscount?: number;
  onHand: number | null;
  warranty: { value: number; unit: string } | null;
  cost?: number;
  profit?: number;
  marginBp?: number | null;
}
interface BuildView {
  id: string;
  number: string;
  name: string;
  status: BuildStatus;
  partyId: string | null;
  partyName: string | null;
  builtOn: string;
  builtByName: string | null;
  note: string | null;
  warranty: { value: number; unit: string };
  parts: PartView[];
  canSeeCost: boolean;
  totals?: { listTotal: number; discountTotal: number; price: number; manual: boolean; taxTotal: number; invoiceTotal: number; cost?: number; profit?: number; marginBp?: number | null };
  documents: { id: string; type: string; number: string | null; status: string; issueDate: string; total: number }[];
  sale: { documentId: string; number: string | null; issueDate: string; total: number; paid: number; balance: number; partyName: string } | null;
  covers: { id: string; kind: string; productName: string | null; serial: string | null; endOn: string; status: string }[];
  returns: { id: string; number: string | null; status: string; issueDate: string; total: number; creditNoteNumber: string | null }[];
  claimCount: number;
  billKey: string | null;
}

const ACTION_LABELS: Record<BuildAction, string> = {
  edit: "Edit",
  duplicate: "Duplicate",
  delete: "Delete",
  estimate: "Make Estimate",
  sell: "Make Invoice",
  voidSale: "Void Sale",
  returnParts: "Return Parts",
  returnWhole: "Return Whole Build",
  cancel: "Cancel Build",
  restore: "Restore Build",
  preview: "Preview Bill",
};

type Asking = "delete" | "cancel" | "voidSale" | "returnWhole" | null;

const CONFIRMS: Record<Exclude<Asking, null>, { title: string; text: string; label: string }> = {
  delete: { title: "Delete build?", text: "The build and its parts will be deleted.", label: "Delete" },
  cancel: { title: "Cancel build?", text: "A cancelled build cannot be sold until it is restored.", label: "Cancel Build" },
  voidSale: { title: "Void sale?", text: "The invoice is voided and the parts go back to stock.", label: "Void Sale" },
  returnWhole: { title: "Return whole build?", text: "Every part still sold is taken back on one sales return.", label: "Return" },
};

const docPath = (type: string) => (type === "estimate" ? "/estimates" : type === "sales_return" ? "/sales-returns" : "/invoices");

export default function BuildPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const path = useLocation().pathname;
  const navigate = useNavigate();
  const access = useAccess();
  const detail = useBuildDetail(id);
  const bill = useBillActions();
  // A claim's refund opens the return on the part it covers (`line`, and `serial` for a
  // serial-numbered unit); a bare /return asks about the whole build.
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const [refundOf] = useState(() => {
    const params = new URLSearchParams(searchStr);
    const line = params.get("line");
    return line ? { lineId: line, serialId: params.get("serial") } : null;
  });
  const [asking, setAsking] = useState<Asking>(path.endsWith("/return") && !refundOf ? "returnWhole" : null);
  const [returning, setReturning] = useState(path.endsWith("/return") && refundOf !== null);
  const [selling, setSelling] = useState(path.endsWith("/sell"));
  const duplicate = useBuildDuplicate();
  const estimate = useBuildEstimate();
  const remove = useBuildDelete();
  const cancel = useBuildVoid();
  const restore = useBuildRestore();
  const voidSale = useBuildVoidSale();
  const giveBack = useBuildReturn();

  if (detail.isError) return <p role="alert" className="p-4">{errorText(detail.error)}</p>;
  if (!detail.data) return <p className="p-4 text-muted">Loading…</p>;
  const b = detail.data as unknown as BuildView;
  const actions = buildActions(
    { status: b.status, partCount: b.parts.length, documentCount: b.documents.length, hasSale: b.sale !== null },
    { create: access.can("sales.create"), void: access.can("sales.void") },
  );
  const fail = (failure: unknown) => toasts.error(errorText(failure));

  const run = async (action: BuildAction) => {
    if (action === "edit") return void navigate({ to: `/builds/${encodeURIComponent(b.id)}/edit` });
    if (action === "preview" && b.billKey) return bill.open("preview", b.billKey);
    if (action === "sell") return setSelling(true);
    if (action === "returnParts") return setReturning(true);
    if (action === "delete" || action === "cancel" || action === "voidSale" || action === "returnWhole") return setAsking(action);
    try {
      if (action === "estimate") {
        const made = await estimate.mutateAsync({ id: b.id });
        const stale = made.stale.flatMap((s) => s.serials);
        toasts.success(stale.length ? `Estimate ready. No longer in stock: ${stale.join(", ")}` : "Estimate ready.");
        void navigate({ to: `/estimates/${encodeURIComponent(made.docId)}/edit` });
      } else if (action === "duplicate") {
        const made = await duplicate.mutateAsync({ id: b.id });
        toasts.success("Build copied");
        void navigate({ to: `/builds/${encodeURIComponent(made.id)}/edit` });
      } else if (action === "restore") {
        await restore.mutateAsync({ id: b.id });
      }
    } catch (failure) {
      fail(failure);
    }
  };

  const confirm = async () => {
    try {
      if (asking === "delete") {
        await remove.mutateAsync({ id: b.id });
        void navigate({ to: "/builds" });
      } else if (asking === "cancel") {
        await cancel.mutateAsync({ id: b.id });
      } else if (asking === "voidSale" && b.sale) {
        await voidSale.mutateAsync({ documentId: b.sale.documentId });
      } else if (asking === "returnWhole") {
        const made = await giveBack.mutateAsync({ id: b.id, mode: "all" });
        void navigate({ to: `/sales-returns/${encodeURIComponent(made.returnId)}${made.number ? "" : "/edit"}` });
      }
    } catch (failure) {
      fail(failure);
    }
    setAsking(null);
  };

  const today = todayIso();
  const t = b.totals;
  return (
    <section aria-label={`Build ${b.number}`} className="flex h-full flex-col gap-4 overflow-auto p-4">
      <header className="flex flex-wrap items-center gap-3">
        <h1 className="text-xl font-semibold">
          {b.number} · {b.name}
        </h1>
        <span className="chip">{saleStateLabel(b.status)}</span>
        <div className="ml-auto flex flex-wrap gap-2">
          {actions.map((a) => (
            <button key={a} type="button" className={a === "delete" || a === "cancel" || a === "voidSale" ? "btn btn-danger" : "btn"} onClick={() => void run(a)}>
              {ACTION_LABELS[a]}
            </button>
          ))}
        </div>
      </header>

      <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 text-sm" aria-label="Details">
        <dt className="text-muted">Customer</dt>
        <dd>{b.partyName ?? "Walk-in"}</dd>
        <dt className="text-muted">Build date</dt>
        <dd>{formatDateText(b.builtOn)}</dd>
        <dt className="text-muted">Built by</dt>
        <dd>{b.builtByName ?? "Not set"}</dd>
        <dt className="text-muted">Warranty</dt>
        <dd>
          {b.warranty.value} {b.warranty.unit}
        </dd>
        {b.note && (
          <>
            <dt className="text-muted">Note</dt>
            <dd>{b.note}</dd>
          </>
        )}
      </dl>

      <table className="w-full text-sm [&_td]:px-2 [&_td]:py-0.5 [&_th]:px-2" aria-label="Parts">
        <thead>
          <tr className="text-left text-muted">
            <th>Part</th>
            <th className="text-right">Qty</th>
            <th className="text-right">Price</th>
            <th className="text-right">Stock</th>
            <th>Warranty</th>
            {b.canSeeCost && <th className="text-right">Cost</th>}
            {b.canSeeCost && <th className="text-right">Profit</th>}
            {b.canSeeCost && <th className="text-right">Margin</th>}
          </tr>
        </thead>
        <tbody>
          {b.parts.map((p) => (
            <tr key={p.id}>
              <td>{p.description}</td>
              <td className="text-right tabular-nums">{p.qty / 1000}</td>
              <td className="text-right tabular-nums">{formatScreenMoney(p.unitPrice)}</td>
              <td className="text-right tabular-nums">{p.onHand === null ? "—" : p.onHand / 1000}</td>
              <td className="whitespace-nowrap">{p.warranty ? `${p.warranty.value} ${p.warranty.unit}` : "—"}</td>
              {b.canSeeCost && <td className="text-right tabular-nums">{formatScreenMoney(p.cost ?? 0)}</td>}
              {b.canSeeCost && <td className="text-right tabular-nums">{p.profit === undefined ? "—" : formatScreenMoney(p.profit)}</td>}
              {b.canSeeCost && <td className="text-right tabular-nums">{marginText(p.marginBp)}</td>}
            </tr>
          ))}
        </tbody>
      </table>

      {t && (
        <dl className="ml-auto grid grid-cols-[max-content_max-content] gap-x-6 gap-y-1 text-sm" aria-label="Totals">
          <dt>Parts total</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(t.listTotal)}</dd>
          <dt>Discount</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(t.discountTotal)}</dd>
          <dt>{t.manual ? "Build price (Typed price)" : "Build price"}</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(t.price)}</dd>
          <dt>Taxes</dt>
          <dd className="text-right tabular-nums">{formatScreenMoney(t.taxTotal)}</dd>
          <dt className="font-semibold">Invoice total</dt>
          <dd className="text-right font-semibold tabular-nums">{formatScreenMoney(t.invoiceTotal)}</dd>
          {b.canSeeCost && t.cost !== undefined && (
            <>
              <dt>Cost</dt>
              <dd className="text-right tabular-nums">{formatScreenMoney(t.cost)}</dd>
              <dt>Profit</dt>
              <dd className="text-right tabular-nums">
                {formatScreenMoney(t.profit ?? 0)} ({marginText(t.marginBp)})
              </dd>
            </>
          )}
        </dl>
      )}

      {b.documents.length > 0 && (
        <section aria-label="Documents">
          <h2 className="font-semibold">Documents</h2>
          <ul className="text-sm">
            {b.documents.map((d) => (
              <li key={d.id}>
                <button type="button" className="link" onClick={() => void navigate({ to: `${docPath(d.type)}/${encodeURIComponent(d.id)}` })}>
                  {d.number ?? `Draft ${d.type === "estimate" ? "estimate" : "invoice"}`}
                </button>{" "}
                {formatDateText(d.issueDate)} · {d.status} · {formatScreenMoney(d.total)}
              </li>
            ))}
          </ul>
        </section>
      )}

      {b.sale && (
        <section aria-label="Sale">
          <h2 className="font-semibold">Sale</h2>
          <p className="text-sm">
            {b.sale.number} · {formatDateText(b.sale.issueDate)} · {b.sale.partyName} · {formatScreenMoney(b.sale.total)} · paid{" "}
            {formatScreenMoney(b.sale.paid)}
          </p>
          <ul className="text-sm" aria-label="Covers">
            {b.covers.map((c) => (
              <li key={c.id}>
                {c.kind === "build" ? "Whole build" : `${c.productName ?? ""}${c.serial ? ` (${c.serial})` : ""}`} — {coverLeft(c.endOn, today)}
              </li>
            ))}
          </ul>
        </section>
      )}

      {b.returns.length > 0 && (
        <section aria-label="Returns">
          <h2 className="font-semibold">Returns</h2>
          <ul className="text-sm">
            {b.returns.map((r) => (
              <li key={r.id}>
                {r.number ?? "Draft return"} · {formatDateText(r.issueDate)} · {formatScreenMoney(r.total)}
                {r.creditNoteNumber ? ` · credit note ${r.creditNoteNumber}` : ""}
              </li>
            ))}
          </ul>
        </section>
      )}
      {b.claimCount > 0 && <p className="text-sm">Claims: {b.claimCount}</p>}

      {asking && (
        <ConfirmDialog
          open
          title={CONFIRMS[asking].title}
          text={CONFIRMS[asking].text}
          confirmLabel={CONFIRMS[asking].label}
          destructive={asking !== "returnWhole"}
          onCancel={() => setAsking(null)}
          onConfirm={confirm}
        />
      )}
      {selling && <SaleDialog build={b} onClose={() => setSelling(false)} />}
      {returning && <ReturnDialog buildId={b.id} start={refundOf} canWriteOff={access.can("inventory.manage")} onClose={() => setReturning(false)} />}
      {bill.dialogs}
    </section>
  );
}
