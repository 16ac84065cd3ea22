// The printer tests of the printer settings page: each a job for the receipt sender, with
// the overrides it needs and the action its log entry carries.
import { greyRampPage } from "../../services/greyRampPage";
import { inlinePrintPictures } from "../../services/pagePrint";
import type { JobOrLoad, Overrides, PrintJob, ReceiptSettings } from "../../services/receiptSending";

// What the bill test reads of the shop: the newest issued invoice and its two renderings.
export interface BillReads {
  lastBill: () => Promise<string | null>;
  html: (id: string) => Promise<string>;
  blocks: (id: string) => Promise<unknown[]>;
}

export interface PrinterTest {
  id: string;
  label: string;
  hint: string;
  // One button per variant (the grid's rolls, the code pages); one plain button otherwise.
  variants?: { label: string; value: string }[];
  job: (settings: ReceiptSettings, variant: string | undefined, now: Date, billId?: string) => JobOrLoad;
  // A test of a stored bill: the bill's id is looked up before anything is sent; when there
  // is none the notice shows and nothing is sent.
  bill?: { none: string };
  overrides?: (variant: string | undefined) => Overrides;
  action?: (variant: string | undefined) => string;
}

export const TESTS_HEADING = "Test the printer";

const two = (n: number) => String(n).padStart(2, "0");
const dateText = (d: Date) => `${two(d.getDate())}-${two(d.getMonth() + 1)}-${d.getFullYear()}`;
const timeText = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;

const title = { kind: "text", text: "VORN POS Test", align: "center", bold: true, size: 2 };

function quickBlocks(now: Date): unknown[] {
  const item = (name: string, qty: string, amount: string) => ({ kind: "item", name, amount, details: [qty] });
  return [
    title,
    { kind: "text", text: `${dateText(now)} ${timeText(now)}`, align: "center" },
    { kind: "rule" },
    item("Rice 5kg", "2 x 1,250.00", "2,500.00"),
    item("Sugar 1kg", "3 x 260.00", "780.00"),
    item("Tea leaves 400g", "1 x 690.50", "690.50"),
    { kind: "rule" },
    { kind: "columns", left: "Total", right: "3,970.50", bold: true },
    { kind: "columns", left: "Paid", right: "4,000.00" },
    { kind: "columns", left: "Change", right: "29.50" },
    { kind: "text", text: "Thank you", align: "center" },
  ];
}

function languageBlocks(settings: ReceiptSettings, now: Date): unknown[] {
  return [
    title,
    { kind: "text", text: dateText(now), align: "center" },
    { kind: "rule" },
    { kind: "columns", left: "Item", right: "1,234.50" },
    { kind: "columns", left: "Total", right: "12,345.67", bold: true },
    { kind: "text", text: "0123456789 Rs. 1,234.50" },
    { kind: "text", text: "ආයුබෝවන්" },
    { kind: "text", text: "வணக்கம்" },
    { kind: "rule" },
    { kind: "text", text: `${settings.paper} mm, ${settings.mode}`, align: "center" },
  ];
}

export const NO_BILL_YET = "There is no bill to print yet.";

// The bill as the receipt printer prints it: its page (pictures inlined, as the sandboxed
// drawing frame cannot fetch them) with the roll blocks to fall back on.
export function billJob(reads: BillReads, id: string): () => Promise<PrintJob> {
  return async () => {
    const [html, blocks] = await Promise.all([reads.html(id).then(inlinePrintPictures), reads.blocks(id)]);
    return { kind: "document", html, blocks };
  };
}

// The tests in the order the page lists them; the bill test reads the shop through `reads`.
export const printerTests = (reads: BillReads): PrinterTest[] => [
  {
    id: "quick",
    label: "Quick test",
    hint: "A short receipt with items, totals and a cut",
    job: (_s, _v, now) => ({ kind: "blocks", blocks: quickBlocks(now) }),
  },
  {
    id: "styles",
    label: "Text styles",
    hint: "Left, centre, right, bold, double size, underline",
    job: () => ({ kind: "body", test: "styles" }),
  },
  {
    id: "language",
    label: "Sinhala and numbers",
    hint: "A picture line and a font line, to check both modes",
    job: (s, _v, now) => ({ kind: "blocks", blocks: languageBlocks(s, now) }),
  },
  {
    id: "barcode",
    label: "Barcode and QR code",
    hint: "CODE128 and QR, if the printer supports them",
    job: () => ({ kind: "body", test: "barcode" }),
  },
  {
    id: "ramp",
    label: "Grey and line test",
    hint: "Grey steps 1 to 10. Steps 6 to 10 should print clearly",
    job: () => ({ kind: "document", html: greyRampPage(), plain: true }),
  },
  {
    id: "strip",
    label: "Darkness levels 5 to 10",
    hint: "The grey steps at each level in one print. Pick the best level",
    job: () => ({ kind: "body", test: "darkness" }),
  },
  {
    id: "grid",
    label: "Width and density grid",
    hint: "A full width box with a ruler. Print it for both rolls and keep the one that fits",
    variants: [
      { label: "58 mm", value: "58" },
      { label: "80 mm", value: "80" },
    ],
    job: () => ({ kind: "body", test: "widthGrid" }),
    overrides: (v) => ({ paper: v === "58" ? 58 : 80, cut: true }),
    action: (v) => `Width and density grid ${v} mm`,
  },
  {
    id: "codePage",
    label: "Code page table",
    hint: "Characters 128 to 255. Keep the page that shows readable letters",
    variants: [
      { label: "858", value: "cp858" },
      { label: "437", value: "cp437" },
      { label: "1252", value: "cp1252" },
    ],
    job: () => ({ kind: "body", test: "codePage" }),
    action: (v) => `Code page table ${v?.slice(2)}`,
  },
  {
    id: "feedCut",
    label: "Feed and cut",
    hint: "Feeds 3 lines and cuts",
    job: () => ({ kind: "body", test: "feed" }),
    overrides: () => ({ cut: true }),
  },
  {
    id: "feedOnly",
    label: "Feed only",
    hint: "Feeds 3 lines, no cut",
    job: () => ({ kind: "body", test: "feed" }),
    overrides: () => ({ cut: false }),
  },
  {
    id: "drawer",
    label: "Open cash drawer",
    hint: "Only if a drawer is connected to the printer",
    job: () => ({ kind: "body", test: null }),
    overrides: () => ({ cut: false, feed: 0, drawer: true, copies: 1 }),
  },
  {
    id: "lastBill",
    label: "Print the last bill",
    hint: "A real bill, as the receipt printer prints it",
    bill: { none: NO_BILL_YET },
    job: (_s, _v, _now, id) => billJob(reads, id!),
  },
];

export const testAction = (test: PrinterTest, variant?: string) =>
  test.action ? test.action(variant) : `${TESTS_HEADING}: ${test.label}`;

// The code page test prints the table of the page its button names, whatever is saved.
export function settingsForTest(test: PrinterTest, settings: ReceiptSettings, variant?: string): ReceiptSettings {
  return test.id === "codePage" && variant ? { ...settings, codePage: variant as ReceiptSettings["codePage"] } : settings;
}
