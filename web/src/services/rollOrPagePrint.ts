// A paper that prints both ways through the receipt print flow: a roll printer prints its
// blocks, a page printer its page on A4 or A5 (a Letter printer takes the A4 page). A page
// that fails to print is told in a toast.
import { toasts } from "../shell/toasts";
import { errorText } from "../strings/messages";
import { printPage } from "./pagePrint";
import type { PrintOptions, PrintOutcome, PrintSource } from "./ReceiptPrint";
import type { DesktopPrinters } from "./receiptPrintFlow";
import { dotsOf } from "./receiptSending";

export interface RollOrPagePaper {
  // The print log's label.
  label: string;
  blocks: (roll: 58 | 80) => Promise<unknown[]>;
  page: (size: "A4" | "A5") => Promise<{ html: string }>;
  printers: () => Promise<DesktopPrinters>;
}

export function printRollOrPage(
  print: (source: PrintSource, options?: PrintOptions) => Promise<PrintOutcome>,
  paper: RollOrPagePaper,
): Promise<PrintOutcome> {
  return print(
    {
      label: paper.label,
      load: async (roll) => {
        const blocks = await paper.blocks(roll);
        // The roll look (with its font) loads when a roll is printed, not with the page.
        const { rollHtml } = await import("./rollHtml");
        return { kind: "document", html: rollHtml(blocks, dotsOf(roll)), blocks, plain: true };
      },
    },
    {
      page: async (chosen) => {
        try {
          const printers = await paper.printers();
          const size = chosen === "A5" ? "A5" : "A4";
          const page = await paper.page(size);
          await printPage(page.html, {
            paper: size,
            copies: printers.copies,
            silent: !!printers.invoicePrinter,
            printer: printers.invoicePrinter,
          });
        } catch (e) {
          toasts.error(errorText(e));
        }
      },
    },
  );
}
