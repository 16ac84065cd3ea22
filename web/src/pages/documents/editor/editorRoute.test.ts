import { describe, expect, it } from "vitest";
import { editorLoadArgs, opensTill } from "./EditorRoute";

describe("what the editor's address asks to load", () => {
  it.each([
    ["a copy wins over a party", null, "?copy=inv-1&party=c_2", { copy: "inv-1", party: null }],
    ["a party alone", null, "?party=c_2", { copy: null, party: "c_2" }],
    ["a key given twice is ignored", null, "?copy=a&copy=b&party=c", { copy: null, party: "c" }],
    ["a value that is no plain id is ignored", null, "?copy=a%2Fb&party=x%20y", { copy: null, party: null }],
    ["a value longer than 64 characters is ignored", null, `?copy=${"a".repeat(65)}`, { copy: null, party: null }],
    ["a value of 64 characters is taken", null, `?copy=${"a".repeat(64)}`, { copy: "a".repeat(64), party: null }],
    ["an empty value is ignored", null, "?copy=&party=c", { copy: null, party: "c" }],
    ["an id reads neither key", "d1", "?copy=inv-1&party=c", { id: "d1", copy: null, party: null }],
  ])("%s", (_name, id, search, expected) => {
    expect(editorLoadArgs("invoice", id, search)).toMatchObject({ type: "invoice", id, ...expected });
  });
});

describe("a new invoice in a shop in till mode", () => {
  it.each([
    ["till mode sends a new invoice to the till", "invoice", null, "", true, true],
    ["full=1 keeps the full form", "invoice", null, "?full=1", true, false],
    ["full with another value still goes to the till", "invoice", null, "?full=0", true, true],
    ["a copy opens the editor", "invoice", null, "?copy=inv-1", true, false],
    ["a saved invoice always opens the editor", "invoice", "d1", "", true, false],
    ["without till mode the editor opens", "invoice", null, "", false, false],
    ["an estimate is never redirected", "estimate", null, "", true, false],
  ] as const)("%s", (_name, type, id, search, posMode, expected) => {
    expect(opensTill(type, id, search, posMode)).toBe(expected);
  });
});
