// A receipt block list (the worker's billBlocks and the other roll papers) as one narrow HTML
// page for a roll of 384 or 576 dots: the page that the picture path draws. It carries its own
// Inter faces as data fonts, since the print page allows no other font source, and every text
// of a block passes through escapeHtml. Pure function, runs anywhere.
import inter400 from "@fontsource/inter/files/inter-latin-400-normal.woff2?inline";
import inter600 from "@fontsource/inter/files/inter-latin-600-normal.woff2?inline";
import inter700 from "@fontsource/inter/files/inter-latin-700-normal.woff2?inline";
import { cssWidth } from "./receiptPictures";

/** The one escaping of this page: ampersand, less-than, greater-than and double quote. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&quot;"));
}

// A block's text field as escaped markup with its line breaks kept.
const textOf = (value: unknown) =>
  typeof value === "string" || typeof value === "number" ? escapeHtml(String(value)).replace(/\r?\n/g, "<br>") : "";

type Block = Record<string, unknown>;
const flag = (b: Block, key: string) => b[key] === true;

// ---- Code 128, as the printer's barcode blocks read it ----

const WIDTHS = (
  "212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 221312 231212 112232 122132 122231 " +
  "113222 123122 123221 223211 221132 221231 213212 223112 312131 311222 321122 321221 312212 322112 322211 " +
  "212123 212321 232121 111323 131123 131321 112313 132113 132311 211313 231113 231311 112133 112331 132131 " +
  "113123 113321 133121 313121 211331 231131 213113 213311 213131 311123 311321 331121 312113 312311 332111 " +
  "314111 221411 431111 111224 111422 121124 121421 141122 141221 112214 112412 122114 122411 142112 142211 " +
  "241211 221114 413111 241112 134111 111242 121142 121241 114212 124112 124211 411212 421112 421211 212141 " +
  "214121 412121 111143 111341 131141 114113 114311 411113 411311 113141 114131 311141 411131 211412 211214 " +
  "211232 2331112"
).split(" ");

/**
 * The symbol values of a Code 128 value (start and data, without the check), or null when it
 * cannot be one. Set B unless the value opens with "{A", "{B" or "{C"; those switch sets inside.
 */
export function code128Values(value: string): number[] | null {
  const chars = [...value];
  let set: "A" | "B" | "C" = "B";
  let i = 0;
  const values: number[] = [];
  const opener = chars[0] === "{" ? chars[1] : undefined;
  if (opener === "A" || opener === "B" || opener === "C") {
    set = opener;
    i = 2;
  }
  values.push(set === "A" ? 103 : set === "B" ? 104 : 105);
  while (i < chars.length) {
    const next = chars[i + 1];
    if (chars[i] === "{" && (next === "A" || next === "B" || next === "C")) {
      set = next;
      values.push(next === "A" ? 101 : next === "B" ? 100 : 99);
      i += 2;
      continue;
    }
    const code = chars[i].codePointAt(0)!;
    if (set === "C") {
      if (!/^[0-9]$/.test(chars[i]) || !/^[0-9]$/.test(next ?? "")) return null;
      values.push(Number(chars[i] + next));
      i += 2;
      continue;
    }
    if (set === "B") {
      if (code < 32 || code > 126) return null;
      values.push(code - 32);
    } else {
      if (code > 95) return null;
      values.push(code < 32 ? code + 64 : code - 32);
    }
    i += 1;
  }
  return values.length > 1 ? values : null;
}

/** Bar and space widths of the symbol: its values, the check value and the stop. */
export function code128Widths(values: number[]): number[] {
  let check = values[0];
  values.forEach((v, i) => (check += i > 0 ? v * i : 0));
  return [...values, check % 103, 106].flatMap((v) => [...WIDTHS[v]].map(Number));
}

function barcodeSvg(value: string): string | null {
  const values = code128Values(value);
  if (!values) return null;
  const widths = code128Widths(values);
  const total = widths.reduce((a, b) => a + b, 0);
  let x = 0;
  let bars = "";
  widths.forEach((w, i) => {
    if (i % 2 === 0) bars += `<rect x="${x}" y="0" width="${w}" height="46"/>`;
    x += w;
  });
  return (
    `<svg class="bars" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${total} 46" ` +
    `preserveAspectRatio="none" width="100%" height="46">${bars}</svg>`
  );
}

// ---- The page ----

function style(wide: boolean): string {
  const fonts = [
    [400, inter400],
    [600, inter600],
    [700, inter700],
  ]
    .map(
      ([weight, url]) =>
        `@font-face{font-family:"Inter";font-style:normal;font-weight:${weight};src:url(${url}) format("woff2")}`,
    )
    .join("");
  const num = wide ? 16 : 14;
  return (
    fonts +
    `*{box-sizing:border-box}html,body{margin:0;padding:0;background:#fff;color:#000}` +
    `body{font-family:Inter,Roboto,"Noto Sans",Arial,sans-serif;font-size:12px;line-height:1.3}` +
    `.roll{padding:${wide ? "8px 12px 6px" : "6px 6px 4px"};overflow-wrap:anywhere}` +
    `.gap{height:8px}.hair{margin:6px 0;border-top:1px solid #000}.hair.heavy{border-top-width:1.5px}` +
    `.b{font-weight:700}.muted{font-size:11.5px}` +
    `.big{font-size:${wide ? 21 : 17}px;letter-spacing:1px;line-height:1.25}` +
    `.pillrow{text-align:center}.pill{display:inline-block;font-weight:700;font-size:12px;` +
    `border:1.5px solid #000;border-radius:14px;padding:2px 12px}` +
    `.cols{display:flex;justify-content:space-between;gap:6px}.cols>.l{flex:1 1 auto;min-width:0}` +
    `.cols>.r{max-width:62%;text-align:right}.small{font-size:12px}` +
    `.item .row{display:flex;gap:4px;font-weight:700}.item .no{flex:0 0 ${num}px}` +
    `.item .name{flex:1 1 auto;min-width:0}.item .amt{white-space:nowrap;text-align:right}` +
    `.item .sub{padding-left:${num + 4}px}.item.part{padding-left:10px}.item.part .row{font-weight:400}` +
    `.tag{display:inline-block;font-size:10px;border:1px solid #000;border-radius:3px;padding:0 3px;margin-left:4px}` +
    `.net{border-top:2px solid #000;border-bottom:2px solid #000;margin-top:4px;padding:3px 0;display:flex;` +
    `justify-content:space-between;align-items:baseline;font-weight:700}` +
    `.net .l{font-size:${wide ? 15 : 13}px}.net .r{font-size:${wide ? 19 : 16}px;white-space:nowrap}` +
    `.net3{margin-top:3px;border-top:2px solid #000}` +
    `.credit{text-align:center;font-size:10.5px}.credit .name{font-weight:600}` +
    `.pre{font-family:"Droid Sans Mono",monospace;white-space:pre;overflow:hidden}` +
    `.barcode{text-align:center}.barcode svg{display:block;width:100%;height:46px}` +
    `.signature{text-align:right}.signature svg{display:inline-block}` +
    // A signature is strokes only, also under the picture path's black-fill rule for drawings.
    `.signature svg path{fill:none!important}`
  );
}

function block(b: Block): string {
  switch (b.kind) {
    case "rule":
      return `<div class="gap"></div>`;
    case "feed": {
      const lines = Math.min(255, Math.max(0, Number(b.lines) || 0));
      return `<div style="height:${Math.round(lines * 12 * 1.2 * 100) / 100}px"></div>`;
    }
    case "hair":
      return `<div class="hair${flag(b, "heavy") ? " heavy" : ""}"></div>`;
    case "text": {
      const align = b.align === "center" || b.align === "right" ? b.align : "left";
      const classes = ["t", flag(b, "bold") && "b", flag(b, "muted") && "muted", b.size === 2 && "big"].filter(Boolean);
      return `<div class="${classes.join(" ")}" style="text-align:${align}">${textOf(b.text)}</div>`;
    }
    case "pill":
      return `<div class="pillrow"><span class="pill">${textOf(b.text)}</span></div>`;
    case "columns": {
      const row = ["cols", flag(b, "bold") && "b", flag(b, "small") && "small", flag(b, "muted") && "muted"];
      return (
        `<div class="${row.filter(Boolean).join(" ")}"><div class="l${flag(b, "leftBold") ? " b" : ""}">` +
        `${textOf(b.left)}</div><div class="r">${textOf(b.right)}</div></div>`
      );
    }
    case "item": {
      const tag = typeof b.tag === "string" && b.tag ? `<span class="tag">${textOf(b.tag)}</span>` : "";
      const lines = [b.sub, ...(Array.isArray(b.details) ? b.details : [])]
        .filter((l) => typeof l === "string" && l !== "")
        .map((l) => `<div class="sub muted">${textOf(l)}</div>`)
        .join("");
      return (
        `<div class="item${flag(b, "part") ? " part" : ""}"><div class="row"><span class="no">${textOf(b.no)}</span>` +
        `<span class="name">${textOf(b.name)}${tag}</span><span class="amt">${textOf(b.amount)}</span></div>` +
        `${lines}</div>`
      );
    }
    case "net":
      return (
        `<div class="net"><span class="l">${textOf(b.left)}</span><span class="r">${textOf(b.right)}</span></div>` +
        `<div class="net3"></div>`
      );
    case "credit":
      return (
        `<div class="credit">${textOf(b.before)}<span class="name">${textOf(b.name)}</span>` +
        `${textOf(b.after)}</div>`
      );
    case "pre":
      return `<div class="pre${flag(b, "bold") ? " b" : ""}">${textOf(b.text)}</div>`;
    case "barcode": {
      const value = typeof b.value === "string" ? b.value : "";
      const caption = typeof b.text === "string" ? b.text : value;
      const bars = barcodeSvg(value) ?? "";
      const text = caption ? `<div class="muted">${textOf(caption)}</div>` : "";
      return bars || text ? `<div class="barcode">${bars}${text}</div>` : "";
    }
    case "signature": {
      const paths = (Array.isArray(b.paths) ? b.paths : [])
        .filter((p): p is string => typeof p === "string")
        .map(
          (p) =>
            `<path d="${escapeHtml(p)}" fill="none" stroke="#000" stroke-width="3" ` +
            `stroke-linecap="round" stroke-linejoin="round"/>`,
        )
        .join("");
      return (
        `<div class="signature"><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 160" width="120" ` +
        `height="60">${paths}</svg><div>${textOf(b.name)}</div><div class="b">${textOf(b.label)}</div></div>`
      );
    }
    default:
      return "";
  }
}

/** The roll page of a block list for a paper `dots` wide; wide layout from 300 CSS px up. */
export function rollHtml(blocks: unknown[], dots: number): string {
  const wide = cssWidth(dots) >= 300;
  const body = blocks
    .filter((b): b is Block => typeof b === "object" && b !== null && !Array.isArray(b))
    .map(block)
    .join("");
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><style>${style(wide)}</style></head>` +
    `<body><div class="roll ${wide ? "wide" : "narrow"}">${body}</div></body></html>`
  );
}
