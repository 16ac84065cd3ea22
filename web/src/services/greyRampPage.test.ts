// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { RAMP_GREYS, greyRampPage } from "./greyRampPage";

describe("grey ramp page", () => {
  const doc = new DOMParser().parseFromString(greyRampPage(), "text/html");

  it("numbers ten boxes from white to black, each number readable on its box", () => {
    expect(RAMP_GREYS).toEqual([255, 227, 198, 170, 142, 113, 85, 57, 28, 0]);
    const boxes = [...doc.querySelectorAll<HTMLElement>(".ramp .box")];
    expect(boxes.map((b) => [b.textContent, b.style.background, b.style.color])).toEqual(
      RAMP_GREYS.map((g, r) => [String(r + 1), `rgb(${g}, ${g}, ${g})`, g < 128 ? "rgb(255, 255, 255)" : "rgb(0, 0, 0)"]),
    );
  });

  it("carries the heading, the advice, the type samples and the lines", () => {
    expect(doc.querySelector("h1")?.textContent).toBe("GREY RAMP 1 (white) to 10 (black)");
    expect(doc.body.textContent).toContain(
      "Steps 6 to 10 should print clearly. Pick a darkness level where step 6 is the first visible grey.",
    );
    expect(doc.querySelector(".inverse")?.textContent).toBe("White text on black 0123456789");
    expect(doc.querySelector(".on-grey")?.textContent).toBe("Black text on grey 0123456789");
    const weights = [...doc.querySelectorAll<HTMLElement>("p[style]")].map((p) => p.style.fontWeight);
    expect(weights).toEqual(["300", "400", "700"]);
    const rules = [...doc.querySelectorAll<HTMLElement>(".rule")].map((r) => r.style.borderTop);
    expect(rules).toEqual([
      "0.5px solid rgb(0, 0, 0)",
      "1px solid rgb(0, 0, 0)",
      "2px solid rgb(0, 0, 0)",
      "1px solid rgb(204, 204, 204)",
      "2px dotted rgb(0, 0, 0)",
      "2px dashed rgb(0, 0, 0)",
    ]);
  });
});
