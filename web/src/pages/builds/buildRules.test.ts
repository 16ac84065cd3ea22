import { describe, expect, it } from "vitest";
import { buildActions, coverLeft, finalPriceNote, marginText, type ActionState } from "./buildRules";

const money = (minor: number) => (minor / 100).toFixed(2);

describe("build rules", () => {
  it.each([
    [1800000, 2000000, "A discount of 2000.00 on the parts."],
    [2100000, 2000000, "A markup of 1000.00 over the parts."],
    [2000000, 2000000, "The same as the parts."],
    [0, 1, "A discount of 0.01 on the parts."],
  ])("agreed %i against parts %i", (agreed, parts, text) => {
    expect(finalPriceNote(agreed, parts, money)).toBe(text);
  });

  it.each([
    ["2026-03-01", "2026-03-01", "Ends today"],
    ["2026-03-02", "2026-03-01", "1 day left"],
    ["2026-03-01", "2026-02-01", "28 days left"],
    ["2027-03-01", "2026-03-01", "365 days left"],
    ["2026-02-28", "2026-03-01", "Expired"],
  ])("a cover ending %s on %s", (endOn, today, text) => {
    expect(coverLeft(endOn, today)).toBe(text);
  });

  it.each([
    [null, "—"],
    [1234, "12.34%"],
    [-505, "-5.05%"],
    [0, "0.00%"],
  ])("margin %s", (bp, text) => {
    expect(marginText(bp)).toBe(text);
  });

  const state = (extra: Partial<ActionState>): ActionState => ({
    status: "draft",
    partCount: 2,
    documentCount: 0,
    hasSale: false,
    ...extra,
  });
  const all = { create: true, void: true };
  it.each([
    ["a fresh draft", state({}), all, ["edit", "delete", "estimate", "sell", "cancel", "preview"]],
    ["a draft with an estimate made", state({ documentCount: 1 }), all, ["edit", "estimate", "sell", "cancel", "preview"]],
    ["a draft without parts", state({ partCount: 0 }), all, ["edit", "delete", "cancel"]],
    ["an estimated build", state({ status: "estimated", documentCount: 1 }), all, ["estimate", "sell", "cancel", "preview"]],
    ["a sold build", state({ status: "sold", documentCount: 1, hasSale: true }), all, ["voidSale", "returnWhole"]],
    ["a cancelled build", state({ status: "void" }), all, ["restore"]],
    ["a sold build for a cashier", state({ status: "sold", hasSale: true }), { create: true, void: false }, ["returnWhole"]],
    ["a draft for someone who may only look", state({}), { create: false, void: false }, ["preview"]],
  ])("%s", (_id, s, rights, actions) => {
    expect(buildActions(s, rights)).toEqual(actions);
  });
});
