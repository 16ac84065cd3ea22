import { describe, expect, it } from "vitest";
import { Downscaler, cssWidth, greyFromRgba, preparePage, withScaleFallback, wrapMeasured } from "./receiptPictures";

describe("grey pixels", () => {
  it("weighs the colours and blends over white by alpha", () => {
    const rgba = new Uint8ClampedArray([
      255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 128, 255, 255, 255, 255, 68, 68, 68, 255,
    ]);
    expect([...greyFromRgba(rgba)]).toEqual([76, 150, 29, 255, 127, 255, 68]);
  });

  it("downscales RGBA rows as it downscales their greys, white words or not, at any offset", () => {
    // 5 wide by 3 tall: opaque white, opaque greys and colours, transparent and half-covered.
    const palette = [
      [255, 255, 255, 255],
      [68, 68, 68, 255],
      [254, 255, 255, 255],
      [0, 0, 0, 0],
      [10, 200, 30, 128],
      [255, 0, 0, 255],
    ];
    const rgba = Array.from({ length: 15 }, (_, i) => palette[(i * 7) % palette.length]).flat();
    for (const factor of [1, 2, 4]) {
      for (const offset of [0, 1]) {
        const backing = new Uint8Array(offset + rgba.length);
        backing.set(rgba, offset);
        const viaGrey = new Downscaler(factor, 5);
        viaGrey.push(greyFromRgba(new Uint8Array(rgba)));
        const direct = new Downscaler(factor, 5);
        direct.pushRgba(backing.subarray(offset, offset + 20 * 2));
        direct.pushRgba(backing.subarray(offset + 40));
        expect(direct.result(), `factor ${factor}, offset ${offset}`).toEqual(viaGrey.result());
      }
    }
    expect(() => new Downscaler(2, 5).pushRgba(new Uint8Array(24))).toThrow("whole rows");
  });

  it("downscales in groups, with a narrower last column and a shorter last row group", () => {
    // 5 wide by 3 tall, factor 2: columns {0,1} {2,3} {4}; rows {0,1} then {2}.
    const down = new Downscaler(2, 5);
    down.push(new Uint8Array([0, 0, 255, 255, 10, 0, 255, 0, 255, 20]));
    down.push(new Uint8Array([100, 101, 7, 8, 9]));
    expect(down.result()).toEqual({ width: 3, height: 2, pixels: new Uint8Array([64, 191, 15, 101, 8, 9]) });
    expect(() => new Downscaler(2, 5).push(new Uint8Array(7))).toThrow("whole rows");
    const same = new Downscaler(1, 2);
    same.push(new Uint8Array([1, 2, 3, 4]));
    expect(same.result().pixels).toEqual(new Uint8Array([1, 2, 3, 4]));
  });
});

describe("scale fallback", () => {
  it.each([
    [4, [4, 2, 1]],
    [2, [2, 1]],
    [1, [1]],
  ])("at %i tries %j and keeps the last failure", async (scale, tried) => {
    const seen: number[] = [];
    const draw = async (k: number) => {
      seen.push(k);
      throw new Error(`failed at ${k}`);
    };
    await expect(withScaleFallback(scale, draw)).rejects.toThrow(`failed at ${tried[tried.length - 1]}`);
    expect(seen).toEqual(tried);
  });

  it("gives the first success", async () => {
    await expect(withScaleFallback(4, async (k) => (k === 4 ? Promise.reject(new Error("no")) : k))).resolves.toBe(2);
  });
});

describe("preparing a page", () => {
  it("puts the viewport and width rule before the head's end, or in front", () => {
    expect(cssWidth(384)).toBe(230);
    expect(cssWidth(576)).toBe(346);
    const page = preparePage("<html><head><title>x</title></head><body>b</body></html>", 576, false);
    expect(page).toContain(
      '<title>x</title><meta name="viewport" content="width=346, initial-scale=1.6647, minimum-scale=1.6647, maximum-scale=1.6647, user-scalable=no"><style>html,body{width:346px',
    );
    expect(page).not.toContain("font-size:12px");
    expect(page.endsWith("</style></head><body>b</body></html>")).toBe(true);
    const plain = preparePage("<p>ramp</p>", 384, true);
    expect(plain.startsWith('<meta name="viewport" content="width=230, initial-scale=1.6696')).toBe(true);
    expect(plain).toContain("-webkit-text-stroke:0.45px #000");
    expect(plain.endsWith("body{font-size:12px}</style><p>ramp</p>")).toBe(true);
  });
});

describe("measured wrap", () => {
  const measure = (s: string) => [...s].length * 10;
  it.each([
    ["words while they fit", "aa bb cc", 50, ["aa bb", "cc"]],
    ["a wide word cut where it fits, its tail open", "abcdefghijk xy", 40, ["abcd", "efgh", "ijk", "xy"]],
    ["line breaks", "a\r\nb", 100, ["a", "b"]],
    ["nothing", "", 100, [""]],
  ])("%s", (_id, text, dots, want) => {
    expect(wrapMeasured(text, dots, measure)).toEqual(want);
  });
});
