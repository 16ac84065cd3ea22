import { describe, expect, it } from "vitest";
import { desktopWording } from "./desktopWording";

describe("desktop wording", () => {
  it.each([
    ["this-phone", "Open it on this phone.", "Open it on this PC."],
    ["other-phones-possessive", "other phones' records", "other devices' records"],
    ["each-phone", "Each phone syncs; each phone waits.", "Each device syncs; each device waits."],
    ["owner", "the owner's phone", "the owner's device"],
    ["their-own", "on their own phone", "on their own device"],
    ["plural", "all phones", "all devices"],
    ["last-rule", "a phone", "a PC"],
    ["whole-words-only", "Call the telephone or the phonebook; phoneNumber stays", "Call the telephone or the phonebook; phoneNumber stays"],
    ["smartphones", "smartphones", "smartphones"],
  ])("%s", (_id, text, expected) => {
    expect(desktopWording(text)).toBe(expected);
  });
});
