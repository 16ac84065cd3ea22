// What the browser must do for receipt pictures: draw a bill page or a single text line into a
// canvas at the printer's resolution and read back grey pixels (one byte a pixel, 0 black to
// 255 white). Everything after that (fitting to the paper, black and white, raster bands, the
// block list's text and the job wrapper) is the host's: receiptBytes() hands it the grey
// pixels and gets back the bytes that go, unchanged, to print_raw_printer or print_raw_serial.
import { invoke, invokeRaw, type HostHeadersOf } from "./hostCommands";
import type { CodePage, LineToDraw, PrintSpeed, ReceiptJob } from "./hostCommands.generated";

export interface GreyPicture {
  width: number;
  height: number;
  pixels: Uint8Array;
}

export type RenderScale = "smooth" | "sharp" | "basic";
export const SCALE_FACTOR: Record<RenderScale, number> = { smooth: 4, sharp: 2, basic: 1 };

// The tallest receipt picture, in printer rows, and the most enlarged rows one canvas holds.
export const MAX_PICTURE_ROWS = 12_000;
const SLICE_ROWS = 1_200;

export class RenderFailed extends Error {
  readonly code = "print.render_failed";
  constructor(reason: string) {
    super(reason);
    this.name = "RenderFailed";
  }
}

/** A receipt page's width in CSS pixels for a paper's dots (230 for 384, 346 for 576). */
export const cssWidth = (dots: number) => Math.round(dots * 0.6);

// The grey of the RGBA pixel at byte `i`: luminance, blended over white by its alpha. An
// opaque pixel (every pixel of a slice drawn over white) is its luminance alone.
function greyAt(rgba: Uint8ClampedArray | Uint8Array, i: number): number {
  const luminance = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
  const a = rgba[i + 3];
  if (a === 255) return Math.round(luminance);
  const alpha = a / 255;
  return Math.round(luminance * alpha + 255 * (1 - alpha));
}

// The pixels as 32-bit words where they can be read so: an opaque white pixel (most of a
// bill) is then one comparison.
const wordsOf = (rgba: Uint8ClampedArray | Uint8Array) =>
  rgba.byteOffset % 4 === 0 ? new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length >> 2) : null;
const WHITE = 0xffffffff;

/** RGBA pixels as grey: luminance, blended over white by the pixel's alpha. */
export function greyFromRgba(rgba: Uint8ClampedArray | Uint8Array): Uint8Array {
  const out = new Uint8Array(rgba.length / 4);
  const words = wordsOf(rgba);
  for (let p = 0; p < out.length; p++) out[p] = words && words[p] === WHITE ? 255 : greyAt(rgba, p * 4);
  return out;
}

/**
 * Averages an enlarged picture down by `factor` in both directions, fed slice by slice so no
 * more than one slice and one row of sums is held at a time. The last column group may be
 * narrower; rows left over at the end form a last, shorter group.
 */
export class Downscaler {
  readonly outWidth: number;
  private readonly sums: Float64Array;
  private rowsInGroup = 0;
  private readonly rows: Uint8Array[] = [];

  constructor(
    private readonly factor: number,
    private readonly width: number,
  ) {
    if (!(factor >= 1)) throw new Error("the factor is at least 1");
    this.outWidth = Math.ceil(width / factor);
    this.sums = new Float64Array(this.outWidth);
  }

  push(grey: Uint8Array): void {
    if (grey.length % this.width !== 0) throw new Error("a slice holds whole rows");
    const { factor, width, sums } = this;
    for (let start = 0; start < grey.length; start += width) {
      if (factor === 1) {
        this.rows.push(grey.slice(start, start + width));
        continue;
      }
      const end = start + width;
      for (let x = start, g = 0; x < end; g++) {
        const stop = Math.min(x + factor, end);
        let sum = 0;
        for (; x < stop; x++) sum += grey[x];
        sums[g] += sum;
      }
      if (++this.rowsInGroup === factor) this.emit();
    }
  }

  /** RGBA rows (a slice read back from a canvas), taken as the greys greyFromRgba gives. */
  pushRgba(rgba: Uint8ClampedArray | Uint8Array): void {
    const words = wordsOf(rgba);
    if (this.factor === 1 || !words) {
      this.push(greyFromRgba(rgba));
      return;
    }
    if (words.length % this.width !== 0) throw new Error("a slice holds whole rows");
    const { factor, width, sums } = this;
    for (let start = 0; start < words.length; start += width) {
      const end = start + width;
      for (let x = start, g = 0; x < end; g++) {
        const stop = Math.min(x + factor, end);
        let sum = 0;
        for (; x < stop; x++) sum += words[x] === WHITE ? 255 : greyAt(rgba, x * 4);
        sums[g] += sum;
      }
      if (++this.rowsInGroup === factor) this.emit();
    }
  }

  result(): GreyPicture {
    if (this.rowsInGroup > 0) this.emit();
    const pixels = new Uint8Array(this.rows.length * this.outWidth);
    this.rows.forEach((row, y) => pixels.set(row, y * this.outWidth));
    return { width: this.outWidth, height: this.rows.length, pixels };
  }

  private emit(): void {
    const row = new Uint8Array(this.outWidth);
    for (let g = 0; g < this.outWidth; g++) {
      const columns = Math.min(this.factor, this.width - g * this.factor);
      row[g] = Math.round(this.sums[g] / (columns * this.rowsInGroup));
    }
    this.rows.push(row);
    this.sums.fill(0);
    this.rowsInGroup = 0;
  }
}

/** Tries the chosen scale, then 2 and 1 where they are below it; the last failure stands. */
export async function withScaleFallback<T>(scale: number, draw: (scale: number) => Promise<T>): Promise<T> {
  const tries = [scale, ...[2, 1].filter((k) => k < scale)];
  let failure: unknown;
  for (const k of tries) {
    try {
      return await draw(k);
    } catch (e) {
      failure = e;
    }
  }
  throw failure;
}

// Forced black on white, so colours, greys and thin weights of the bill print as dark dots.
const MONOCHROME = `
html,body{width:100%!important;margin:0!important;padding:0!important;background:#fff!important}
*{color:#000!important;background-color:transparent!important;background-image:none!important;
border-color:#000!important;outline-color:#000!important;box-shadow:none!important;text-shadow:none!important;
opacity:1!important;filter:none!important;text-decoration-color:#000!important;
-webkit-text-stroke:0.45px #000!important}
.sub,.unit,.tag,.rlabel,.muted,.items tr.part td,.items tr.warranty td{color:#444!important;font-weight:400!important;
-webkit-text-stroke:0!important}
.tag{border-color:#444!important}
[style*="font-weight: 300"],[style*="font-weight:300"],.light{font-weight:500!important}
img{filter:grayscale(1) contrast(1.5)!important}
svg *{stroke:#000!important;fill:#000!important}
.items th,.sums tr.grand td,.sums tr.balance td,.sums tr.subtotal td{border-top:1.5px solid #000!important;
border-bottom:1.5px solid #000!important;font-weight:700!important}
.sums tr:first-child td{border-top:1.5px solid #000!important}
.pill{border:1.5px solid #000!important;border-radius:0!important;font-weight:700!important}
.top,.band{border-bottom:1.5px solid #000!important}
body{font-weight:500!important}
.items td.category{font-weight:700!important;border-top:1px solid #000!important}
`;

/** The page with the receipt's viewport and, unless plain, the monochrome style sheet. */
export function preparePage(html: string, dots: number, restyle: boolean): string {
  const w = cssWidth(dots);
  const scale = (Math.round((dots / w) * 10_000) / 10_000).toString();
  const viewport =
    `<meta name="viewport" content="width=${w}, initial-scale=${scale}, minimum-scale=${scale}, ` +
    `maximum-scale=${scale}, user-scalable=no">`;
  const width = `html,body{width:${w}px!important;margin:0!important;padding:0!important;overflow-x:hidden!important;background:#fff!important}`;
  const css = restyle ? `${MONOCHROME}${width}body{font-size:12px}` : width;
  const insert = `${viewport}<style>${css}</style>`;
  const head = html.search(/<\/head>/i);
  return head < 0 ? insert + html : html.slice(0, head) + insert + html.slice(head);
}

function canvas2d(width: number, height: number): CanvasRenderingContext2D {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new RenderFailed("no canvas");
  return ctx;
}

function readGrey(ctx: CanvasRenderingContext2D, width: number, height: number): Uint8Array {
  try {
    return greyFromRgba(ctx.getImageData(0, 0, width, height).data);
  } catch {
    throw new RenderFailed("the pixels cannot be read back");
  }
}

// A canvas read back as a video frame is a plain copy of its pixels; getImageData converts
// each pixel on the way and takes many times as long, which for a bill drawn at four times
// the printer's dots is most of the drawing. The frame is used only where it gives exactly
// the bytes getImageData gives for an opaque test picture; elsewhere getImageData stays.
let frameCopyChecked: Promise<boolean> | undefined;

async function frameCopyAgrees(): Promise<boolean> {
  try {
    if (typeof VideoFrame !== "function") return false;
    const ctx = canvas2d(16, 4);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, 16, 4);
    ["#000", "#444", "#123456", "#fedcba", "#7f8081", "#00ff00"].forEach((colour, i) => {
      ctx.fillStyle = colour;
      ctx.fillRect(i * 2, 0, 2, 3);
    });
    ctx.fillStyle = "#000";
    ctx.fillRect(12.3, 0.4, 2.5, 2.2); // edges that blend into greys
    const wanted = ctx.getImageData(0, 0, 16, 3).data;
    const got = new Uint8Array(16 * 3 * 4);
    await copyFrame(ctx, 16, 3, got);
    return got.every((v, i) => v === wanted[i]);
  } catch {
    return false;
  }
}

async function copyFrame(ctx: CanvasRenderingContext2D, width: number, rows: number, into: Uint8Array) {
  const frame = new VideoFrame(ctx.canvas, { timestamp: 0 });
  try {
    await frame.copyTo(into, { format: "RGBA", rect: { x: 0, y: 0, width, height: rows } } as VideoFrameCopyToOptions);
  } finally {
    frame.close();
  }
}

/** The canvas's first `rows` rows as RGBA; `into` holds them when the fast copy is used. */
async function readRgba(
  ctx: CanvasRenderingContext2D,
  width: number,
  rows: number,
  into: Uint8Array,
): Promise<Uint8Array | Uint8ClampedArray> {
  try {
    frameCopyChecked ??= frameCopyAgrees();
    if (await frameCopyChecked) {
      const out = into.subarray(0, width * rows * 4);
      await copyFrame(ctx, width, rows, out);
      return out;
    }
    return ctx.getImageData(0, 0, width, rows).data;
  } catch {
    throw new RenderFailed("the pixels cannot be read back");
  }
}

/** Draws an HTML page `cssPx` wide into a grey picture `dots` wide, `scale` times enlarged. */
export async function drawPage(html: string, cssPx: number, dots: number, scale: number): Promise<GreyPicture> {
  const k = Math.max(1, Math.floor(scale));
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-same-origin");
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${cssPx}px;height:10px;visibility:hidden;border:0`;
  try {
    document.body.appendChild(frame);
    const doc = frame.contentDocument;
    const view = frame.contentWindow;
    if (!doc || !view) throw new RenderFailed("the page does not load");
    // Written into the frame's empty document: the same page as a srcdoc load without its
    // navigation, which took most of the drawing's fixed cost. A srcdoc page is never in
    // quirks mode, so a page without the standard doctype is given one.
    doc.open();
    doc.write(/^\s*<!doctype html>/i.test(html) ? html : `<!DOCTYPE html>${html}`);
    doc.close();
    // Opening the document drops the window's listeners, so the wait for its pictures is
    // set up only now; the load cannot come before this task ends.
    if (doc.readyState !== "complete")
      await new Promise<void>((resolve) => view.addEventListener("load", () => resolve(), { once: true }));
    // A written document can be complete before its pictures are: each is waited for, as the
    // frame's load would have.
    await Promise.all(
      Array.from(doc.images, (img) =>
        img.complete
          ? undefined
          : new Promise<void>((resolve) => {
              img.addEventListener("load", () => resolve(), { once: true });
              img.addEventListener("error", () => resolve(), { once: true });
            }),
      ),
    );
    // Laying the page out asks for its fonts; then they are waited for.
    void doc.documentElement.offsetHeight;
    await doc.fonts.ready;
    const h = Math.ceil(Math.max(doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0));
    if (h < 1) throw new RenderFailed("empty page");
    if (Math.ceil((dots / cssPx) * h) > MAX_PICTURE_ROWS) throw new RenderFailed("the page is too long");

    const markup = new XMLSerializer().serializeToString(doc.documentElement);
    const svg =
      `<svg xmlns="http://www.w3.org/2000/svg" width="${cssPx}" height="${h}">` +
      `<foreignObject width="${cssPx}" height="${h}">${markup}</foreignObject></svg>`;
    const image = new Image();
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new RenderFailed("the picture does not decode"));
      image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
    });
    // One small drawing first lets the browser finish the picture's fonts.
    canvas2d(1, 1).drawImage(image, 0, 0, 1, 1);
    await new Promise((r) => setTimeout(r, 0));

    const width = dots * k;
    const total = Math.ceil((h * dots * k) / cssPx);
    const sliceRows = Math.max(k, Math.floor(SLICE_ROWS / k));
    const down = new Downscaler(k, width);
    const cssPerRow = cssPx / width;
    // One canvas and one buffer serve every slice; the last, shorter slice uses the canvas's
    // top rows.
    const ctx = canvas2d(width, Math.min(sliceRows, total));
    const rgba = new Uint8Array(width * ctx.canvas.height * 4);
    for (let top = 0; top < total; top += sliceRows) {
      const rows = Math.min(sliceRows, total - top);
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, width, rows);
      ctx.drawImage(image, 0, top * cssPerRow, cssPx, rows * cssPerRow, 0, 0, width, rows);
      down.pushRgba(await readRgba(ctx, width, rows, rgba));
    }
    return down.result();
  } catch (e) {
    throw e instanceof RenderFailed ? e : new RenderFailed(String(e));
  } finally {
    frame.remove();
  }
}

export type LineAlign = "left" | "center" | "right";
const LINE_FONTS = `"Nirmala UI", "Iskoola Pota", "Segoe UI", Arial, sans-serif`;

/** Wraps by measured width: words joined while they fit, a too-wide word cut where it fits. */
export function wrapMeasured(text: string, dots: number, measure: (s: string) => number): string[] {
  const lines: string[] = [];
  for (const input of text.split(/\r?\n/)) {
    let current = "";
    for (const word of input.split(/\s+/).filter(Boolean)) {
      if (measure(word) > dots) {
        if (current) lines.push(current);
        current = "";
        let rest = [...word];
        while (rest.length) {
          let n = 1;
          while (n < rest.length && measure(rest.slice(0, n + 1).join("")) <= dots) n++;
          const piece = rest.slice(0, n).join("");
          rest = rest.slice(n);
          if (rest.length) lines.push(piece);
          else current = piece;
        }
      } else if (!current) {
        current = word;
      } else if (measure(`${current} ${word}`) <= dots) {
        current += ` ${word}`;
      } else {
        lines.push(current);
        current = word;
      }
    }
    if (current) lines.push(current);
  }
  return lines.length ? lines : [""];
}

/** A text line in a script the code page lacks, drawn as grey pixels `dots` wide. */
export function drawLine(text: string, bold: boolean, size: number, align: LineAlign, dots: number): GreyPicture {
  try {
    const font = `${bold ? "bold " : ""}${24 * size}px ${LINE_FONTS}`;
    const measureCtx = canvas2d(1, 1);
    measureCtx.font = font;
    const lines = wrapMeasured(text, dots, (s) => measureCtx.measureText(s).width);
    const slot = Math.round(30 * size);
    const height = Math.max(1, lines.length) * slot;
    const ctx = canvas2d(dots, height);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, dots, height);
    ctx.fillStyle = "#000";
    ctx.font = font;
    ctx.textBaseline = "middle";
    ctx.textAlign = align;
    const x = align === "left" ? 0 : align === "center" ? dots / 2 : dots;
    lines.forEach((line, i) => ctx.fillText(line, x, i * slot + slot / 2));
    return { width: dots, height, pixels: readGrey(ctx, dots, height) };
  } catch (e) {
    throw e instanceof RenderFailed ? e : new RenderFailed(String(e));
  }
}

// ---- The host's side: bytes from what was drawn ----

export type { CodePage, LineToDraw, PrintSpeed } from "./hostCommands.generated";
// The job wrapper's options: copies, cut, drawer and feed, each optional.
export type JobOptions = ReceiptJob;

function base64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/** A block list as printed text: the lines the code page lacks drawn here, the rest the host's. */
export async function blockListBytes(
  blocks: unknown[],
  settings: { paper: 58 | 80; codePage: CodePage; speed: PrintSpeed },
  job: JobOptions,
  draw: (line: LineToDraw, dots: number) => GreyPicture = (l, dots) => drawLine(l.text, l.bold, l.size, l.align, dots),
): Promise<Uint8Array> {
  const dots = settings.paper === 58 ? 384 : 576;
  const lines = await invoke("receipt_lines_to_draw", { blocks, codePage: settings.codePage });
  const drawn = lines.map((line) => {
    const grey = draw(line, dots);
    return { key: line.key, width: grey.width, height: grey.height, grey: base64(grey.pixels) };
  });
  return invoke("receipt_blocks_escpos", { blocks, ...settings, drawn, job });
}

/** A grey picture as raster bands in the job wrapper. */
export function pictureBytes(
  grey: GreyPicture,
  settings: { paper: 58 | 80; speed: PrintSpeed; mode: "threshold" | "average"; darkness?: number },
  job: JobOptions,
): Promise<Uint8Array> {
  // Headers left undefined are not sent.
  const headers: HostHeadersOf<"receipt_raster_escpos"> = {
    "x-width": grey.width,
    "x-height": grey.height,
    "x-paper": settings.paper,
    "x-speed": settings.speed,
    "x-mode": settings.mode,
    "x-darkness": settings.darkness,
    "x-copies": job.copies === undefined ? undefined : Math.max(0, Math.floor(job.copies)),
    "x-cut": job.cut,
    "x-drawer": job.drawer,
    "x-feed": job.feed === undefined ? undefined : Math.min(255, Math.max(0, Math.round(job.feed))),
  };
  // As a Blob: Chromium uploads a typed-array body in small steps, a picture of a bill's
  // million pixels taking a tenth of a second or more, and a Blob's bytes at once.
  return invokeRaw("receipt_raster_escpos", new Blob([grey.pixels as Uint8Array<ArrayBuffer>]), headers);
}
