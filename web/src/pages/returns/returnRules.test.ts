import { describe, expect, it } from "vitest";
import { lineProblems, scanStep, sourceFromAddress, startLines, type ChoiceLineView } from "./returnRules";

describe("the checks before a return is issued", () => {
  const cases: [string, { qty: number | null; limit: number; serialIds: string[]; tracked: boolean }, string | undefined][] = [
    ["within the limit", { qty: 3000, limit: 3000, serialIds: [], tracked: false }, undefined],
    ["one thousandth over", { qty: 3001, limit: 3000, serialIds: [], tracked: false }, "Quantity must be less or equal to 3.00 quantity"],
    ["nothing typed", { qty: null, limit: 3000, serialIds: [], tracked: false }, "Enter a return quantity that is more than 0."],
    ["nought", { qty: 0, limit: 3000, serialIds: [], tracked: false }, "Enter a return quantity that is more than 0."],
    ["two units, one serial", { qty: 2000, limit: 3000, serialIds: ["a"], tracked: true }, "Choose the serial number of each returned unit."],
    ["two units, two serials", { qty: 2000, limit: 3000, serialIds: ["a", "b"], tracked: true }, undefined],
  ];
  it.each(cases)("%s", (_name, line, text) => {
    expect(lineProblems([line], "sales")[0]).toBe(text);
  });
  it("a delivery note asks for no serial numbers", () => {
    expect(lineProblems([{ qty: 2000, limit: 2000, serialIds: [], tracked: true }], "delivery_note")).toEqual({});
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
