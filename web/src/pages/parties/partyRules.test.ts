import { describe, expect, it } from "vitest";
import { openingOnForm, openingSentence, signedOpening, type OpeningSide } from "./openingBalance";
import { emptyFields, partyFieldsToSend } from "./PartyFormPage";
import { headerSort, offersArchived, sortOfHeader, type PartySort } from "./partyListChoices";
import type { PartyKind } from "./partyKinds";

describe("opening balance side", () => {
  // [kind, side, amount typed, stored]
  const CASES: [PartyKind, OpeningSide, number, number][] = [
    ["client", "receive", 100000, 100000],
    ["client", "give", 100000, -100000],
    ["supplier", "give", 100000, 100000],
    ["supplier", "receive", 100000, -100000],
    ["supplier", "receive", 0, 0],
  ];
  it.each(CASES)("%s %s %i is stored as %i and shown back as typed", (kind, side, amount, stored) => {
    expect(signedOpening(kind, side, amount)).toBe(stored);
    if (amount !== 0) expect(openingOnForm(kind, stored)).toEqual({ side, amount });
  });

  it("starts a new party on the side that adds to its balance, and says which way the money goes", () => {
    expect(openingOnForm("client", 0).side).toBe("receive");
    expect(openingOnForm("supplier", 0).side).toBe("give");
    expect(openingSentence("client", "give")).toBe("You have TO GIVE Money from this Client.");
    expect(openingSentence("supplier", "receive")).toBe("You have TO RECEIVE Money from this Supplier.");
  });
});

describe("what the form sends", () => {
  const filled = { ...emptyFields("client"), name: "  Acme  ", phone: "077 123 4567", side: "give" as const, opening: 5000, creditLimit: 20000 };

  it("leaves empty fields out of a new party, and sends them as null on a change", () => {
    expect(partyFieldsToSend("client", filled, true)).toEqual({ name: "Acme", phone: "077 123 4567", openingBalance: -5000, creditLimit: 20000 });
    const changed = partyFieldsToSend("client", { ...filled, opening: null, creditLimit: null }, false);
    expect(changed).toMatchObject({ name: "Acme", email: null, categoryId: null, contactName: null, openingBalance: 0, creditLimit: 0 });
  });

  it("never sends a credit limit for a supplier", () => {
    const supplier = { ...emptyFields("supplier"), name: "Lanka Traders", opening: 100000, creditLimit: 300 };
    expect(partyFieldsToSend("supplier", supplier, true)).toEqual({ name: "Lanka Traders", openingBalance: 100000 });
    expect(partyFieldsToSend("supplier", supplier, false)).not.toHaveProperty("creditLimit");
  });
});

describe("list orders", () => {
  it.each<[PartySort, { id: string; desc: boolean } | null]>([
    ["orgName", { id: "name", desc: false }],
    ["clientName", { id: "contact", desc: true }],
    ["balance", { id: "balance", desc: true }],
    ["unpaid", { id: "unpaid", desc: true }],
    ["total", null],
  ])("%s is marked on its header", (sort, mark) => {
    expect(headerSort(sort)).toEqual(mark);
    if (mark) expect(sortOfHeader(mark)).toBe(sort);
  });

  it("goes back to the name order when a header click clears the sort", () => {
    expect(sortOfHeader(null)).toBe("orgName");
  });

  it("offers the archived switch while some party is archived or while it is on", () => {
    expect(offersArchived(false, false)).toBe(false);
    expect(offersArchived(undefined, false)).toBe(false);
    expect(offersArchived(true, false)).toBe(true);
    expect(offersArchived(false, true)).toBe(true);
  });
});
