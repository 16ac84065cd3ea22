// @vitest-environment jsdom
import { toast } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { button, click, fakeHost, fakeShop, field, fieldMessage, getByRole, hostFailure, press, queryByRole, refuse, renderRoutes, settle, type, until } from "../../../testing/pageKit";
import type { Geometry, LabelDesign, LabelRow, LabelSettings } from "./queries";
import { labelRow } from "./testing/labelRow";

afterEach(() => void toast.dismiss());

const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);

const PEN = labelRow("pen", { name: "Blue Pen", code: "P-1", barcode: "4006381333931", rate: 15000, onHand: 7000 });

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
    // A person's pause between the two changes, well inside the page's wait before it saves
    // (SAVE_DELAY_MS, 800 ms, in LabelsPage.tsx): the changes must still be saved as one.
    await settle();
    await click(getByRole("switch", "Date"));
    // The first save to arrive already holds both changes: a save per change would send the
    // size alone first.
    const saves = () => shop.commands.filter((c) => c.name === "labelSaveSettings");
    await until(() => expect(saves().length).toBeGreaterThan(0), 5000);
    expect(saves()).toHaveLength(1);
    expect((saves()[0].args as { settings: LabelSettings }).settings.design).toMatchObject({ preset: "r50x30", showDate: true });
  });

  // The purchase's lines: a tracked phone with two serials, and the pen bought as 3.5 units.
  const PHONE: LabelRow = { ...PEN, id: "phone", name: "Phone X", barcode: null, trackSerials: true };
  const PURCHASE = { rows: [PEN, PHONE], copies: { pen: 3, phone: 2 }, only: { phone: { serials: ["SN1", "SN2"], unnamed: 0 } }, number: "PUR-7" };

  it.each([
    ["one product", "?product=pen", "labelProductsByIds", { ids: ["pen"] }, [["Blue Pen", "1"]]],
    ["a search under low stock", "?search=%20pen%20&chip=low", "labelProducts", { search: "pen", chip: "low", limit: 400 }, [["Blue Pen", "1"]]],
    ["a search under another chip", "?search=pen&chip=recent", "labelProducts", { search: "pen", chip: "all", limit: 400 }, [["Blue Pen", "1"]]],
    ["a purchase", "?purchase=doc-1", "labelPurchaseLines", { documentId: "doc-1" }, [["Blue Pen", "3"], ["Phone X", "2"]]],
  ])("fills the queue from a link naming %s", async (_what, query, operation, args, queued) => {
    fakeHost({ list_printers: [] });
    const shop = labelShop();
    shop.answer("labelProductsByIds", [PEN]);
    shop.answer("labelPurchaseLines", PURCHASE);
    await renderRoutes({ at: `/inventory/labels${query}`, shop });
    for (const [name, copies] of queued) await until(() => expect(field(`Copies of ${name}`).value).toBe(copies));
    expect(shop.queries.filter((q) => q.name === operation).map((q) => q.args)).toContainEqual(args);
    if (operation === "labelPurchaseLines") {
      expect(toastTexts()).toContain("Queue filled from purchase PUR-7");
      // The purchase's serials go with the phone to the checks and the pages.
      await until(() => expect(shop.queries.some((q) => q.name === "labelChecks")).toBe(true));
      const checks = shop.queries.filter((q) => q.name === "labelChecks").at(-1)!.args;
      expect(checks.only).toEqual({ phone: { serials: ["SN1", "SN2"], unnamed: 0 } });
    }
  });

  it("says so when a link's products cannot be read", async () => {
    fakeHost({ list_printers: [] });
    const shop = labelShop();
    shop.answer("labelPurchaseLines", refuse("document.not_found"));
    await renderRoutes({ at: "/inventory/labels?purchase=gone", shop });
    await until(() => expect(toastTexts()).toContain("Could not print the labels"));
    expect(queryByRole("list", "Queue")).toBeNull();
  });

  it("ignores a link whose product is not a plain id", async () => {
    fakeHost({ list_printers: [] });
    const other = labelShop();
    await renderRoutes({ at: "/inventory/labels?product=%27%3B%20drop", shop: other });
    await until(() => expect(button("Add")).toBeTruthy());
    expect(other.queries.some((q) => q.name === "labelProductsByIds")).toBe(false);
  });

  // A shop whose label settings are kept between reads, as the worker keeps them.
  function keepingShop(first: LabelSettings) {
    let stored = first;
    const shop = labelShop();
    shop.answer("labelState", () => state(stored));
    shop.answer("labelSaveSettings", (args: { settings: LabelSettings }) => (stored = args.settings));
    return { shop, stored: () => stored };
  }

  it("keeps a template saved while a design change waits to be saved", async () => {
    fakeHost({ list_printers: [] });
    const { shop, stored } = keepingShop(SETTINGS);
    await renderRoutes({ at: "/inventory/labels", shop });
    await until(() => expect(button("Save as template")).toBeTruthy());
    type(field("Label size"), "r50x30");
    await click(button("Save as template"));
    type(field("Template name"), "Roll strips");
    await click(button("Save", getByRole("dialog")));
    await until(() => expect(stored().templates).toHaveLength(1));
    // Past the page's wait before it saves a design (800 ms): the template's save carried the
    // new size, and nothing sent after it takes the template away.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(stored().templates.map((t) => t.name)).toEqual(["Roll strips"]);
    expect(stored().design).toMatchObject({ preset: "r50x30" });
    expect(stored().templates[0].design).toMatchObject({ preset: "r50x30" });
  });

  it("saves, renames, makes default and deletes a template at once", async () => {
    fakeHost({ list_printers: [] });
    const { shop, stored } = keepingShop(SETTINGS);
    await renderRoutes({ at: "/inventory/labels", shop });
    await until(() => expect(button("Save as template")).toBeTruthy());

    await click(button("Save as template"));
    await click(button("Save", getByRole("dialog")));
    expect(fieldMessage(field("Template name"))).toBe("Enter a name for the template.");
    type(field("Template name"), "  Shelf strips ");
    await click(button("Save", getByRole("dialog")));
    await until(() => expect(stored().templates).toHaveLength(1));
    expect(stored().templates[0]).toMatchObject({ name: "Shelf strips", design: { preset: "s3x7" } });
    const id = stored().templates[0].id;

    await until(() => expect(field("Template").value).toBe(id));
    await click(button("Make default"));
    await until(() => expect(stored().defaultTemplate).toBe(id));
    await click(button("Rename"));
    type(field("Template name"), "Shelf");
    await click(button("Save", getByRole("dialog")));
    await until(() => expect(stored().templates[0].name).toBe("Shelf"));

    await click(button("Delete"));
    await click(button("Delete", getByRole("alertdialog")));
    await until(() => expect(stored().templates).toEqual([]));
    expect(stored().defaultTemplate).toBeNull();
    expect(shop.commands.filter((c) => c.name === "labelSaveSettings")).toHaveLength(4);
  });

  it("opens with the default template's design and takes a chosen template's design", async () => {
    fakeHost({ list_printers: [] });
    const roll = { ...DESIGN, preset: "r50x30" };
    const { shop } = keepingShop({
      ...SETTINGS,
      templates: [
        { id: "a", name: "Roll", design: roll },
        { id: "b", name: "Sheet", design: DESIGN },
      ],
      defaultTemplate: "a",
    });
    await renderRoutes({ at: "/inventory/labels", shop });
    await until(() => expect(field("Label size").value).toBe("r50x30"));
    type(field("Template"), "b");
    await until(() => expect(field("Label size").value).toBe("s3x7"));
  });

  const CUSTOM: Geometry = { kind: "roll", labelW: 50, labelH: 30, columns: 1, rows: 1, gapX: 0, gapY: 0, marginLeft: 0, marginTop: 0, pageW: 0, pageH: 0 };

  it("takes a custom size within its bounds and refuses one outside them", async () => {
    fakeHost({ list_printers: [] });
    const { shop } = keepingShop({ ...SETTINGS, design: { ...DESIGN, custom: CUSTOM } });
    await renderRoutes({ at: "/inventory/labels", shop });
    await until(() => expect(field("Label size")).toBeTruthy());
    type(field("Label size"), "custom");
    await until(() => expect(field("Label width (mm)").value).toBe("50"));
    expect(queryByRole("textbox", "Rows per sheet")).toBeNull();

    for (const [label, text, refusal] of [
      ["Label width (mm)", "301", "Enter a number from 10 to 300, with at most two decimals."],
      ["Label width (mm)", "9.99", "Enter a number from 10 to 300, with at most two decimals."],
      ["Label width (mm)", "12.345", "Enter a number from 10 to 300, with at most two decimals."],
      ["Labels across", "13", "Enter a whole number from 1 to 12."],
      ["Labels across", "1.5", "Enter a whole number from 1 to 12."],
      ["Gap across (mm)", "30.01", "Enter a number from 0 to 30, with at most two decimals."],
      ["Left margin (mm)", "abc", "Enter a number from 0 to 60, with at most two decimals."],
    ]) {
      type(field(label), text);
      expect(fieldMessage(field(label)), `${label} ${text}`).toBe(refusal);
    }
    type(field("Label width (mm)"), "70.25");
    type(field("Labels across"), "2");
    type(field("Gap across (mm)"), "3");
    type(field("Left margin (mm)"), "1");
    await click(getByRole("radio", "Sheet"));
    await until(() => expect(field("Page width (mm)").value).toBe("210"));
    // The save that follows the last change holds the whole custom sheet.
    const lastSaved = () =>
      (shop.commands.filter((c) => c.name === "labelSaveSettings").at(-1)?.args as { settings: LabelSettings } | undefined)
        ?.settings.design;
    await until(() => expect(lastSaved()?.custom?.kind).toBe("sheet"), 5000);
    expect(lastSaved()?.preset).toBe("custom");
    expect(lastSaved()?.custom).toEqual({ ...CUSTOM, kind: "sheet", labelW: 70.25, columns: 2, gapX: 3, marginLeft: 1, pageW: 210, pageH: 297 });
  });

  it("shows the pages one at a time, with the start position and the fill", async () => {
    fakeHost({ list_printers: [] });
    const shop = labelShop();
    await renderRoutes({ at: "/inventory/labels", shop });
    await queuePen();
    await until(() => expect(button("Preview pages").disabled).toBe(false));
    await click(button("Preview pages"));
    const dialog = getByRole("dialog", "Label pages");
    expect(getByRole("img", "Page 1 of 2", dialog)).toBeTruthy();
    expect(button("Previous page", dialog).disabled).toBe(true);
    await click(button("Next page", dialog));
    expect(getByRole("img", "Page 2 of 2", dialog)).toBeTruthy();
    expect(button("Next page", dialog).disabled).toBe(true);

    type(field("Start position on the first sheet", dialog), "5");
    await until(() => expect((shop.queries.filter((q) => q.name === "labelPages").at(-1)!.args as { start: number }).start).toBe(5));
    await click(button("Fill the page", dialog));
    await click(button("Close", dialog));
    await until(() => expect(field("Copies of Blue Pen").value).toBe("19"));
  });

  it("sends a queue item's own warranty, kept within its unit's longest", async () => {
    fakeHost({ list_printers: [] });
    const shop = labelShop();
    await renderRoutes({ at: "/inventory/labels", shop });
    await queuePen();
    expect(queryByRole("spinbutton", "Warranty of Blue Pen")).toBeNull();
    await click(getByRole("switch", "Warranty"));
    type(field("Warranty unit of Blue Pen"), "years");
    type(field("Warranty of Blue Pen"), "50");
    await until(() => expect(field("Warranty of Blue Pen").value).toBe("10"));
    const asked = () => (shop.queries.filter((q) => q.name === "labelPages").at(-1)!.args as { queue: { warranty?: unknown }[] }).queue[0];
    await until(() => expect(asked().warranty).toEqual({ value: 10, unit: "years" }));
    type(field("Warranty unit of Blue Pen"), "months");
    await until(() => expect(asked().warranty).toEqual({ value: 10, unit: "months" }));
  });
});
