// @vitest-environment jsdom
import { toast } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { button, click, fakeHost, fakeShop, field, getByRole, hostFailure, press, refuse, renderRoutes, settle, type, until } from "../../../testing/pageKit";
import type { LabelDesign, LabelRow, LabelSettings } from "./queries";

afterEach(() => void toast.dismiss());

const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);

const PEN: LabelRow = {
  id: "pen",
  name: "Blue Pen",
  code: "P-1",
  barcode: "4006381333931",
  rate: 15000,
  onHand: 7000,
  variant: "",
  trackSerials: false,
  category: null,
  createdAt: 0,
  updatedAt: 0,
  warrantyValue: 0,
  warrantyUnit: "months",
};

const DESIGN = { preset: "s3x7", fontScale: 1, barcode: "auto", align: "center", nameLines: 2, extraLine: "", showName: true } as unknown as LabelDesign;
const SETTINGS: LabelSettings = { design: DESIGN, templates: [], defaultTemplate: null, history: [], lastPrintedAt: null, printer: null };
const PAGES = {
  html: "<html><head><style></style></head><body><section class=pg></section><section class=pg></section></body></html>",
  pageMm: { width: 210, height: 297 },
  pages: 2,
  labels: 20,
  fill: 18,
  size: "A4 3 x 7 (63.5 x 38.1 mm)",
  problems: [{ kind: "codeTaken", name: "Blue Pen", code: "P-1" }],
  warnings: [],
};

const state = (settings: LabelSettings) => ({
  settings,
  shop: { name: "Corner Shop", currency: "LKR" },
  presets: [
    { id: "s3x7", name: "A4 3 x 7 (63.5 x 38.1 mm)" },
    { id: "r50x30", name: "Roll 50 x 30 mm" },
  ],
});

const labelShop = (pages: unknown = PAGES) =>
  fakeShop({
    labelState: state(SETTINGS),
    labelProducts: { rows: [PEN], total: 1, more: false, ids: ["pen"] },
    labelFilters: { categories: [], suppliers: [] },
    labelChecks: { units: {}, codeTaken: ["pen"] },
    labelPages: pages,
    labelScan: (args: { code: string }) => (args.code === "4006381333931" ? { kind: "row", row: PEN } : { kind: "unknown" }),
    labelSaveSettings: (args: { settings: LabelSettings }) => args.settings,
  });

async function queuePen() {
  await until(() => expect(button("Add")).toBeTruthy());
  await click(button("Add"));
  await until(() => expect(field("Copies of Blue Pen").value).toBe("1"));
}

describe("the labels page", { timeout: 20_000 }, () => {
  it("queues by list and by scan, fills the page and saves the pages from slot 5 as a PDF", async () => {
    const host = fakeHost({ list_printers: [], print_to_pdf: new Uint8Array([37, 80, 68, 70]), file_save_as: "/home/shop/Labels.pdf" });
    const shop = labelShop();
    await renderRoutes({ at: "/inventory/labels", shop });
    await queuePen();

    type(field("Scan a barcode"), "4006381333931");
    press("Enter", {}, field("Scan a barcode"));
    await until(() => expect(field("Copies of Blue Pen").value).toBe("2"));
    type(field("Scan a barcode"), "nope");
    press("Enter", {}, field("Scan a barcode"));
    await until(() => expect(toastTexts()).toContain("No Product found with the Barcode nope"));

    type(field("Start position"), "5");
    await until(() => expect(getByRole("status", /labels/).textContent).toBe("1 products, 20 labels, 2 sheets"));
    expect(getByRole("list", "Notes").textContent).toBe("Blue Pen: printed without a barcode, because another product uses the code P-1.");
    await click(button("Fill the page"));
    await until(() => expect(field("Copies of Blue Pen").value).toBe("20"));

    await click(button("Save PDF"));
    await until(() => expect(host.calls.map((c) => c.command)).toContain("file_save_as"));
    const pdf = host.calls.find((c) => c.command === "print_to_pdf")!;
    expect(pdf.args["x-page-mm"]).toBe("210x297");
    expect(host.calls.find((c) => c.command === "file_save_as")!.args["x-name"]).toBe("Labels.pdf");
    const asked = shop.queries.filter((c) => c.name === "labelPages").at(-1)!.args as { start: number; queue: { copies: number }[] };
    expect(asked.start).toBe(5);
    expect(asked.queue[0].copies).toBe(20);
  });

  it.each([
    ["print.no_printer", "The chosen printer is not on this PC. Choose another in Label design, More options."],
    ["paper.bad_size", "Something went wrong. Please try again."],
  ])("tells why a print failed with %s", async (key, text) => {
    fakeHost({ list_printers: [], print_html: hostFailure(key) });
    const shop = labelShop();
    shop.answer("labelState", state({ ...SETTINGS, printer: "Zebra" }));
    await renderRoutes({ at: "/inventory/labels", shop });
    await queuePen();
    await click(button("Print"));
    await until(() => expect(toastTexts()).toContain(text));
  });

  it("refuses a queue of too many labels with the worker's limit", async () => {
    fakeHost({ list_printers: [] });
    await renderRoutes({ at: "/inventory/labels", shop: labelShop(refuse("labels.too_many")) });
    await queuePen();
    await click(button("Print"));
    await until(() => expect(toastTexts()).toContain("That is more than 20,000 labels. Print in parts."));
  });

  it("saves two quick design changes once, with the last", async () => {
    fakeHost({ list_printers: [] });
    const shop = labelShop();
    await renderRoutes({ at: "/inventory/labels", shop });
    await until(() => expect(field("Label size")).toBeTruthy());
    type(field("Label size"), "r50x30");
    await settle();
    await click(getByRole("switch", "Date"));
    await new Promise((r) => setTimeout(r, 1200));
    await settle();
    const saves = shop.commands.filter((c) => c.name === "labelSaveSettings");
    expect(saves).toHaveLength(1);
    expect((saves[0].args as { settings: LabelSettings }).settings.design).toMatchObject({ preset: "r50x30", showDate: true });
  });
});
