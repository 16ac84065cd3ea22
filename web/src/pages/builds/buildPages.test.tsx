// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { blur, button, click, fakeShop, field, fieldMessage, getByRole, isChecked, press, refuse, renderRoutes, rows, type, until } from "../../../testing/pageKit";

const row = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  number: id.toUpperCase(),
  name: `Build ${id}`,
  partyId: null,
  partyName: null,
  status: "draft",
  builtOn: "2026-01-05",
  partCount: 3,
  price: 1800000,
  warranty: { value: 3, unit: "months" },
  cursor: ["2026-01-05", 1, id],
  ...extra,
});

const detail = (extra: Record<string, unknown> = {}) => ({
  id: "b1",
  number: "PC1",
  name: "Gaming PC",
  status: "draft",
  partyId: null,
  partyName: null,
  builtOn: "2026-01-05",
  builtByName: null,
  note: null,
  warranty: { value: 3, unit: "months" },
  parts: [{ id: "p1", description: "CPU", qty: 1000, unitPrice: 1000000, onHand: 5000, warranty: null }],
  canSeeCost: false,
  totals: { listTotal: 1000000, discountTotal: 0, price: 1000000, manual: false, taxTotal: 0, invoiceTotal: 1000000 },
  documents: [],
  sale: null,
  covers: [],
  returns: [],
  claimCount: 0,
  billKey: "b:b1",
  ...extra,
});

describe("build pages", { timeout: 40_000 }, () => {
  it("lists the builds with their sale state and asks again for the cancelled tab", async () => {
    const { shop } = await renderRoutes({
      at: "/builds",
      shop: fakeShop({
        buildPage: { rows: [row("pc1", { partyName: "Alice", status: "sold" }), row("pc2")], more: false },
        buildTotals: { count: 2, total: 3600000 },
      }),
    });
    await until(() => expect(rows("Builds")).toHaveLength(2), 15_000);
    expect(rows("Builds")[0]).toEqual(["PC1", "Build pc1", "Alice", "05-01-2026", "3", "Sold", "18,000.00"]);
    expect(rows("Builds")[1]).toContain("Not sold yet");
    await click(button("Cancelled"));
    await until(() =>
      expect(shop.queries.filter((q) => q.name === "buildPage").at(-1)?.args).toMatchObject({
        filters: { status: "void", hideVoid: false },
      }),
    );
  });

  it("makes an invoice only with a customer, and shows a refusal in the dialog", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1/sell",
      shop: fakeShop({
        buildDetail: detail(),
        partyOptions: { rows: [{ id: "alice", name: "Alice", phone: null, cursor: ["alice"] }], more: false },
        buildSell: refuse("build.already_sold"),
        buildSellForm: { build: { id: "b1", partyId: null, partyName: null }, serialParts: [], stale: [] },
      }),
    });
    // The page's first load brings the bill actions' code with it, which takes a while.
    await until(() => getByRole("dialog", "Make Invoice"), 15_000);
    const dialog = getByRole("dialog", "Make Invoice");
    expect((button("Create Invoice", dialog) as HTMLButtonElement).disabled).toBe(true);
    const select = dialog.querySelector("select") as HTMLSelectElement;
    await until(() => expect(select.options.length).toBe(2));
    select.value = "alice";
    select.dispatchEvent(new Event("change", { bubbles: true }));
    await click(button("Create Invoice", dialog));
    await until(() => expect(dialog.textContent).toContain("This build is already sold on an invoice."));
    expect(shop.commands.at(-1)).toEqual({ name: "buildSell", args: { id: "b1", partyId: "alice", serialPicks: {} } });
  });

  it("asks before voiding a sale and offers only what a sold build allows", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1",
      shop: fakeShop({
        buildDetail: detail({
          status: "sold",
          partyId: "alice",
          partyName: "Alice",
          billKey: null,
          documents: [{ id: "inv1", type: "invoice", number: "INV1", status: "issued", issueDate: "2026-01-06", total: 1000000 }],
          sale: { documentId: "inv1", number: "INV1", issueDate: "2026-01-06", total: 1000000, paid: 0, balance: 1000000, partyName: "Alice" },
        }),
        buildVoidSale: null,
      }),
    });
    await until(() => button("Void Sale"), 15_000);
    expect(document.body.textContent).not.toContain("Make Invoice");
    expect(document.body.textContent).not.toContain("Preview Bill");
    await click(button("Void Sale"));
    const dialog = getByRole("alertdialog", "Void sale?");
    await click(button("Void Sale", dialog));
    await until(() => expect(shop.commands.at(-1)).toEqual({ name: "buildVoidSale", args: { documentId: "inv1" } }));
  });
  const formLoad = (extra: Record<string, unknown> = {}) => ({
    build: {
      id: "b1",
      number: "PC1",
      name: "Gaming PC",
      status: "draft",
      partyId: null,
      partyName: null,
      builtOn: "2026-01-05",
      note: null,
      extras: null,
      manualTotal: 1800000,
      discount: null,
      warranty: { value: 3, unit: "months" },
      showPartPrices: true,
      builtBy: null,
      version: 4,
      parts: [
        { id: "p1", productId: "cpu", description: "CPU", qty: 1000, unitPrice: 1000000, discount: null, warranty: null, taxIds: null, taxRates: {}, serials: [], note: null },
        { id: "p2", productId: "ram", description: "RAM", qty: 2000, unitPrice: 500000, discount: null, warranty: null, taxIds: null, taxRates: {}, serials: [], note: null },
      ],
    },
    locked: false,
    nextNumber: "PC2",
    taxes: [],
    discountLevel: "overall",
    defaults: { warranty: { value: 3, unit: "months" }, builtOn: "2026-01-05", showPartPrices: true },
    staff: [],
    products: {
      cpu: { id: "cpu", service: false, tracksSerials: false },
      ram: { id: "ram", service: false, tracksSerials: false },
    },
    stale: [],
    canSeeCost: false,
    ...extra,
  });

  it("clears a typed final price when a part changes, and saves the build following its parts", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1/edit",
      shop: fakeShop({ buildFormLoad: formLoad(), buildSave: { id: "b1" }, buildDetail: detail() }),
    });
    await until(() => getByRole("list", "Parts"), 15_000);
    expect(document.body.textContent).toContain("Build price (Typed price)");
    expect(document.body.textContent).toContain("18,000.00");
    const ram = getByRole("listitem", "RAM");
    const qty = field("Qty", ram);
    type(qty, "3");
    blur(qty);
    await until(() => expect(document.body.textContent).toContain("The typed final price was cleared because a part changed."));
    expect(document.body.textContent).not.toContain("Typed price");
    expect(document.body.textContent).toContain("25,000.00");
    press("s", { ctrlKey: true });
    await until(() => expect(shop.commands.at(-1)?.name).toBe("buildSave"));
    const saved = shop.commands.at(-1)!.args as { input: { manualTotal: unknown; parts: { id: string; qty: number }[] }; expectedVersion: number };
    expect(saved.input.manualTotal).toBeNull();
    expect(saved.input.parts.map((p) => [p.id, p.qty])).toEqual([["p1", 1000], ["p2", 3000]]);
    expect(saved.expectedVersion).toBe(4);
  });

  // 10% VAT and 2% withheld on the CPU's 10,000.00; 5% held within the RAM's 10,000.00.
  const taxRows = [
    ["Parts total", "20,000.00"],
    ["Services total", "0.00"],
    ["Discount", "0.00"],
    ["Build price", "20,000.00"],
    ["VAT", "1,000.00"],
    ["WHT", "(-) 200.00"],
    ["GST (incl.)", "476.19"],
    ["Invoice total", "20,800.00"],
  ];
  it.each([
    ["with", true, [...taxRows, ["Cost", "14,000.00"], ["Profit", "6,000.00"]]],
    ["without", false, taxRows],
  ])("shows each tax and the invoice total, cost and profit only %s cost visibility", async (_id, canSeeCost, expected) => {
    const load = formLoad({
      build: { ...formLoad().build, manualTotal: null },
      taxes: [
        { id: "vat", name: "VAT", rateBp: 1000, inclusive: false, withholding: false },
        { id: "gst", name: "GST", rateBp: 500, inclusive: true, withholding: false },
        { id: "wht", name: "WHT", rateBp: 200, inclusive: false, withholding: true },
      ],
      products: {
        cpu: { id: "cpu", service: false, tracksSerials: false, taxIds: ["vat", "wht"], ...(canSeeCost ? { cost: 800000 } : {}) },
        ram: { id: "ram", service: false, tracksSerials: false, taxIds: ["gst"], ...(canSeeCost ? { cost: 300000 } : {}) },
      },
      canSeeCost,
    });
    await renderRoutes({ at: "/builds/b1/edit", shop: fakeShop({ buildFormLoad: load }) });
    await until(() => getByRole("list", "Parts"), 15_000);
    const list = document.querySelector('dl[aria-label="Price"]')!;
    expect([...list.querySelectorAll("dt")].map((dt) => [dt.textContent, dt.nextElementSibling?.textContent])).toEqual(expected);
  });

  it("edits a part's own taxes over its product's, and the price box and the save follow", async () => {
    const load = formLoad({
      build: { ...formLoad().build, manualTotal: null },
      taxes: [
        { id: "vat", name: "VAT", rateBp: 1000, inclusive: false, withholding: false },
        { id: "gst", name: "GST", rateBp: 500, inclusive: true, withholding: false },
      ],
      products: {
        cpu: { id: "cpu", service: false, tracksSerials: false, taxIds: ["vat"] },
        ram: { id: "ram", service: false, tracksSerials: false, taxIds: ["gst"] },
      },
    });
    const { shop } = await renderRoutes({ at: "/builds/b1/edit", shop: fakeShop({ buildFormLoad: load, buildSave: { id: "b1" }, buildDetail: detail() }) });
    await until(() => getByRole("list", "Parts"), 15_000);
    const box = () => {
      const list = document.querySelector('dl[aria-label="Price"]')!;
      return [...list.querySelectorAll("dt")].slice(4).map((dt) => [dt.textContent, dt.nextElementSibling?.textContent]);
    };
    expect(box()).toEqual([["VAT", "1,000.00"], ["GST (incl.)", "476.19"], ["Invoice total", "21,000.00"]]);
    const ram = getByRole("listitem", "RAM");
    expect(ram.textContent).toContain("Taxes (product's)");
    expect(isChecked(getByRole("checkbox", "GST", ram))).toBe(true);
    await click(getByRole("checkbox", "VAT", ram));
    await click(getByRole("checkbox", "GST", ram));
    await until(() => expect(box()).toEqual([["VAT", "2,000.00"], ["Invoice total", "22,000.00"]]));
    expect(ram.textContent).not.toContain("Taxes (product's)");
    expect(isChecked(getByRole("checkbox", "VAT", getByRole("listitem", "CPU")))).toBe(true);
    press("s", { ctrlKey: true });
    await until(() => expect(shop.commands.at(-1)?.name).toBe("buildSave"));
    const saved = shop.commands.at(-1)!.args as { input: { parts: { id: string; taxIds: string[] | null }[] } };
    expect(saved.input.parts.map((p) => [p.id, p.taxIds])).toEqual([["p1", null], ["p2", ["vat"]]]);
  });

  // The CPU's own VAT of 12.5% as stored; the RAM on its product's GST (5% held within).
  const ratedLoad = () =>
    formLoad({
      build: {
        ...formLoad().build,
        manualTotal: null,
        parts: [
          { ...formLoad().build.parts[0], taxIds: ["vat"], taxRates: { vat: 1250 } },
          formLoad().build.parts[1],
        ],
      },
      taxes: [
        { id: "vat", name: "VAT", rateBp: 1000, inclusive: false, withholding: false, level: "item" },
        { id: "gst", name: "GST", rateBp: 500, inclusive: true, withholding: false, level: "item" },
      ],
      products: {
        cpu: { id: "cpu", service: false, tracksSerials: false, taxIds: ["vat"] },
        ram: { id: "ram", service: false, tracksSerials: false, taxIds: ["gst"] },
      },
    });
  const taxBox = () => {
    const list = document.querySelector('dl[aria-label="Price"]')!;
    return [...list.querySelectorAll("dt")].slice(4).map((dt) => [dt.textContent, dt.nextElementSibling?.textContent]);
  };
  type SavedParts = { input: { parts: { id: string; taxIds: string[] | null; taxRates?: Record<string, number> }[] } };
  const savedTaxes = (args: unknown) => (args as SavedParts).input.parts.map((p) => [p.id, p.taxIds, p.taxRates]);

  it("shows a part's stored tax rate and saves it back as it was", async () => {
    const { shop } = await renderRoutes({ at: "/builds/b1/edit", shop: fakeShop({ buildFormLoad: ratedLoad(), buildSave: { id: "b1" }, buildDetail: detail() }) });
    await until(() => getByRole("list", "Parts"), 15_000);
    const cpu = getByRole("listitem", "CPU");
    expect((field("VAT rate", cpu) as HTMLInputElement).value).toBe("12.5%");
    expect((field("GST rate", getByRole("listitem", "RAM")) as HTMLInputElement).value).toBe("5%");
    expect(taxBox()).toEqual([["VAT", "1,250.00"], ["GST (incl.)", "476.19"], ["Invoice total", "21,250.00"]]);
    type(field("Build Name"), "Gaming PC 2");
    press("s", { ctrlKey: true });
    await until(() => expect(shop.commands.at(-1)?.name).toBe("buildSave"));
    expect(savedTaxes(shop.commands.at(-1)!.args)).toEqual([["p1", ["vat"], { vat: 1250 }], ["p2", null, undefined]]);
  });

  it("edits a part's tax rate into the price box and the save, and holds the save on a rate above 100%", async () => {
    const { shop } = await renderRoutes({ at: "/builds/b1/edit", shop: fakeShop({ buildFormLoad: ratedLoad(), buildSave: { id: "b1" }, buildDetail: detail() }) });
    await until(() => getByRole("list", "Parts"), 15_000);
    const cpu = getByRole("listitem", "CPU");
    const ram = getByRole("listitem", "RAM");
    // The RAM's GST at 8% makes the product's taxes the part's own; the CPU typed back to
    // VAT's own 10% keeps no rate of its own.
    const gst = field("GST rate", ram);
    type(gst, "8");
    blur(gst);
    const vat = field("VAT rate", cpu);
    type(vat, "10");
    blur(vat);
    await until(() => expect(taxBox()).toEqual([["VAT", "1,000.00"], ["GST (incl.)", "740.74"], ["Invoice total", "21,000.00"]]));
    expect(ram.textContent).not.toContain("Taxes (product's)");

    type(vat, "150");
    expect(fieldMessage(vat)).toBe("Enter a valid percentage between 0 and 100.");
    press("s", { ctrlKey: true });
    // The form's own refusal above names the field's.
    const alerts = () => [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent);
    await until(() => expect(alerts()).toEqual(["Enter a valid percentage between 0 and 100.", "Enter a valid percentage between 0 and 100."]));
    expect(shop.commands.filter((c) => c.name === "buildSave")).toHaveLength(0);

    type(vat, "0");
    blur(vat);
    await until(() => expect(taxBox()).toEqual([["VAT", "0.00"], ["GST (incl.)", "740.74"], ["Invoice total", "20,000.00"]]));
    press("s", { ctrlKey: true });
    await until(() => expect(shop.commands.at(-1)?.name).toBe("buildSave"));
    expect(savedTaxes(shop.commands.at(-1)!.args)).toEqual([["p1", ["vat"], { vat: 0 }], ["p2", ["gst"], { gst: 800 }]]);
  });

  it("gives a tax chosen for the whole invoice no rate of a part's own", async () => {
    const rated = ratedLoad();
    const load = {
      ...rated,
      taxes: [{ id: "cess", name: "Cess", rateBp: 100, inclusive: false, withholding: false, level: "overall" }],
      build: { ...rated.build, parts: rated.build.parts.map((p) => ({ ...p, taxIds: ["cess"], taxRates: {} })) },
    };
    await renderRoutes({ at: "/builds/b1/edit", shop: fakeShop({ buildFormLoad: load }) });
    await until(() => getByRole("list", "Parts"), 15_000);
    const cpu = getByRole("listitem", "CPU");
    expect(isChecked(getByRole("checkbox", "Cess", cpu))).toBe(true);
    expect(() => field("Cess rate", cpu)).toThrow("No field");
    expect(taxBox()).toEqual([["Cess", "200.00"], ["Invoice total", "20,200.00"]]);
  });

  it("asks for a name and opens a build that is not a draft as a notice", async () => {
    await renderRoutes({ at: "/builds/b1/edit", shop: fakeShop({ buildFormLoad: formLoad({ locked: true }) }) });
    await until(() => expect(document.body.textContent).toContain("Only a draft build can be changed."), 15_000);
    expect(document.body.textContent).not.toContain("Set final price");
  });

  it("keeps the form of a build locked elsewhere, saves with the version it opened with, and shows the refusal", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1/edit",
      shop: fakeShop({ buildFormLoad: formLoad(), buildSave: refuse("build.locked") }),
    });
    await until(() => getByRole("list", "Parts"), 15_000);
    const name = field("Build Name");
    type(name, "Gaming PC, second desk");
    // An estimate issued on another screen: the form's data is read again.
    const before = shop.queries.filter((q) => q.name === "buildFormLoad").length;
    shop.answer("buildFormLoad", formLoad({ locked: true, build: { ...formLoad().build, status: "estimated", version: 5 } }));
    shop.link.deliver({ kind: "changed", topics: ["builds"] });
    await until(() => expect(shop.queries.filter((q) => q.name === "buildFormLoad").length).toBeGreaterThan(before));
    expect((field("Build Name") as HTMLInputElement).value).toBe("Gaming PC, second desk");
    press("s", { ctrlKey: true });
    await until(() => expect(document.body.textContent).toContain("Only a draft build can change; this one has an estimate or invoice, or is cancelled."));
    expect(document.body.textContent).not.toContain("build.locked");
    expect(shop.commands.at(-1)).toMatchObject({ name: "buildSave", args: { id: "b1", expectedVersion: 4 } });
  });

  it("refuses a name left blank before saving", async () => {
    const { shop } = await renderRoutes({ at: "/builds/new", shop: fakeShop({ buildFormLoad: formLoad({ build: null }) }) });
    await until(() => getByRole("list", "Parts"), 15_000);
    press("s", { ctrlKey: true });
    await until(() => expect(document.body.textContent).toContain("Please Enter Build Name"));
    expect(shop.commands.filter((c) => c.name === "buildSave")).toHaveLength(0);
  });

  it("refuses the same serial number twice in the sale dialog", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1/sell",
      shop: fakeShop({
        buildDetail: detail({ partyId: "alice", partyName: "Alice" }),
        buildSellForm: {
          build: { id: "b1", partyId: "alice", partyName: "Alice" },
          serialParts: [
            { partId: "p1", productId: "ssd", productName: "SSD", units: 1, serialsInStock: 3, required: 1, picks: [] },
            { partId: "p2", productId: "ssd", productName: "SSD", units: 1, serialsInStock: 3, required: 1, picks: [] },
          ],
          stale: [],
        },
        editorFindSerial: (args: { code: string }) => ({ id: args.code.toLowerCase(), serial: args.code }),
        editorSerials: { rows: [], more: false },
        buildSell: { documentId: "inv1" },
      }),
    });
    await until(() => getByRole("dialog", "Make Invoice"), 15_000);
    const dialog = getByRole("dialog", "Make Invoice");
    await until(() => field("Scan a serial number", dialog));
    const scan = field("Scan a serial number", dialog);
    const enter = async (code: string) => {
      type(scan, code);
      press("Enter", {}, scan);
      await until(() => expect((scan as HTMLInputElement).value === "" || dialog.textContent?.includes("already chosen")).toBe(true));
    };
    await enter("S1");
    await until(() => expect(dialog.textContent).toContain("SSD — 1 of 1"));
    await enter("S1");
    await until(() => expect(dialog.textContent).toContain("S1 is already chosen for this build."));
    expect(button("Create Invoice", dialog).disabled).toBe(true);
    await enter("S2");
    await until(() => expect(button("Create Invoice", dialog).disabled).toBe(false));
    await click(button("Create Invoice", dialog));
    await until(() =>
      expect(shop.commands.at(-1)).toEqual({ name: "buildSell", args: { id: "b1", partyId: "alice", serialPicks: { p1: ["s1"], p2: ["s2"] } } }),
    );
  });
  it("opens a claim's refund on its part and serial number, and returns just that unit", async () => {
    const sold = detail({
      status: "sold",
      partyId: "alice",
      partyName: "Alice",
      billKey: null,
      documents: [{ id: "inv1", type: "invoice", number: "INV1", status: "issued", issueDate: "2026-01-06", total: 1000000 }],
      sale: { documentId: "inv1", number: "INV1", issueDate: "2026-01-06", total: 1000000, paid: 0, balance: 1000000, partyName: "Alice" },
    });
    const { shop } = await renderRoutes({
      at: "/builds/b1/return?line=l2&serial=s2",
      shop: fakeShop({
        buildDetail: sold,
        buildReturnable: {
          lines: [
            { lineId: "l1", description: "CPU", returnable: 1000, unitPrice: 900000, price: 900000, serials: [] },
            { lineId: "l2", description: "SSD", returnable: 2000, unitPrice: 50000, price: 100000, serials: [{ id: "s1", serial: "S1" }, { id: "s2", serial: "S2" }] },
          ],
        },
        buildReturn: { returnId: "sr1", number: null, faulty: 0, writtenOff: 0 },
      }),
    });
    await until(() => getByRole("dialog", "Return Parts"), 15_000);
    const dialog = getByRole("dialog", "Return Parts");
    await until(() => expect(dialog.textContent).toContain("S2"));
    await click(button("Return", dialog));
    await until(() =>
      expect(shop.commands.at(-1)).toEqual({
        name: "buildReturn",
        args: { id: "b1", mode: [{ lineId: "l2", qty: 1000, serialIds: ["s2"] }], faulty: null },
      }),
    );
  });
});
