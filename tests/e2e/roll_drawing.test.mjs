// The roll page's drawing in Chromium, without the host: the fast read-back of the slices gives
// the picture getImageData gives, and the page written into the drawing frame lays out as the
// page itself says (standards mode, its pictures loaded) before it is measured.
import { test } from "node:test";
import assert from "node:assert/strict";
import { servicesBundle } from "./page_bundle.mjs";
import { launchBrowser } from "./host.mjs";

// Each bundle is a module instance of its own, so each decides its read-back afresh.
const bundle = (name) =>
  servicesBundle(`
    import * as pictures from "./receiptPictures";
    import { rollHtml } from "./rollHtml";
    window[${JSON.stringify(name)}] = { ...pictures, rollHtml };
  `);

const BILL = [
  { kind: "pill", text: "INVOICE" },
  { kind: "text", text: "MY SHOP\nMain Street", align: "center", bold: true, size: 2 },
  { kind: "columns", left: "Customer", right: "Walk-in", muted: true },
  { kind: "rule" },
  ...Array.from({ length: 12 }, (_, i) => ({ kind: "item", no: String(i + 1), name: `Cable ${i + 1}`, amount: "250.00", sub: "2 × 125.00" })),
  { kind: "net", left: "NET TOTAL", right: "Rs. 3,000.00" },
  { kind: "barcode", value: "VORN-12345" },
];

test("the roll page is drawn the same through the fast read-back and through getImageData", async () => {
  const [fast, plain] = await Promise.all([bundle("fast"), bundle("plain")]);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setContent("<!DOCTYPE html><html><body></body></html>");
    await page.evaluate(fast);
    await page.evaluate(plain);
    const result = await page.evaluate(async (blocks) => {
      const draw = async (lib) => {
        const html = lib.preparePage(lib.rollHtml(blocks, 576), 576, true);
        return lib.drawPage(html, lib.cssWidth(576), 576, 4);
      };
      const Real = window.VideoFrame;
      let frames = 0;
      window.VideoFrame = class extends Real {
        constructor(...args) {
          super(...args);
          frames++;
        }
      };
      const a = await draw(window.fast);
      window.VideoFrame = undefined; // this instance decides on its first drawing: getImageData
      const b = await draw(window.plain);
      window.VideoFrame = Real;
      let differ = -1;
      for (let i = 0; i < a.pixels.length && differ < 0; i++) if (a.pixels[i] !== b.pixels[i]) differ = i;
      const dark = a.pixels.reduce((n, p) => n + (p < 128 ? 1 : 0), 0);
      return { sizes: [a.width, a.height, b.width, b.height], length: [a.pixels.length, b.pixels.length], differ, dark, frames };
    }, BILL);
    assert.ok(result.frames > 1, `the fast instance read its slices as video frames (${result.frames})`);
    const [w, h] = result.sizes;
    assert.deepEqual(result.sizes, [576, h, 576, h]);
    assert.ok(h > 600, `the whole bill is drawn (${h} rows)`);
    assert.equal(result.length[0], result.length[1]);
    assert.equal(result.differ, -1, "no pixel differs");
    assert.ok(result.dark > 5000, `the bill's letters are drawn (${result.dark} dark dots)`);
    assert.equal(w, 576);
  } finally {
    await browser.close();
  }
});

test("a page without a doctype lays out in standards mode, and its pictures are loaded before it is measured", async () => {
  const script = await bundle("lib");
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setContent("<!DOCTYPE html><html><body></body></html>");
    await page.evaluate(script);
    const heights = await page.evaluate(async () => {
      const { drawPage, preparePage, cssWidth } = window.lib;
      const rows = async (html) => (await drawPage(preparePage(html, 576, false), cssWidth(576), 576, 1)).height;
      // Quirks mode gives a table the initial font size instead of the body's 60 px.
      const table = `<html><head></head><body style="font-size:60px;margin:0"><table><tr><td>X</td></tr></table></body></html>`;
      // A picture large enough to take a while to load: 300 x 800 of noise as PNG.
      const canvas = document.createElement("canvas");
      canvas.width = 300;
      canvas.height = 800;
      const ctx = canvas.getContext("2d");
      for (let i = 0; i < 3000; i++) {
        ctx.fillStyle = `hsl(${i % 360},60%,${(i * 7) % 100}%)`;
        ctx.fillRect((i * 37) % 300, (i * 53) % 800, 9, 9);
      }
      const tall = canvas.toDataURL("image/png");
      return {
        bare: await rows(table),
        standard: await rows(`<!DOCTYPE html>${table}`),
        legacy: await rows(`<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">${table}`),
        picture: await rows(`<!DOCTYPE html><html><head></head><body style="margin:0"><img src="${tall}"></body></html>`),
      };
    });
    assert.ok(heights.standard > 100, `60 px type in the table (${heights.standard} rows)`);
    assert.equal(heights.bare, heights.standard);
    assert.equal(heights.legacy, heights.standard);
    // 800 CSS px on a page 346 px wide drawn 576 dots wide: at least 1,332 rows.
    assert.ok(heights.picture >= 1332, `the picture's height counts (${heights.picture} rows)`);
  } finally {
    await browser.close();
  }
});
