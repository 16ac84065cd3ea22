// /payroll/payslip/:id: a pay run's payslip on the chosen paper, printed through the receipt
// print flow (a page printer prints the page), saved as PDF, shared by chat, and voided.
import { useParams } from "@tanstack/react-router";
import { useEffect, useMemo, useState } from "react";
import { openShareText } from "../../services/chatLink";
import { inlinePrintPictures, oneJobAtATime, printPage, savePdf } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { dotsOf } from "../../services/receiptSending";
import { rollHtml } from "../../services/rollHtml";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { LoadError, StatusChip } from "../../shell/kit/listPieces";
import { SelectField } from "../../shell/kit/SelectField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { PAYSLIP_PAPERS, payslipPaper, voidPayText, type PayslipPaper } from "./payrollRules";
import { usePayRunVoid, usePayslip, usePayslipReads } from "./queries";

const PAPER_LABELS: Record<PayslipPaper, string> = { A4: "A4", A5: "A5", Letter: "Letter", T58: "58 mm roll", T80: "80 mm roll" };

function Payslip({ id, paper, onPaper }: { id: string; paper: PayslipPaper; onPaper: (paper: PayslipPaper) => void }) {
  const slip = usePayslip(id, paper);
  const reads = usePayslipReads();
  const receipt = useReceiptPrint();
  const voidRun = usePayRunVoid();
  const guard = useMemo(() => oneJobAtATime(), []);
  const [page, setPage] = useState<string | null>(null);
  const [voiding, setVoiding] = useState(false);
  const data = slip.data;

  // Pictures are put into the page before it is shown, printed or saved.
  useEffect(() => {
    let live = true;
    setPage(null);
    if (data) void inlinePrintPictures(data.html).then((html) => live && setPage(html));
    return () => {
      live = false;
    };
  }, [data]);

  if (slip.isError) return <LoadError error={slip.error} onRetry={() => void slip.refetch()} />;
  if (slip.isSuccess && data === null) {
    return (
      <section aria-label="Payslip" className="p-4">
        <p>This record no longer exists.</p>
      </section>
    );
  }
  if (!data) return null;
  const isVoid = data.run.voidedAt !== null;

  const printAsPage = async () => {
    try {
      const printers = await reads.printers();
      await printPage(page ?? (await inlinePrintPictures(data.html)), {
        paper,
        copies: printers.copies,
        silent: !!printers.invoicePrinter,
        printer: printers.invoicePrinter,
      });
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const print = () =>
    guard(async () => {
      await receipt.print(
        {
          label: `Payslip ${data.workerName}`,
          load: async (roll) => {
            const blocks = await reads.blocks(id, roll);
            if (!blocks || blocks.length === 0) throw new Error("print.empty");
            return { kind: "document", html: rollHtml(blocks, dotsOf(roll)), blocks, plain: true };
          },
        },
        { page: () => printAsPage() },
      );
    });
  const makePdf = () =>
    guard(async () => {
      try {
        const path = await savePdf(page ?? (await inlinePrintPictures(data.html)), paper, data.fileBase);
        if (!path) return;
        toasts.savedFile(path);
      } catch (e) {
        toasts.error(errorText(e));
      }
    });
  const share = () =>
    guard(async () => {
      try {
        await openShareText(data.whatsapp);
      } catch (e) {
        toasts.error(errorText(e));
      }
    });

  const roll = paper === "T58" || paper === "T80";
  return (
    <section aria-label="Payslip" className="flex h-full min-h-0 flex-col">
      <header className="flex flex-wrap items-end gap-2 border-b border-line px-4 py-2">
        <div className="mr-auto min-w-0">
          <h2 className="truncate text-xl font-semibold">{data.workerName}</h2>
          {isVoid && <StatusChip tone="danger" label="Void" />}
        </div>
        <div className="w-36">
          <SelectField
            label="Paper"
            value={paper}
            options={PAYSLIP_PAPERS.map((p) => ({ value: p, label: PAPER_LABELS[p] }))}
            onChange={(v) => onPaper(v as PayslipPaper)}
          />
        </div>
        <button type="button" className="btn-primary" onClick={() => void print()}>
          Print
        </button>
        <button type="button" className="btn" onClick={() => void makePdf()}>
          Make PDF
        </button>
        <button type="button" className="btn" onClick={() => void share()}>
          WhatsApp
        </button>
        {!isVoid && (
          <button type="button" className="btn text-danger" onClick={() => setVoiding(true)}>
            Void Pay
          </button>
        )}
      </header>
      <div className="min-h-0 flex-1 overflow-auto bg-field-off p-4">
        {page && (
          <iframe
            title="Payslip"
            sandbox=""
            srcDoc={page}
            className="mx-auto block border-0 bg-white shadow"
            style={{ width: roll ? (paper === "T58" ? 219 : 303) : 800, height: roll ? 1100 : 1130 }}
          />
        )}
      </div>
      {receipt.dialogs}
      <ConfirmDialog
        open={voiding}
        title="Void Pay"
        text={voidPayText(data.workerName)}
        confirmLabel="Void Pay"
        destructive
        busy={voidRun.isPending}
        onCancel={() => setVoiding(false)}
        onConfirm={async () => {
          setVoiding(false);
          try {
            await voidRun.mutateAsync({ id });
            toasts.success("Pay voided");
          } catch (e) {
            toasts.error(errorText(e));
          }
        }}
      />
    </section>
  );
}

export default function PayslipPage() {
  const { id = "" } = useParams({ strict: false }) as { id?: string };
  const reads = usePayslipReads();
  const [paper, setPaper] = useState<PayslipPaper | null>(null);
  useEffect(() => {
    let live = true;
    reads
      .printers()
      .then((p) => live && setPaper(payslipPaper(p.invoicePaper)))
      .catch(() => live && setPaper("A4"));
    return () => {
      live = false;
    };
  }, [reads]);
  return paper ? <Payslip id={id} paper={paper} onPaper={setPaper} /> : null;
}
