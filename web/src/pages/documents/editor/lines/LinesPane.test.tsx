// @vitest-environment jsdom
import { act } from "react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  alertText,
  blur,
  button,
  click,
  fakeShop,
  field,
  fieldMessage,
  focus,
  getByRole,
  press,
  queryByRole,
  render,
  settle,
  STAFF_MODE_OFF_SESSION,
  type,
  until,
  type Answers,
} from "../../../../../testing/pageKit";
import { setTerminal } from "../../../../shell/displayPrefs";
import { deliverScan } from "../../../../shell/kit/scanner";
import { StaffSessionProvider } from "../../../../shell/StaffSession";
import { errorText } from "../../../../strings/messages";
import type { DraftLine } from "../../model/draftModel";
import type { EditorLoad, EditorSession } from "../editorSession";
import { EditorHarness, makeView } from "../testing/editorHarness";
import type { EditorProduct, ScanAnswer } from "../../queries";
import { LinesPane } from "./LinesPane";
import { FIRST_ROWS, ROWS_PER_TURN, rowTurns } from "./useRowChunks";

const product = (id: string, name: string, more: Partial<EditorProduct> = {}): EditorProduct => ({
  id,
  name,
  code: null,
  barcode: null,
  unit: "Pcs",
  kind: "item",
  saleRate: 100000,
  buyRate: 80000,
  commissionBp: 0,
  inventoryEnabled: true,
  onHand: 20000,
  variantParent: false,
  ownerPartnerId: null,
  trackSerials: false,
  batchMode: "off",
  trackMadeOn: false,
  ...more,
});

const PEN = product("pen", "Blue Pen", { saleRate: 2500 });
const PHONE = product("phone", "Nova Phone", { trackSerials: true });
const RICE = product("rice", "Rice Bag", { batchMode: "track" });

const line = (productId: string | null, description: string, qty: number, rate: number, more: Partial<DraftLine> = {}) =>
  ({ productId, description, qty, rate, listRate: rate, taxIds: [], ...more }) as DraftLine;

async function mount(view: EditorLoad, answers: Answers = {}) {
  const shop = fakeShop({
    staffStart: STAFF_MODE_OFF_SESSION,
    staffSession: STAFF_MODE_OFF_SESSION,
    editorLineStock: {},
    editorLineOwners: {},
    ...answers,
  });
  let session!: EditorSession;
  await render(
    <StaffSessionProvider>
      {() => (
        <EditorHarness view={view} today="2026-03-01" onSession={(s) => (session = s)}>
          <LinesPane />
          <Toaster />
        </EditorHarness>
      )}
    </StaffSessionProvider>,
    { shop },
  );
  await until(() => getByRole("table", "Lines"));
  return { shop, lines: () => session.model.state.lines, state: () => session.model.state };
}

const scan = (code: string) => act(() => deliverScan(code));

describe("scanning into the lines", () => {
  const scans: Record<string, ScanAnswer> = {
    PEN1: { kind: "add", product: PEN },
    IMEI1: { kind: "unit", product: PHONE, unit: { id: "u1", serial: "IMEI1" } },
    NOPE: { kind: "unknown", code: "NOPE" },
    SOLD: { kind: "refuse", text: "Serial number SOLD (Nova Phone) is already sold." },
  };
  const answers = { editorScan: ({ code }: { code: string }) => scans[code] } as Answers;

  it("adds a product scanned twice as one line of 2, a picked one as a new line", async () => {
    const { shop, lines } = await mount(makeView("invoice"), {
      ...answers,
      editorProducts: [PEN],
    });
    await scan("PEN1");
    await scan("PEN1");
    await until(() => expect(lines().map((l) => [l.description, l.qty])).toEqual([["Blue Pen", 2000]]));
    expect(shop.queries.find((q) => q.name === "editorScan")?.args).toEqual({ code: "PEN1", use: "sell" });

    const box = field("Search or scan an item");
    type(box, "pen");
    await until(() => getByRole("option", /Blue Pen/));
    press("Enter", {}, box);
    await until(() => expect(lines().map((l) => l.qty)).toEqual([1000, 2000]));
    expect(box.value).toBe("");
  });

  it("names a repair job's technician on the services added to its bill, picked or scanned", async () => {
    const FIX = product("fix", "Screen fitting", { kind: "service", inventoryEnabled: false, commissionBp: 1000 });
    const CLEAN = product("clean", "Cleaning", { kind: "service", inventoryEnabled: false });
    const view = makeView("invoice", {
      repairJob: { id: "rj1", number: "RJ-1", status: "in_progress", partyId: "c1", delivered: false, technician: { staffId: "ann", name: "Ann" } },
    });
    const { lines } = await mount(view, {
      editorScan: ({ code }: { code: string }) => ({ kind: "add", product: code === "FIX" ? FIX : PEN }),
      editorProducts: [CLEAN],
    });
    await scan("FIX");
    await scan("PEN1");
    const box = field("Search or scan an item");
    type(box, "clean");
    await until(() => getByRole("option", /Cleaning/));
    press("Enter", {}, box);
    await until(() => expect(lines()).toHaveLength(3));
    expect(Object.fromEntries(lines().map((l) => [l.description, l.technician ?? null]))).toEqual({
      "Screen fitting": { staffId: "ann", name: "Ann", commission: { kind: "percent", value: 1000 } },
      "Blue Pen": null,
      Cleaning: { staffId: "ann", name: "Ann", commission: null },
    });
  });

  it.each([
    ["an unknown code", "NOPE", "No Product found with the Barcode NOPE"],
    ["a refused serial", "SOLD", "Serial number SOLD (Nova Phone) is already sold."],
  ])("shows %s in the message bar and adds nothing", async (_case, code, text) => {
    const { lines } = await mount(makeView("invoice"), answers);
    await scan(code);
    await until(() => expect(alertText()).toBe(text));
    expect(lines()).toEqual([]);
    if (code === "NOPE") expect(button("Add Product")).toBeTruthy();
    await click(button("Dismiss"));
    expect(queryByRole("alert")).toBeNull();
  });

  it("takes a serial unit once: the same unit again is already on the bill", async () => {
    const { lines } = await mount(makeView("invoice"), answers);
    await scan("IMEI1");
    await until(() => expect(lines().map((l) => l.serialNames)).toEqual([["IMEI1"]]));
    await scan("IMEI1");
    await until(() => expect(alertText()).toBe("Serial number IMEI1 is already on the bill."));
    expect(lines().map((l) => [l.qty, l.serialIds])).toEqual([[1000, ["u1"]]]);
  });

  it("adds nothing while a dialog is open", async () => {
    const { shop, lines } = await mount(makeView("invoice", { initial: { lines: [line("pen", "Blue Pen", 1000, 2500)] } }), {
      ...answers,
      editorProduct: PEN,
    });
    focus(getByRole("row", "Blue Pen"));
    press("F2");
    await until(() => getByRole("dialog", "Product Info"));
    await scan("PEN1");
    expect(shop.queries.some((q) => q.name === "editorScan")).toBe(false);
    expect(lines().map((l) => l.qty)).toEqual([1000]);
  });
});

describe("the item box", () => {
  it("keeps typed text with no match as a free line at the top", async () => {
    const { lines } = await mount(makeView("invoice", { initial: { lines: [line("pen", "Blue Pen", 1000, 2500)] } }), {
      editorProducts: [],
    });
    const box = field("Search or scan an item");
    type(box, "  Gift wrapping ");
    await until(() => expect(getByRole("listbox").textContent).toContain("No product matches. Press Enter to keep what you typed."));
    press("Enter", {}, box);
    await until(() => expect(lines().map((l) => [l.description, l.qty, l.rate, l.productId ?? null])).toEqual([
      ["Gift wrapping", 1000, 0, null],
      ["Blue Pen", 1000, 2500, "pen"],
    ]));
  });

  it("adds a variant chosen for a scanned group, and refuses buying a service that keeps no stock", async () => {
    const shirt = product("shirt", "Shirt", { variantParent: true });
    const small = product("shirt-s", "Shirt (S)", { buyRate: 60000 });
    const ironing = product("shirt-iron", "Shirt ironing", { kind: "service", inventoryEnabled: false });
    const { shop, lines } = await mount(makeView("purchase"), {
      editorScan: { kind: "variants", parent: shirt },
      editorVariants: [small, ironing],
    });
    await scan("SHIRT");
    await until(() => getByRole("dialog", "Choose a Size or Colour"));
    expect(shop.queries.find((q) => q.name === "editorScan")?.args).toEqual({ code: "SHIRT", use: "buy" });
    await until(() => button(/Shirt ironing/));
    await click(button(/Shirt ironing/));
    expect(alertText()).toBe(errorText({ code: "document.service_not_bought" }));
    await scan("SHIRT");
    await until(() => getByRole("dialog", "Choose a Size or Colour"));
    await until(() => button(/Shirt \(S\)/));
    await click(button(/Shirt \(S\)/));
    expect(lines().map((l) => [l.description, l.rate])).toEqual([["Shirt (S)", 60000]]);
    expect(queryByRole("alert")).toBeNull();
  });

  it("makes a new service from the typed name, refusing a rate that does not read", async () => {
    const made = product("svc-1", "Screen fitting", { kind: "service", inventoryEnabled: false, saleRate: 75000 });
    const { shop, lines } = await mount(makeView("invoice"), { editorProducts: [], editorCreateService: made });
    type(field("Search or scan an item"), "Screen fitting");
    await click(button("New service"));
    const dialog = getByRole("dialog", "New service");
    expect(field("Service name", dialog).value).toBe("Screen fitting");
    type(field("Rate (per Unit)", dialog), "7,5,0");
    await click(button("Save", dialog));
    expect(fieldMessage(field("Rate (per Unit)", dialog))).toBe(errorText({ code: "money.invalid" }));
    const editorCommands = () => shop.commands.filter((c) => c.name !== "staffStart");
    expect(editorCommands()).toEqual([]);
    type(field("Rate (per Unit)", dialog), "750");
    await click(button("Save", dialog));
    await until(() => expect(lines().map((l) => [l.description, l.rate, l.service])).toEqual([["Screen fitting", 75000, true]]));
    expect(editorCommands().map((c) => [c.name, c.args])).toEqual([
      ["editorCreateService", { name: "Screen fitting", rate: 75000, unit: "Pcs" }],
    ]);
  });
});

describe("the price cut", () => {
  it("keeps the list rate and turns a lower price into a discount that follows the quantity", async () => {
    const { lines } = await mount(makeView("invoice", { initial: { lines: [line("phone", "Nova Phone", 3000, 100000)] } }));
    const rate = field("Rate Nova Phone");
    focus(rate);
    type(rate, "900.00");
    blur(rate);
    expect(lines()[0]).toMatchObject({ rate: 100000, cutPerUnit: 10000, discount: { kind: "amount", minor: 30000 } });
    expect(rate.value).toBe("900.00");

    const qty = field("Qty Nova Phone");
    focus(qty);
    type(qty, "5");
    blur(qty);
    expect(lines()[0]).toMatchObject({ qty: 5000, rate: 100000, discount: { kind: "amount", minor: 50000 } });

    // A discount typed by hand stays through a change of quantity, and the cut goes.
    const disc = field("Disc. Nova Phone");
    focus(disc);
    type(disc, "400");
    blur(disc);
    focus(qty);
    type(qty, "6");
    blur(qty);
    expect(lines()[0]).toMatchObject({ qty: 6000, discount: { kind: "amount", minor: 40000 } });
    expect(lines()[0].cutPerUnit).toBeUndefined();
  });

  it("asks before a cut replaces an overall discount, and leaves the line when declined", async () => {
    const view = makeView("invoice", {
      initial: {
        overallDiscount: { kind: "percent", bp: 500 },
        lines: [line("phone", "Nova Phone", 1000, 100000), line("pen", "Blue Pen", 1000, 2500, { discount: { kind: "amount", minor: 100 } })],
      },
    });
    const { lines, state } = await mount(view);
    const rate = field("Rate Nova Phone");
    focus(rate);
    type(rate, "950");
    blur(rate);
    await until(() => getByRole("alertdialog"));
    await click(button("Cancel"));
    expect(lines()[0]).toMatchObject({ rate: 100000 });
    expect(lines()[0].discount).toBeUndefined();

    focus(rate);
    type(rate, "950");
    blur(rate);
    await until(() => getByRole("alertdialog"));
    expect(state()).toMatchObject({ discountLevel: "overall", overallDiscount: { kind: "percent", bp: 500 } });
    await click(button("Continue"));
    expect(lines()[0]).toMatchObject({ rate: 100000, discount: { kind: "amount", minor: 5000 } });
    expect(state().discountLevel).toBe("item");
    expect(state().overallDiscount).toBeUndefined();
    expect(lines()[1].discount).toBeUndefined();
  });

  it("takes a line discount from the keypad on a touch till", async () => {
    setTerminal("touch");
    try {
      const { lines } = await mount(makeView("invoice", { initial: { lines: [line("pen", "Blue Pen", 2000, 2500)] } }));
      await click(field("Disc. Blue Pen"));
      const pad = getByRole("dialog", "Line discount");
      await click(button("%", pad));
      await click(button("1", pad));
      await click(button("5", pad));
      await click(button("OK", pad));
      await settle();
      expect(lines()[0].discount).toEqual({ kind: "percent", bp: 1500 });
      expect(lines()[0].rate).toBe(2500);
    } finally {
      setTerminal("pc");
    }
  });

  it("takes the quantity and the rate from the keypad on a touch till, the system keyboard shut", async () => {
    setTerminal("touch");
    try {
      const { lines } = await mount(makeView("invoice", { initial: { lines: [line("pen", "Blue Pen", 2000, 2500)] } }));
      const keyIn = async (label: string, keys: string[]) => {
        expect(field(label).getAttribute("inputmode")).toBe("none");
        await click(field(label));
        const pad = getByRole("dialog", label);
        for (const key of keys) await click(button(key, pad));
        await click(button("OK", pad));
        await settle();
      };
      await keyIn("Qty Blue Pen", ["3"]);
      expect(lines()[0].qty).toBe(3000);
      // A price below the list price is a cut: the rate stays and the line gets the discount.
      await keyIn("Rate Blue Pen", ["2", "0"]);
      expect(lines()[0]).toMatchObject({ qty: 3000, rate: 2500, discount: { kind: "amount", minor: 1500 } });
    } finally {
      setTerminal("pc");
    }
  });

  it("steps the quantity by whole units and never below 1", async () => {
    const { lines } = await mount(makeView("invoice", { initial: { lines: [line("pen", "Blue Pen", 2500, 2500)] } }));
    const less = button("Less Blue Pen");
    const tap = (el: HTMLElement) => {
      act(() => void el.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, button: 0 })));
      act(() => void el.dispatchEvent(new MouseEvent("pointerup", { bubbles: true, button: 0 })));
    };
    tap(less);
    expect(lines()[0].qty).toBe(1500);
    tap(less);
    expect(lines()[0].qty).toBe(1000);
    expect(less.disabled).toBe(true);
    tap(button("More Blue Pen"));
    expect(lines()[0].qty).toBe(2000);
  });

  it("refuses a quantity of 0 and keeps the line", async () => {
    const { lines } = await mount(makeView("invoice", { initial: { lines: [line("pen", "Blue Pen", 2000, 2500)] } }));
    const qty = field("Qty Blue Pen");
    focus(qty);
    type(qty, "0");
    blur(qty);
    expect(alertText()).toContain("Please enter the quantity greater than 0");
    expect(lines()[0].qty).toBe(2000);
  });
});

describe("removing a line", () => {
  it("puts a removed line back at its place through the undo toast", async () => {
    const view = makeView("invoice", {
      initial: { lines: ["Alpha", "Bravo", "Charlie"].map((name) => line(null, name, 1000, 100)) },
    });
    const { lines } = await mount(view);
    await click(button("Remove line", getByRole("row", "Bravo")));
    expect(lines().map((l) => l.description)).toEqual(["Alpha", "Charlie"]);
    await until(() => getByRole("button", "Undo"));
    await click(button("Undo"));
    await until(() => expect(lines().map((l) => l.description)).toEqual(["Alpha", "Bravo", "Charlie"]));
  });
});

describe("a long bill", () => {
  const ALL = FIRST_ROWS + ROWS_PER_TURN + 5;
  const long = () =>
    makeView("invoice", {
      initial: { lines: Array.from({ length: ALL }, (_, i) => line(null, `Line ${i + 1}`, 1000, 100)) },
    });
  const drawnRows = () => document.querySelectorAll("tr[data-line-row]").length;
  // The turns of drawing wait until the test lets them go.
  const next = rowTurns.next;
  let held: (() => void)[] = [];
  beforeEach(() => {
    held = [];
    rowTurns.next = (draw) => {
      held.push(draw);
      return () => (held = held.filter((d) => d !== draw));
    };
  });
  afterEach(() => {
    rowTurns.next = next;
  });
  const turn = () => act(() => held.splice(0).forEach((draw) => draw()));

  it("draws its first rows with the page, then the rest a turn at a time, each row editable", async () => {
    const { lines } = await mount(long());
    expect(drawnRows()).toBe(FIRST_ROWS);
    turn();
    expect(drawnRows()).toBe(FIRST_ROWS + ROWS_PER_TURN);
    turn();
    expect(drawnRows()).toBe(ALL);
    turn();
    expect(held).toEqual([]);
    const qty = field(`Qty Line ${ALL}`);
    focus(qty);
    type(qty, "4");
    blur(qty);
    expect(lines().at(-1)?.qty).toBe(4000);
  });

  it("moves down by keyboard onto a row not drawn yet", async () => {
    await mount(long());
    expect(drawnRows()).toBe(FIRST_ROWS);
    focus(getByRole("row", `Line ${FIRST_ROWS}`));
    press("ArrowDown");
    expect(document.activeElement).toBe(getByRole("row", `Line ${FIRST_ROWS + 1}`));
  });
});

describe("moving a line by its grip", () => {
  it("drops the dragged line at the first row whose middle is below the pointer", async () => {
    const names = ["Alpha", "Bravo", "Charlie", "Delta"];
    const { lines } = await mount(makeView("invoice", { initial: { lines: names.map((n) => line(null, n, 1000, 100)) } }));
    // Rows 40 px high, one under the other: middles at 20, 60, 100, 140.
    names.forEach((name, i) => {
      const row = getByRole("row", name);
      row.getBoundingClientRect = () => ({ top: i * 40, height: 40, bottom: i * 40 + 40 }) as DOMRect;
    });
    const grip = button("Move line", getByRole("row", "Alpha"));
    const pointer = (type: string, clientY: number) =>
      act(() => void grip.dispatchEvent(new MouseEvent(type, { bubbles: true, clientY, button: 0 })));
    pointer("pointerdown", 20);
    pointer("pointermove", 90);
    pointer("pointerup", 90);
    expect(lines().map((l) => l.description)).toEqual(["Bravo", "Alpha", "Charlie", "Delta"]);
    // Below every middle: the end.
    const again = button("Move line", getByRole("row", "Bravo"));
    act(() => void again.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientY: 20, button: 0 })));
    act(() => void again.dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientY: 500, button: 0 })));
    act(() => void again.dispatchEvent(new MouseEvent("pointerup", { bubbles: true, clientY: 500, button: 0 })));
    expect(lines().map((l) => l.description)).toEqual(["Alpha", "Charlie", "Delta", "Bravo"]);
  });
});

describe("the line details", () => {
  it("cuts the batch picks to the line's quantity on Update, after warning", async () => {
    const view = makeView("invoice", { initial: { lines: [line("rice", "Rice Bag", 3000, 5000)] } });
    const { lines } = await mount(view, {
      editorProduct: RICE,
      editorBatches: {
        rows: [
          { batchId: "b1", batchNo: "B1", expiryOn: null, available: 10000, expired: false },
          { batchId: "b2", batchNo: "B2", expiryOn: "2026-01-01", available: 4000, expired: true },
        ],
        more: false,
      },
    });
    focus(getByRole("row", "Rice Bag"));
    press("Enter");
    await until(() => field("Take from B1"));
    type(field("Take from B1"), "5");
    await until(() => expect(alertText(getByRole("dialog"))).toBe("The batches picked hold more than the quantity of the line."));
    await click(button("Update"));
    expect(queryByRole("dialog")).toBeNull();
    expect(lines()[0].batchPicks).toEqual([{ batchId: "b1", qty: 3000, batchNo: "B1", expiryOn: null }]);
  });

  it("chooses a serial unit once, and sets the quantity to the units chosen", async () => {
    const view = makeView("invoice", { initial: { lines: [line("phone", "Nova Phone", 1000, 100000)] } });
    const { lines } = await mount(view, {
      editorProduct: PHONE,
      editorSerials: { rows: [{ id: "u1", serial: "IMEI1" }, { id: "u2", serial: "IMEI2" }, { id: "u3", serial: "IMEI3" }], more: false },
      editorFindSerial: ({ code }: { code: string }) => (code.startsWith("IMEI") ? { id: `u${code.slice(4)}`, serial: code } : null),
    } as Answers);
    focus(getByRole("row", "Nova Phone"));
    press("Enter");
    await until(() => getByRole("checkbox", "IMEI2"));
    await click(getByRole("checkbox", "IMEI2"));
    // Scanning the chosen unit again leaves one of it; a unit of another product is refused.
    await scan("IMEI2");
    await scan("XX9");
    await until(() => expect(alertText(getByRole("dialog"))).toBe("That serial number is not in stock for this product."));
    await scan("IMEI3");
    await until(() => expect(getByRole("checkbox", "IMEI3")).toHaveProperty("checked", true));
    expect(getByRole("dialog").textContent).toContain("2 of 2");
    await click(button("Update"));
    expect(lines()[0]).toMatchObject({ qty: 2000, serialIds: ["u2", "u3"], serialNames: ["IMEI2", "IMEI3"] });
  });

  it("refuses Update in order of its checks and changes nothing", async () => {
    const view = makeView("invoice", { initial: { lines: [line(null, "Labour", 1000, 500)] } });
    const { lines } = await mount(view);
    focus(getByRole("row", "Labour"));
    press("Enter");
    await until(() => getByRole("dialog", "Product Info"));
    const cases: [string, string, string][] = [
      ["Product Name", "  ", "Please Add Product"],
      ["Product Name", "Fitting", "Please Enter Qty Value"],
    ];
    type(field("Qty"), "");
    for (const [label, value, refusal] of cases) {
      type(field(label), value);
      await click(button("Update"));
      expect(alertText(getByRole("dialog"))).toBe(refusal);
    }
    type(field("Qty"), "0");
    await click(button("Update"));
    expect(alertText(getByRole("dialog"))).toBe("Please enter the quantity greater than 0");
    expect(field("Qty").value).toBe("");
    expect(lines()[0]).toMatchObject({ description: "Labour", qty: 1000 });
    type(field("Qty"), "2");
    await click(button("Update"));
    expect(lines()[0]).toMatchObject({ description: "Fitting", qty: 2000 });
  });
});
