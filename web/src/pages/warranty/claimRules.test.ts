import { describe, expect, it } from "vitest";
import { daysLeftText, newClaimErrors, supplierClaimErrors, supplierClaimFieldOf, supplierResolveError } from "./claimRules";

describe("warranty page rules", () => {
  it.each([
    [0, "Ends today"],
    [1, "1 day left"],
    [2, "2 days left"],
    [-1, "Ended 1 days ago"],
    [-30, "Ended 30 days ago"],
  ])("%i days left reads %s", (days, text) => expect(daysLeftText(days)).toBe(text));

  it.each([
    ["a problem within the cover", { issue: "Dead", on: "2027-01-02", endOn: "2027-01-02", reason: "" }, {}],
    ["a blank problem", { issue: "  ", on: "2026-02-01", endOn: "2027-01-02", reason: "" }, { issue: "Describe the fault." }],
    ["past the end without a reason", { issue: "Dead", on: "2027-01-03", endOn: "2027-01-02", reason: " " }, { reason: "The warranty has expired." }],
    ["past the end with a reason", { issue: "Dead", on: "2027-01-03", endOn: "2027-01-02", reason: "Loyal" }, {}],
  ])("new claim: %s", (_name, input, errors) => expect(newClaimErrors(input)).toEqual(errors));

  const base = { productId: "p", tracksSerials: true, serialId: "s", qty: null, supplierId: "acme", issue: "Dead" };
  it.each([
    ["a serial unit", base, {}],
    ["a serial product without its unit", { ...base, serialId: null }, { serialId: "Choose the serial number of the unit." }],
    ["a plain product without quantity", { ...base, tracksSerials: false, serialId: null, qty: 0 }, { qty: "Enter a quantity above 0." }],
    ["a plain product with quantity", { ...base, tracksSerials: false, serialId: null, qty: 2000 }, {}],
    ["nothing chosen", { ...base, productId: null, supplierId: null, issue: "" },
      { productId: "Choose a product.", supplierId: "Choose a supplier.", issue: "Describe the fault." }],
  ])("new supplier claim: %s", (_name, input, errors) => expect(supplierClaimErrors(input)).toEqual(errors));

  it("puts the worker's refusals under their fields", () => {
    expect(supplierClaimFieldOf("supplier_claim.serial_unavailable")).toBe("serialId");
    expect(supplierClaimFieldOf("supplier_claim.purchase_required")).toBe("supplierId");
    expect(supplierClaimFieldOf("serial.duplicate")).toBeNull();
  });

  it.each([
    ["replaced without its serial", "replaced", true, "", "", true, "Enter the replacement unit."],
    ["replaced plain units", "replaced", false, "", "", true, null],
    ["credited without a purchase", "credited", true, "", "", false, "Choose the purchase of the unit."],
    ["rejected without a note", "rejected", true, "", " ", true, "Enter a note."],
    ["repaired", "repaired", true, "", "", false, null],
  ] as const)("supplier answer: %s", (_n, outcome, tracks, serial, note, purchase, error) =>
    expect(supplierResolveError(outcome, tracks, serial, note, purchase)).toBe(error));
});
