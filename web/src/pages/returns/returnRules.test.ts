import { describe, expect, it } from "vitest";
import { EDITOR_CONFIGS } from "../documents/public";
import { lineProblems, returnEditorConfig, scanStep, sourceFromAddress, startLines, type ChoiceLineView, type FormLineState } from "./returnRules";

describe("the checks before a return is issued", () => {
  type Case = Partial<FormLineState> & { qty: number };
  const base: FormLineState = { key: "l1", qty: 0, limit: 3000, serialIds: [], tracked: false, picks: [], took: [] };
  const took = [{ batchId: "b1", qty: 2000 }, { batchId: "b2", qty: 1000 }];
  const cases: [string, Case, string | undefined][] = [
    ["within the limit", { qty: 3000 }, undefined],
    ["one thousandth over", { qty: 3001 }, "Quantity must be less or equal to 3.00 quantity"],
    ["nought", { qty: 0 }, "Enter a return quantity that is more than 0."],
    ["two units, one serial", { qty: 2000, serialIds: ["a"], tracked: true }, "Choose the serial number of each returned unit."],
    ["two units, two serials", { qty: 2000, serialIds: ["a", "b"], tracked: true }, undefined],
    ["picks within what each batch gave", { qty: 3000, took, picks: [{ batchId: "b1", qty: 2000 }, { batchId: "b2", qty: 1000 }] }, undefined],
    ["no picks: the batches the sale took", { qty: 3000, took }, undefined],
    ["more of a batch than it gave", { qty: 3000, took, picks: [{ batchId: "b2", qty: 2000 }] }, "More is being returned than the line took from its batches."],
    ["a batch the line never took", { qty: 1000, took, picks: [{ batchId: "b9", qty: 1000 }] }, "More is being returned than the line took from its batches."],
    ["picks above the line's quantity", { qty: 1000, took, picks: [{ batchId: "b1", qty: 2000 }] }, "More is being returned than the line took from its batches."],
  ];
  it.each(cases)("%s", (_name, line, text) => {
    expect(lineProblems([{ ...base, ...line }], "sales").l1).toBe(text);
  });
  it("keys each problem by its line, and a delivery note asks for no serial numbers", () => {
    expect(
      lineProblems(
        [
          { ...base, key: "a", qty: 1000 },
          { ...base, key: "b", qty: 4000 },
        ],
        "purchase",
      ),
    ).toEqual({ b: "Quantity must be less or equal to 3.00 quantity" });
    expect(lineProblems([{ ...base, qty: 2000, tracked: true }], "delivery_note")).toEqual({});
    expect(lineProblems([{ ...base, qty: 0 }], "delivery_note")).toEqual({ l1: "Please enter the quantity greater than 0" });
  });
});

describe("the editor's configuration for a return", () => {
  it("takes the return's title and leaves out payments, stock and the pickers", () => {
    const sales = returnEditorConfig("sales", EDITOR_CONFIGS.invoice);
    expect(sales).toMatchObject({ title: "Sales Return", partyKind: "client", payments: false, stockColumn: false, serialMode: null, batchMode: null, technicians: false });
    expect(returnEditorConfig("purchase", EDITOR_CONFIGS.purchase)).toMatchObject({ title: "Purchase Return", partyKind: "supplier", payments: false });
    expect(returnEditorConfig("delivery_note", EDITOR_CONFIGS.delivery_note)).toMatchObject({ title: "Delivery Note Form", goodsOnly: true, serialMode: null });
  });
});

describe("the lines a return starts with", () => {
  const lines: ChoiceLineView[] = [
    { lineId: "pen", available: 3000, serials: [] },
    { lineId: "phone", available: 2000, serials: [{ id: "s1", label: "P1" }, { id: "s2", label: "P2" }] },
    { lineId: "gone", available: 0, serials: [] },
  ];
  it("takes the ticked lines; a serial line's quantity follows its ticked units", () => {
    expect(
      startLines(lines, {
        pen: { ticked: true, qty: 1500, serialIds: [] },
        phone: { ticked: true, qty: 2000, serialIds: ["s2"] },
        gone: { ticked: true, qty: 1000, serialIds: [] },
      }),
    ).toEqual({ lines: [{ sourceLineId: "pen", qty: 1500 }, { sourceLineId: "phone", qty: 1000, serialIds: ["s2"] }] });
  });
  it("refuses nothing ticked, a line over what is left and a serial line without a unit", () => {
    expect(startLines(lines, {})).toEqual({ error: "Choose at least one item to return.", lineErrors: {} });
    expect(
      startLines(lines, { pen: { ticked: true, qty: 3001, serialIds: [] }, phone: { ticked: true, qty: 1000, serialIds: [] } }),
    ).toEqual({
      error: "",
      lineErrors: {
        pen: "Quantity must be less or equal to 3.00 quantity",
        phone: "Choose the serial number of each returned unit.",
      },
    });
  });
});

describe("the address and the scan", () => {
  it("reads the source from the kind's own key only", () => {
    expect(sourceFromAddress("sales", "?invoice=abc")).toBe("abc");
    expect(sourceFromAddress("purchase", "?invoice=abc")).toBeNull();
    expect(sourceFromAddress("purchase", "purchase=p1")).toBe("p1");
  });
  it("turns each answer into one step", () => {
    expect(scanStep({ kind: "refuse", text: "Serial number X is sold." })).toEqual({ do: "notice", text: "Serial number X is sold." });
    expect(scanStep({ kind: "open", sourceId: "d", lineId: "l", serialId: "s" })).toEqual({ do: "open", sourceId: "d", lineId: "l", serialId: "s" });
  });
});
