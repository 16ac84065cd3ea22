// The page of one document: its party and status, the header actions (issue, receive,
// edit and the "More" menu of document actions), the lines, the totals, the payments with
// their reversal, and the note.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Link, useNavigate, useParams, useRouterState } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { DomainError } from "../../data/domainError";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { todayIso } from "../../data/dates";
import { useAccess } from "../../shell/StaffSession";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { LoadError, StatusChip } from "../../shell/kit/listPieces";
import { OwnerMarks } from "../../shell/kit/OwnerMarks";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import type { DocSummary } from "./documentActions";
import { LIST_TABS, statusChip, type DetailKind, DETAIL_KINDS } from "./documentKinds";
import { useDocDetail, useDocIssue, useDocReversePayment, type DocDetail, type DocOwnership } from "./queries";
import { receiveLabel } from "./ReceiveDialog";
import { useDocumentActions } from "./useDocumentActions";
import { asksMarkDelivered, MarkDeliveredQuestion } from "../repairs/public";

const PURCHASE_SIDE = ["/purchases", "/purchase-orders"];

function titleOf(detail: DocDetail | undefined, kind: DetailKind): string {
  if (!detail) return kind.title;
  if (detail.doc.number) return detail.doc.number;
  return kind.type === "invoice" ? "Draft invoice" : `${kind.noun} (Draft)`;
}

export function chipOf(detail: DocDetail, kind: DetailKind, today: string) {
  const { doc } = detail;
  const hasTab = LIST_TABS.some((t) => t.type === doc.type);
  if (!kind.payable && hasTab) {
    return statusChip(
      { type: doc.type, status: doc.status, paymentStatus: "unpaid", overdue: false, dueDate: doc.dueDate, progress: detail.progress ?? "open", today },
      false,
    );
  }
  const balance = detail.balance?.balance ?? 0;
  const overdue = doc.status === "issued" && balance > 0 && !!doc.dueDate && doc.dueDate < today;
  return statusChip(
    {
      type: kind.direction === "out" && doc.type !== "sales_return" ? "purchase" : doc.type === "sales_return" ? "sales_return" : "invoice",
      status: doc.status,
      paymentStatus: detail.balance?.status ?? "unpaid",
      overdue,
      dueDate: doc.dueDate,
      progress: detail.progress ?? "open",
      today,
    },
    false,
  );
}

const percentOf = (bp: number) => `${(bp / 100).toFixed(2).replace(/\.?0+$/, "")}%`;

// What the sale made and for whom, and the stock value its partners still hold.
export function OwnershipCard({ figures }: { figures: NonNullable<DocOwnership["figures"]> }) {
  const row = (label: string, amount: number, strong = false) => (
    <div key={label} className={`contents ${strong ? "font-semibold" : ""}`}>
      <dt>{label}</dt>
      <dd className="text-right">{formatScreenMoney(amount)}</dd>
    </div>
  );
  return (
    <section aria-label="Profit and partner stock" className="rounded border border-line p-3">
      <h2 className="font-semibold">Profit and partner stock</h2>
      <h3 className="mt-2 text-sm font-semibold text-muted">Profit</h3>
      <dl className="grid max-w-md grid-cols-[1fr_auto] gap-x-4 gap-y-1">
        {row("Sales value", figures.sales)}
        {row("Total cost", figures.cost)}
        <dt className="font-semibold">Full net profit</dt>
        <dd className="text-right font-semibold">
          {formatScreenMoney(figures.profit)}
          {figures.marginBp !== null && <span className="ml-2 text-sm font-normal text-muted">{percentOf(figures.marginBp)}</span>}
        </dd>
        {figures.shares.map((share) => row(share.name, share.amount))}
      </dl>
      {figures.costMissing > 0 && (
        <p className="mt-1 text-sm text-amber-700 dark:text-amber-300">
          {figures.costMissing === 1 ? "Cost missing for 1 item" : `Cost missing for ${figures.costMissing} items`}
        </p>
      )}
      {figures.partnerStock.length > 0 && (
        <>
          <h3 className="mt-3 text-sm font-semibold text-muted">Partner stock</h3>
          <dl className="grid max-w-md grid-cols-[1fr_auto] gap-x-4 gap-y-1">
            {figures.partnerStock.map((stock) => row(`${stock.name} stock value (cost)`, stock.value))}
          </dl>
        </>
      )}
    </section>
  );
}

function Body({ detail, kind }: { detail: DocDetail; kind: DetailKind }) {
  const access = useAccess();
  const reverse = useDocReversePayment();
  const [reversing, setReversing] = useState<string | null>(null);
  const { doc } = detail;
  const taxName = (id: string) => detail.taxes.find((t) => t.id === id);
  const paid = detail.balance?.paid ?? 0;
  const owners = detail.ownership?.lines ?? {};
  const ownerColumn = Object.keys(owners).length > 0;
  return (
    <div className="flex flex-col gap-4 p-4">
      <div className="flex flex-col gap-1">
        <p className="flex items-center gap-2 text-lg">
          {detail.party?.name ?? ""} <StatusChip {...chipOf(detail, kind, todayIso())} />
        </p>
        <p>Date: {formatDateText(doc.issueDate)}</p>
        {doc.dueDate && <p>Due: {formatDateText(doc.dueDate)}</p>}
        {detail.repair &&
          (access.can("sales.create") ? (
            <Link to={`/repairs/${detail.repair.id}`} className="link-btn">{`Repair job ${detail.repair.number}`}</Link>
          ) : (
            <p>{`Repair job ${detail.repair.number}`}</p>
          ))}
        {detail.cctv &&
          (access.can("sales.create") ? (
            <Link to={`/cctv/${detail.cctv.id}`} className="link-btn">{`CCTV Project ${detail.cctv.number}`}</Link>
          ) : (
            <p>{`CCTV Project ${detail.cctv.number}`}</p>
          ))}
        {doc.voidReason && <p className="text-muted">{doc.voidReason}</p>}
      </div>

      <section aria-label="Items" className="overflow-auto rounded border border-line">
        <h2 className="px-3 py-2 font-semibold">Items</h2>
        <table aria-label="Items" className="w-full text-sm">
          <thead>
            <tr className="border-b border-line text-left">
              <th className="px-2">#</th>
              <th className="px-2">Items</th>
              {ownerColumn && <th className="px-2">Owner</th>}
              <th className="px-2 text-right">Qty</th>
              <th className="px-2 text-right">Rate</th>
              <th className="px-2 text-right">Discount</th>
              <th className="px-2 text-right">Tax</th>
              <th className="px-2 text-right">Amount</th>
            </tr>
          </thead>
          <tbody>
            {doc.lines.map((line) => {
              const [first, ...rest] = line.description.split("\n");
              const tax = line.taxes.reduce((sum, t) => sum + t.amount, 0);
              return (
                <tr key={line.id} className="border-b border-line/50">
                  <td className="px-2">{line.lineNo}</td>
                  <td className="px-2">
                    {first} {rest.length > 0 && <span className="text-muted">{rest.join(" ")}</span>}
                  </td>
                  {ownerColumn && (
                    <td className="px-2">
                      <OwnerMarks marks={owners[line.id] ?? []} withQty={(owners[line.id]?.length ?? 0) > 1} />
                    </td>
                  )}
                  <td className="px-2 text-right">{`${formatQty(line.qty)} ${line.unit ?? ""}`.trim()}</td>
                  <td className="px-2 text-right">{formatScreenMoney(line.rate)}</td>
                  <td className="px-2 text-right">{line.discount ? formatScreenMoney(line.discount) : ""}</td>
                  <td className="px-2 text-right" title={line.taxes.map((t) => `${taxName(t.taxId)?.name ?? ""} ${formatScreenMoney(t.amount)}`).join(", ")}>
                    {formatScreenMoney(tax)}
                  </td>
                  <td className="px-2 text-right">{formatScreenMoney(line.amount - line.discount)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>

      <dl aria-label="Totals" className="ml-auto grid w-80 grid-cols-[1fr_auto] gap-x-4 gap-y-1">
        <dt>Subtotal</dt>
        <dd className="text-right">{formatScreenMoney(doc.subtotal)}</dd>
        {doc.discountTotal > 0 && (
          <>
            <dt>Discount</dt>
            <dd className="text-right">- {formatScreenMoney(doc.discountTotal)}</dd>
          </>
        )}
        {Object.entries(detail.taxByTax).map(([id, amount]) => {
          const tax = taxName(id);
          return (
            <div key={id} className="contents">
              <dt>{`${tax?.name ?? ""}${tax?.inclusive ? " (incl.)" : ""}`}</dt>
              <dd className="text-right">{`${tax?.withholding ? "- " : ""}${formatScreenMoney(amount)}`}</dd>
            </div>
          );
        })}
        {doc.shipping > 0 && (
          <>
            <dt>Shipping charges</dt>
            <dd className="text-right">{formatScreenMoney(doc.shipping)}</dd>
          </>
        )}
        {doc.adjustment !== 0 && (
          <>
            <dt>Adjustment / Round off</dt>
            <dd className="text-right">{`${doc.adjustment > 0 ? "+ " : "- "}${formatScreenMoney(Math.abs(doc.adjustment))}`}</dd>
          </>
        )}
        <dt className="font-semibold">Total</dt>
        <dd className="text-right font-semibold">{formatScreenMoney(doc.total)}</dd>
        {kind.payable && detail.balance && (
          <>
            <dt className="text-green-700">Paid</dt>
            <dd className="text-right text-green-700">{formatScreenMoney(paid)}</dd>
            <dt className="font-semibold">Balance</dt>
            <dd className="text-right font-semibold">{formatScreenMoney(doc.total - paid)}</dd>
          </>
        )}
      </dl>

      {detail.ownership?.figures && <OwnershipCard figures={detail.ownership.figures} />}

      {kind.payable && doc.status !== "draft" && (
        <section aria-label="Payments" className="rounded border border-line p-3">
          <h2 className="font-semibold">Payments</h2>
          {detail.payments.length === 0 ? (
            <p className="text-muted">No payments yet.</p>
          ) : (
            <ul className="flex flex-col gap-2">
              {detail.payments.map((pay) => (
                <li key={pay.id} className={`flex items-center justify-between gap-2 ${pay.reversed ? "opacity-50" : ""}`}>
                  <div>
                    <p>{pay.note ?? (pay.kind === "writeoff" ? "Write-off" : kind.direction === "out" ? "Payment against Purchase" : "Payment against Invoice")}</p>
                    <p className="text-sm text-muted">
                      {[pay.kind === "receipt" && pay.voucherNo ? `# ${pay.voucherNo}` : null, formatDateText(pay.paidOn), pay.kind === "writeoff" ? "Write-off" : (pay.methodName ?? "")]
                        .filter((part) => part !== null && part !== "")
                        .join(" | ")}
                    </p>
                  </div>
                  <span className="flex items-center gap-2">
                    {formatScreenMoney(pay.amount)}
                    {pay.reversed ? (
                      <span className="rounded border border-line px-1 text-xs">Reversed</span>
                    ) : (
                      doc.status === "issued" &&
                      access.can("payments.record") && (
                        <button type="button" className="btn" onClick={() => setReversing(pay.id)}>
                          Reverse
                        </button>
                      )
                    )}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      {doc.note && (
        <section aria-label="Note">
          <h2 className="font-semibold">Note</h2>
          <p className="whitespace-pre-line">{doc.note}</p>
        </section>
      )}
      <ConfirmDialog
        open={reversing !== null}
        title="Reverse payment"
        text="The payment stays in the list marked as reversed and the balance goes back up."
        confirmLabel="Reverse"
        destructive
        busy={reverse.isPending}
        onCancel={() => setReversing(null)}
        onConfirm={async () => {
          const paymentId = reversing!;
          try {
            await reverse.mutateAsync({ paymentId });
            toasts.success("Payment reversed");
          } catch (e) {
            toasts.error(errorText(e));
          }
          setReversing(null);
        }}
      />
    </div>
  );
}

function DetailRoute({ kind }: { kind: DetailKind }) {
  const { id = "" } = useParams({ strict: false }) as { id?: string };
  const navigate = useNavigate();
  const access = useAccess();
  const detail = useDocDetail(id, kind.type);
  const issue = useDocIssue();
  const [deliveredAsk, setDeliveredAsk] = useState<{ id: string; number: string } | null>(null);
  const actions = useDocumentActions({ afterDelete: () => void navigate({ to: kind.basePath, replace: true }) });
  const data = detail.data?.doc.id === id ? detail.data : undefined;
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const asked = useRef<string | null>(null);
  const status = data?.doc.status;
  const issued = status === "issued";
  const { open: openBill } = actions.bill;

  // `do=print|send` acts once, on the first display of an issued document, and leaves the
  // address; on a draft it is only removed.
  useEffect(() => {
    if (!status) return;
    const query = new URLSearchParams(searchStr);
    const wanted = query.get("do");
    if (wanted === null || asked.current === id) return;
    asked.current = id;
    query.delete("do");
    void navigate({ to: pathname, search: Object.fromEntries(query) as never, replace: true });
    if (status !== "issued") return;
    if (wanted === "print") openBill("print", id);
    if (wanted === "send") openBill("send", id);
  }, [status, searchStr, pathname, id, navigate, openBill]);

  useEffect(() => {
    if (!issued) return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "p" && !document.querySelector("[role=dialog],[role=alertdialog]")) {
        e.preventDefault();
        openBill("print", id);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [issued, id, openBill]);

  if (detail.isError && detail.error instanceof DomainError && detail.error.code === "document.not_found") {
    return (
      <section aria-label={kind.title} className="p-4">
        <h1 className="text-xl font-semibold">{kind.title}</h1>
        <p>This record no longer exists.</p>
      </section>
    );
  }
  if (detail.isError) return <LoadError error={detail.error} onRetry={() => void detail.refetch()} />;

  const doc = data?.doc;
  const summary: DocSummary | null = data
    ? {
        id: data.doc.id,
        type: data.doc.type,
        status: data.doc.status,
        number: data.doc.number,
        partyId: data.doc.partyId,
        partyName: data.party?.name ?? null,
        issueDate: data.doc.issueDate,
        total: data.doc.total,
        balance: data.balance?.balance ?? 0,
        dueDate: data.doc.dueDate,
        progress: data.progress ?? "open",
        manualStatus: data.doc.manualStatus,
      }
    : null;
  const entries = summary ? actions.items(summary, "detail", kind) : [];
  const edit = entries.find((e) => e.label === "Edit");
  const more = entries.filter((e) => e.label !== "Edit");
  const mayIssue = access.can(PURCHASE_SIDE.includes(kind.basePath) ? "purchases.manage" : "sales.create");

  return (
    <section aria-label={titleOf(data, kind)} className="flex h-full flex-col overflow-auto">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto">
          <h1 className="text-xl font-semibold">{titleOf(data, kind)}</h1>
          {data?.party?.name && <p className="text-muted">{data.party.name}</p>}
        </div>
        {doc?.status === "draft" && mayIssue && (
          <button
            type="button"
            className="btn-primary"
            disabled={issue.isPending}
            onClick={async () => {
              try {
                await issue.mutateAsync({ id: doc.id });
                toasts.success("Invoice issued");
                const job = data?.repair;
                if (job && asksMarkDelivered({ repairJob: job, issuedOrUpdated: true, canCreateSales: access.can("sales.create") })) {
                  setDeliveredAsk({ id: job.id, number: job.number });
                }
              } catch (e) {
                toasts.error(errorText(e));
              }
            }}
          >
            Issue invoice
          </button>
        )}
        {summary && doc?.status === "issued" && kind.payable && summary.balance > 0 && access.can("payments.record") && (
          <button type="button" className="btn" onClick={() => actions.openReceive(summary, kind)}>
            {kind.direction === "out" ? "Mark as paid" : receiveLabel(kind)}
          </button>
        )}
        {issued && (
          <>
            <button type="button" className="btn" onClick={() => openBill("print", id)}>
              Print
            </button>
            <button type="button" className="btn" onClick={() => openBill("send", id)}>
              Send
            </button>
            <button type="button" className="btn" onClick={() => openBill("preview", id)}>
              Preview
            </button>
          </>
        )}
        {edit && (
          <button type="button" className="btn" onClick={edit.run}>
            Edit
          </button>
        )}
        {more.length > 0 && (
          <DropdownMenu.Root>
            <DropdownMenu.Trigger className="btn">More</DropdownMenu.Trigger>
            <DropdownMenu.Portal>
              <DropdownMenu.Content align="end" className="z-50 min-w-48 rounded border border-line bg-panel p-1 shadow">
                {more.map((entry) => (
                  <DropdownMenu.Item
                    key={entry.id}
                    disabled={entry.disabled}
                    className={`cursor-default rounded px-2 py-1 outline-none data-[disabled]:opacity-50 data-[highlighted]:bg-accent/10 ${entry.danger ? "text-danger" : ""}`}
                    onSelect={entry.run}
                  >
                    {entry.label}
                  </DropdownMenu.Item>
                ))}
              </DropdownMenu.Content>
            </DropdownMenu.Portal>
          </DropdownMenu.Root>
        )}
      </header>
      {data && <Body detail={data} kind={kind} />}
      {actions.dialogs}
      <MarkDeliveredQuestion job={deliveredAsk} onDone={() => setDeliveredAsk(null)} />
    </section>
  );
}

function documentDetailPage(basePath: string) {
  const kind = DETAIL_KINDS.find((k) => k.basePath === basePath)!;
  return function DocumentDetailPage() {
    return <DetailRoute kind={kind} />;
  };
}

export const DETAIL_PAGES: Record<string, () => JSX.Element> = Object.fromEntries(
  DETAIL_KINDS.map((k) => [k.basePath, documentDetailPage(k.basePath)]),
);
