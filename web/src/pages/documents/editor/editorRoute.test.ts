import { describe, expect, it } from "vitest";
import { editorLoadArgs } from "./EditorRoute";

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
