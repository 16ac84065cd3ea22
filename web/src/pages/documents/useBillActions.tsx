// The bill actions of one page: print through the receipt print flow (a page printer prints
// the bill page), the bill dialog (preview, send, share) with its saves, and the chat message.
// One bill action at a time: a press while one runs is ignored. The page mounts `dialogs` once.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { openShareText } from "../../services/chatLink";
import {
  inlinePrintPictures,
  oneJobAtATime,
  PAPERS,
  printPage,
  revealSavedFile,
  savePdf,
  savePng,
  wrapPaper,
} from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { dotsOf } from "../../services/receiptSending";
import { rollHtml } from "../../services/rollHtml";
import { DESKTOP_PRINTERS_DEFAULTS, type DesktopPrinters, type PagePaper } from "../../services/receiptPrintFlow";
import { Dialog } from "../../shell/kit/Dialog";
import { showNotice } from "../../shell/notices";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useBillReads, type BillPage } from "./queries";

export type BillDialogKind = "preview" | "send" | "share";

export const BILL_FAILED = "The bill could not be created. Try again.";
const PX_PER_PT = 4 / 3;
const PREVIEW_WIDTH_PX = 360;
const TITLES: Record<BillDialogKind, string> = { preview: "Preview", send: "Send", share: "Share" };

export function useBillActions() {
  const reads = useBillReads();
  const receipt = useReceiptPrint();
  const guard = useMemo(() => oneJobAtATime(), []);
  const [open, setOpen] = useState<{ kind: BillDialogKind; id: string } | null>(null);

  const printers = useCallback(async (): Promise<DesktopPrinters> => {
    try {
      return { ...DESKTOP_PRINTERS_DEFAULTS, ...(await reads.printers()) };
    } catch {
      return DESKTOP_PRINTERS_DEFAULTS;
    }
  }, [reads]);

  const page = useCallback(
    async (id: string): Promise<BillPage> => {
      const bill = await reads.html(id);
      return { ...bill, html: await inlinePrintPictures(bill.html) };
    },
    [reads],
  );

  // A page printer chosen in the print flow prints the bill page on the chosen paper, silently
  // on the invoice printer when one is saved.
  const printAsPage = useCallback(
    async (id: string, paper: PagePaper) => {
      try {
        const [bill, saved] = await Promise.all([page(id), printers()]);
        await printPage(bill.html, {
          paper,
          copies: saved.copies,
          silent: !!saved.invoicePrinter,
          printer: saved.invoicePrinter,
        });
      } catch {
        toasts.error(BILL_FAILED);
      }
    },
    [page, printers],
  );

  const print = useCallback(
    (id: string) =>
      guard(async () => {
        try {
          await receipt.print(
            {
              label: `Bill ${id}`,
              // The roll's picture is the roll page of the bill's blocks; drawing it can fail
              // over to the same blocks as text.
              load: async (paper) => {
                const blocks = await reads.blocks(id);
                return { kind: "document", html: rollHtml(blocks, dotsOf(paper)), blocks };
              },
            },
            { page: (paper) => printAsPage(id, paper) },
          );
        } catch {
          toasts.error(BILL_FAILED);
        }
      }),
    [guard, receipt, reads, printAsPage],
  );

  const saved = (path: string | null | undefined) => {
    if (!path) return;
    showNotice({
      id: "bill-saved",
      tone: "info",
      text: `Saved to ${path}`,
      action: {
        label: "Show in folder",
        run: async () => {
          try {
            await revealSavedFile(path);
          } catch (e) {
            toasts.error(errorText(e));
          }
        },
      },
    });
  };

  const saveBill = (id: string, as: "pdf" | "png") =>
    guard(async () => {
      try {
        const [bill, settings] = await Promise.all([page(id), printers()]);
        const paper = settings.invoicePaper;
        saved(
          as === "pdf"
            ? await savePdf(bill.html, paper, bill.fileBase)
            : await savePng(bill.html, PAPERS[paper].widthPt, bill.fileBase),
        );
      } catch {
        toasts.error(BILL_FAILED);
      }
    });

  const whatsapp = (id: string) =>
    guard(async () => {
      try {
        await openShareText(await reads.whatsapp(id));
      } catch (e) {
        toasts.error(errorText(e));
      }
    });

  const dialogs: ReactNode = (
    <>
      {receipt.dialogs}
      {open && (
        <BillDialog
          kind={open.kind}
          load={() => page(open.id)}
          paper={() => printers().then((p) => p.invoicePaper)}
          onClose={() => setOpen(null)}
          onPrint={() => {
            setOpen(null);
            void print(open.id);
          }}
          onSave={(as) => void saveBill(open.id, as)}
          onWhatsapp={() => void whatsapp(open.id)}
        />
      )}
    </>
  );

  return {
    open: (kind: BillDialogKind | "print", id: string) => (kind === "print" ? void print(id) : setOpen({ kind, id })),
    whatsapp: (id: string) => void whatsapp(id),
    dialogs,
  };
}

function BillDialog(p: {
  kind: BillDialogKind;
  load: () => Promise<BillPage>;
  paper: () => Promise<PagePaper>;
  onClose: () => void;
  onPrint: () => void;
  onSave: (as: "pdf" | "png") => void;
  onWhatsapp: () => void;
}) {
  const [bill, setBill] = useState<BillPage | null>(null);
  const [paper, setPaper] = useState<PagePaper>("A4");
  const [failure, setFailure] = useState<string | null>(null);
  const { load, paper: readPaper, kind, onPrint } = p;

  useEffect(() => {
    let live = true;
    Promise.all([load(), readPaper()]).then(
      ([page, chosen]) => {
        if (!live) return;
        setBill(page);
        setPaper(chosen);
      },
      (e) => live && setFailure(errorText(e)),
    );
    return () => {
      live = false;
    };
    // Loaded once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (kind !== "preview") return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "p") {
        e.preventDefault();
        onPrint();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [kind, onPrint]);

  const size = PAPERS[paper];
  const scale = PREVIEW_WIDTH_PX / (size.widthPt * PX_PER_PT);
  return (
    <Dialog
      open
      title={TITLES[kind]}
      text={bill?.fileTitle || "Preview"}
      onClose={p.onClose}
      footer={
        <>
          {kind === "preview" && (
            <button type="button" className="btn" disabled={!bill} onClick={onPrint}>
              Print
            </button>
          )}
          <button type="button" className="btn" disabled={!bill} onClick={() => p.onSave("pdf")}>
            Save PDF
          </button>
          <button type="button" className="btn" disabled={!bill} onClick={() => p.onSave("png")}>
            Save image
          </button>
          <button type="button" className="btn-primary" onClick={p.onWhatsapp}>
            WhatsApp
          </button>
        </>
      }
    >
      {failure && (
        <p role="alert" className="text-sm text-danger">
          {failure}
        </p>
      )}
      {kind === "preview" && bill && (
        // The whole page, scaled down to the dialog's width.
        <div className="max-h-[60vh] overflow-auto rounded border border-line bg-white">
          <div style={{ width: PREVIEW_WIDTH_PX, height: size.heightPt * PX_PER_PT * scale }} className="overflow-hidden">
            <iframe
              title="Bill"
              sandbox=""
              srcDoc={wrapPaper(bill.html, paper)}
              className="block origin-top-left border-0 bg-white"
              style={{
                width: size.widthPt * PX_PER_PT,
                height: size.heightPt * PX_PER_PT,
                transform: `scale(${scale})`,
              }}
            />
          </div>
        </div>
      )}
    </Dialog>
  );
}
