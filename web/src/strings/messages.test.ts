import { describe, expect, it } from "vitest";
import vectors from "../../../tests/vectors/messages.json";
import { DomainError } from "../data/domainError";
import catalogue from "./catalogue.json";
import {
  errorField,
  errorText,
  fillText,
  messageText,
  unexpectedText,
} from "./messages";

describe("errorText", () => {
  it.each(vectors.errorText)("$id", ({ failure, text }) => {
    expect(errorText(failure)).toBe(text);
  });

  it("shows a DomainError rebuilt from the worker with its detail", () => {
    expect(
      errorText(
        new DomainError("serial.not_found", "Serial not found", "SN-77"),
      ),
    ).toBe("This serial number no longer exists: SN-77.");
    expect(errorText(new Error("plain"))).toBe(unexpectedText);
  });
});

describe("messageText and fillText", () => {
  it("gives the catalogue's text, and the general text for a key it lacks", () => {
    expect(messageText("permission.denied")).toBe(
      "You do not have permission to do this. Ask the owner.",
    );
    expect(messageText("money.division_by_0")).toBe(
      messageText("money.not_integer"),
    );
    expect(messageText("nothing.here")).toBe(
      "Something went wrong. Please try again.",
    );
    expect(messageText("toString")).toBe(unexpectedText);
  });

  it("holds a text for every key, each an area and a reason in snake_case", () => {
    const keys = Object.keys(catalogue.errors);
    expect(keys.filter((k) => !/^[a-z][a-z_]*\.[a-z0-9_]+$/.test(k))).toEqual(
      [],
    );
    expect(
      Object.entries(catalogue.errors).filter(([, text]) => text.trim() === ""),
    ).toEqual([]);
  });

  it.each(vectors.fillText)("fills $id", ({ text, values, result }) => {
    expect(fillText(text, values as Record<string, string | number>)).toBe(
      result,
    );
  });
});

describe("errorField", () => {
  it.each([
    ["party.invalid_phone", "phone"],
    ["payment.exceeds_balance", "amount"],
    ["custom_field.too_many", "label"],
    ["document.not_found", null],
    ["no.such_key", null],
  ])("%s shows under %s", (code, field) => {
    expect(errorField({ code })).toBe(field);
  });
});
