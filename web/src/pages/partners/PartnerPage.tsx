// /partners/:id: a partner with its balance, its figures and three tabs: the sales of its
// stock, the products it holds and its whole account with a running balance. With the right
// to manage partners: settle, edit, archive or restore, and void a settlement. Everyone who
// may open the page may print the statement, export it and send it on WhatsApp.
import { useNavigate, useParams } from "@tanstack/react-router";
import { Ban, MessageCircle, Printer } from "lucide-react";
import { useState } from "react";
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { formatQty } from "../../data/qty";
import { openShareText } from "../../services/chatLink";
import { invokeRaw } from "../../services/hostCommands";
import { inlinePrintPictures, printPage, savePdf } from "../../services/pagePrint";
import { exportFailureText, reportSaved } from "../../services/reportExport";
import { useAccess } from "../../shell/StaffSession";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { ExportMenu } from "../../shell/kit/ExportMenu";
import { LoadError } from "../../shell/kit/listPieces";
import { useAddressChoice } from "../../shell/kit/listState";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import {
  balanceSentence,
  figuresOf,
  isSettlement,
  lineKindText,
  particular,
  ruleText,
  runningLines,
  saleLines,
  sourcePath,
  voidQuestion,
} from "./partnerAccount";
import { PartnerFormDialog } from "./PartnerFormDialog";
import {
  usePartnerArchive,
  usePartnerPage,
  usePartnerRestore,
  usePartnerStatementFile,
  usePartnerVoidEntry,
  type AccountLine,
  type HeldProduct,
  type PartnerPageData,
} from "./queries";
import { SettleDialog } from "./SettleDialog";

type Tab = "sales" | "stock" | "account";
const TABS: { id: Tab; label: string }[] = [
  { id: "sales", label: "Sales" },
  { id: "stock", label: "Stock" },
  { id: "account", label: "Account" },
];
const EXPORT_KINDS = [
  { kind: "pdf", label: "PDF" },
  { kind: "excel", label: "Excel" },
];

const money = (minor: number) => formatScreenMoney(minor);
const blankZero = (minor: number) => (minor === 0 ? "" : money(minor));

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex min-w-40 flex-col rounded border border-line px-3 py-2">
      <dt className="text-sm text-muted">{label}</dt>
      <dd className="text-lg font-semibold tabular-nums">{value}</dd>
    </div>
  );
}

function Body({ data }: { data: PartnerPageData }) {
  const navigate = useNavigate();
  const canManage = useAccess().can("partners.manage");
  const { partner, account } = data;
  const active = partner.archivedAt === null;
  const [tab, setTab] = useAddressChoice<Tab>("tab", ["sales", "stock", "account"], "sales");
  const [settling, setSettling] = useState(false);
  const [editing, setEditing] = useState(false);
  const [voiding, setVoiding] = useState<AccountLine | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const archive = usePartnerArchive();
  const restore = usePartnerRestore();
  const voidEntry = usePartnerVoidEntry();
  const statement = usePartnerStatementFile();
  const figures = figuresOf(account);

  const run = async (job: () => Promise<unknown>, done?: string) => {
    setFailure(null);
    try {
      await job();
      if (done) toasts.success(done);
    } catch (e) {
      setFailure(errorText(e));
    }
  };
  const open = (line: AccountLine) => {
    const path = sourcePath(line);
    if (path) void navigate({ to: path });
  };

  const print = () =>
    run(async () => {
      const { html } = await statement(partner.id);
      await printPage(await inlinePrintPictures(html), { paper: "A4", copies: 1, silent: false, printer: null });
    });
  const exportFile = async (kind: string) => {
    const files = await statement(partner.id);
    if (kind === "pdf") return savePdf(await inlinePrintPictures(files.html), "A4", files.fileBase);
    return invokeRaw("file_save_as", new TextEncoder().encode(files.excel), {
      "x-name": `${files.fileBase}.xls`,
      "x-filter-name": "Excel",
      "x-filter-ext": "xls",
    });
  };

  const saleColumns: Column<AccountLine>[] = [
    { id: "on", header: "Date", width: 110, text: (l) => formatDateText(l.on), sortValue: (l) => l.on },
    { id: "kind", header: "Type", text: (l) => lineKindText(l.kind) },
    { id: "ref", header: "Number", text: (l) => l.ref ?? "" },
    { id: "text", header: "Items", grow: true, text: (l) => l.text },
    { id: "due", header: "To pay them", align: "end", text: (l) => blankZero(l.dueToPartner), sortValue: (l) => l.dueToPartner },
    { id: "owed", header: "To receive from them", align: "end", text: (l) => blankZero(l.owedByPartner), sortValue: (l) => l.owedByPartner },
  ];
  const stockColumns: Column<HeldProduct>[] = [
    { id: "name", header: "Product", grow: true, text: (r) => r.name },
    { id: "qty", header: "Quantity", align: "end", text: (r) => formatQty(r.qty), sortValue: (r) => r.qty },
    { id: "value", header: "Stock value", align: "end", text: (r) => money(r.value), sortValue: (r) => r.value },
  ];
  type Running = AccountLine & { running: number };
  const accountColumns: Column<Running>[] = [
    { id: "on", header: "Date", width: 110, text: (l) => formatDateText(l.on) },
    { id: "particular", header: "Particular", grow: true, text: particular },
    { id: "due", header: "To Pay Partner", align: "end", text: (l) => blankZero(l.dueToPartner) },
    { id: "owed", header: "To Receive from Partner", align: "end", text: (l) => blankZero(l.owedByPartner) },
    { id: "running", header: "Balance to Pay Partner", align: "end", text: (l) => money(l.running) },
    ...(canManage && active
      ? [
          {
            id: "actions",
            header: "",
            width: 56,
            text: () => "",
            cell: (l: Running) =>
              isSettlement(l) && (
                <button
                  type="button"
                  className="btn px-1.5 py-0.5"
                  aria-label={`Void this entry of ${formatDateText(l.on)}`}
                  title="Void this entry"
                  onClick={(e) => {
                    e.stopPropagation();
                    setVoiding(l);
                  }}
                >
                  <Ban aria-hidden className="size-4" />
                </button>
              ),
          } satisfies Column<Running>,
        ]
      : []),
  ];

  const subtitle = active ? [partner.phone, ruleText(partner.rule)].filter(Boolean).join(" · ") : "Archived";
  return (
    <section aria-label={partner.name} className="flex h-full min-h-0 flex-col">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="truncate text-xl font-semibold">{partner.name}</h2>
          <p className="text-muted">{subtitle}</p>
        </div>
        {canManage && active && (
          <>
            <button type="button" className="btn-primary" onClick={() => setSettling(true)}>
              Settle
            </button>
            <button type="button" className="btn" onClick={() => setEditing(true)}>
              Edit partner
            </button>
            <button
              type="button"
              className="btn"
              disabled={archive.isPending}
              onClick={() => void run(() => archive.mutateAsync({ id: partner.id }), "Partner archived")}
            >
              Archive partner
            </button>
          </>
        )}
        {canManage && !active && (
          <button
            type="button"
            className="btn-primary"
            disabled={restore.isPending}
            onClick={() => void run(() => restore.mutateAsync({ id: partner.id }), "Partner restored")}
          >
            Restore partner
          </button>
        )}
        <button type="button" className="btn inline-flex items-center gap-1" onClick={() => void print()}>
          <Printer aria-hidden className="size-4" />
          Print
        </button>
        <ExportMenu kinds={EXPORT_KINDS} onExport={exportFile} onSaved={reportSaved} failureText={exportFailureText} />
        <button
          type="button"
          className="btn inline-flex items-center gap-1"
          onClick={() => void run(() => openShareText(data.whatsapp))}
        >
          <MessageCircle aria-hidden className="size-4" />
          WhatsApp
        </button>
      </header>
      {failure && (
        <p role="alert" className="mx-4 mt-2 rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      <div className="flex flex-col gap-2 px-4 py-3">
        <p className="text-lg font-semibold">{balanceSentence(partner.name, account.balance)}</p>
        <dl aria-label="Figures" className="flex flex-wrap gap-2">
          <Figure label="Their sales" value={money(figures.sales)} />
          <Figure label="To pay them" value={money(figures.due)} />
          <Figure label="To receive from them" value={money(figures.owed)} />
          <Figure label="Balance" value={money(figures.balance)} />
        </dl>
        {account.unpaidByCustomers > 0 && (
          <p className="text-sm">{`Customers have not paid yet: ${formatScreenMoney(account.unpaidByCustomers, true)}`}</p>
        )}
      </div>
      <div role="tablist" aria-label="Partner" className="flex gap-1 border-b border-line px-2">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`px-3 py-1.5 ${tab === t.id ? "border-b-2 border-accent font-semibold" : ""}`}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TABS.find((t) => t.id === tab)!.label} className="flex min-h-0 flex-1 flex-col">
        {tab === "sales" && (
          <DataTable
            label="Sales"
            rows={saleLines(account.lines)}
            columns={saleColumns}
            rowKey={(l) => `${l.kind}:${l.sourceId}`}
            onOpen={open}
            empty={<p className="p-4 text-muted">No sales of their stock yet.</p>}
          />
        )}
        {tab === "stock" && (
          <DataTable
            label="Stock"
            rows={data.stock}
            columns={stockColumns}
            rowKey={(r) => r.productId}
            onOpen={(r) => void navigate({ to: `/products/${encodeURIComponent(r.productId)}` })}
            empty={<p className="p-4 text-muted">No stock</p>}
          />
        )}
        {tab === "account" && (
          <DataTable
            label="Account"
            rows={runningLines(account.lines, account.opening)}
            columns={accountColumns}
            rowKey={(l) => `${l.kind}:${l.sourceId}`}
            onOpen={open}
            empty={<p className="p-4 text-muted">No account lines yet.</p>}
          />
        )}
      </div>
      <SettleDialog open={settling} data={data} onClose={() => setSettling(false)} />
      <PartnerFormDialog open={editing} id={partner.id} onClose={() => setEditing(false)} />
      <ConfirmDialog
        open={voiding !== null}
        title="Void this entry"
        text={voiding ? voidQuestion(voiding, partner.name, formatDateText(voiding.on)) : undefined}
        confirmLabel="Void"
        destructive
        busy={voidEntry.isPending}
        onCancel={() => setVoiding(null)}
        onConfirm={async () => {
          const line = voiding!;
          setVoiding(null);
          await run(() => voidEntry.mutateAsync({ id: line.sourceId }), "Entry voided");
        }}
      />
    </section>
  );
}

export default function PartnerPage() {
  const { id = "" } = useParams({ strict: false }) as { id?: string };
  const page = usePartnerPage(id);
  if (page.isError) return <LoadError error={page.error} onRetry={() => void page.refetch()} />;
  if (page.isSuccess && page.data === null) {
    return (
      <section aria-label="Partner" className="p-4">
        <p>This partner no longer exists.</p>
      </section>
    );
  }
  const data = page.data && page.data.partner.id === id ? page.data : undefined;
  return data ? <Body data={data} /> : null;
}
