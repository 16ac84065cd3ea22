// The grey ramp test page of the printer settings page. It is printed as a plain page (drawn
// and sent as a picture, not restyled) so the shop can see which greys the printer still
// shows at the chosen darkness, and how thin lines and light type come out.

/** The ten greys, step 1 white to step 10 black. */
export const RAMP_GREYS: readonly number[] = Array.from({ length: 10 }, (_, r) => Math.round(255 - (r * 255) / 9));

const hex = (grey: number) => `#${grey.toString(16).padStart(2, "0").repeat(3)}`;

export function greyRampPage(): string {
  const boxes = RAMP_GREYS.map(
    (grey, r) =>
      `<div class="box" style="background:${hex(grey)};color:${grey < 128 ? "#fff" : "#000"}">${r + 1}</div>`,
  ).join("");
  const digits = "0123456789";
  const rule = (style: string) => `<div class="rule" style="border-top:${style}"></div>`;
  return `<!doctype html><html><head><meta charset="utf-8"><style>
body{margin:0;font-family:Inter,"Noto Sans",sans-serif;font-size:12px;color:#000;background:#fff}
h1{font-size:13px;font-weight:700;margin:0 0 6px;text-align:center}
.ramp{display:grid;grid-template-columns:repeat(10,1fr);gap:1px;border:1px solid #000}
.box{height:28px;display:flex;align-items:center;justify-content:center;font-weight:700;font-size:11px}
p{margin:6px 0}
.inverse{background:#000;color:#fff;padding:3px 4px;font-weight:700}
.on-grey{background:#888;color:#000;padding:3px 4px;font-weight:700}
.rule{margin:5px 0}
.page{padding:4px}
</style></head><body><div class="page">
<h1>GREY RAMP 1 (white) to 10 (black)</h1>
<div class="ramp">${boxes}</div>
<p>Steps 6 to 10 should print clearly. Pick a darkness level where step 6 is the first visible grey.</p>
<p class="inverse">White text on black ${digits}</p>
<p class="on-grey">Black text on grey ${digits}</p>
<p style="font-weight:300">Weight 300 ${digits}</p>
<p style="font-weight:400">Weight 400 ${digits}</p>
<p style="font-weight:700">Weight 700 ${digits}</p>
${rule("0.5px solid #000")}${rule("1px solid #000")}${rule("2px solid #000")}${rule("1px solid #ccc")}${rule("2px dotted #000")}${rule("2px dashed #000")}
</div></body></html>`;
}
