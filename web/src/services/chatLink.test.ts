import { describe, expect, it } from "vitest";
import { chatLink, chatNumber } from "./chatLink";

describe("chatNumber", () => {
  it.each([
    ["leading 0 takes the home code", "0123 456 789", "94123456789"],
    ["the 0 rule goes before the nine-digit rule", "0123 456 78", "9412345678"],
    ["nine digits get the home code", "987 654 321", "94987654321"],
    ["plus", "+49 30 1234567", "49301234567"],
    ["double zero", "0049 30 1234567", "49301234567"],
    ["double zero after blanks", "  0049-30-1234567", "49301234567"],
    ["too short", "12345", ""],
    ["too long", "+1234567890123456", ""],
    ["no digits", "call me", ""],
    ["none", null, ""],
  ])("%s", (_id, phone, number) => {
    expect(chatNumber(phone)).toBe(number);
  });
});

describe("chatLink", () => {
  it("puts the number in the path and the text, percent-encoded, in the query", () => {
    expect(chatLink({ phone: "077 123 4567", text: "*Shop*\n\nTotal: Rs 1,000.00 & more" })).toBe(
      "https://wa.me/94771234567?text=*Shop*%0A%0ATotal%3A%20Rs%201%2C000.00%20%26%20more",
    );
  });
  it("leaves the path empty without a number", () => {
    expect(chatLink({ phone: "12", text: "Hi" })).toBe("https://wa.me/?text=Hi");
  });
});
