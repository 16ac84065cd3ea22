// The customer page's three screens, drawn for a display seen from a distance: every size in
// rem, so that the whole screen scales with the window. The idle screen is also the settings
// page's preview.
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import "./customer.css";
import type { DisplayConfig, Saved, Snapshot } from "../protocol";
import { densityFor, itemsText } from "../viewState";

const FIT_STEPS = [1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.42, 0.35];

/** A text on one line (or `lines` lines), at the largest step of its size that fits its box. */
export function FitText({ text, className, lines = 1, style }: { text: string; className?: string; lines?: number; style?: React.CSSProperties }) {
  const ref = useRef<HTMLSpanElement | null>(null);
  const [step, setStep] = useState(0);
  useLayoutEffect(() => setStep(0), [text]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const over = lines === 1 ? el.scrollWidth > el.clientWidth + 1 : el.scrollHeight > el.clientHeight + 1;
    if (over && step < FIT_STEPS.length - 1) setStep(step + 1);
  });
  return (
    <span ref={ref} className={`block overflow-hidden ${lines === 1 ? "whitespace-nowrap" : ""} ${className ?? ""}`}
      style={{ ...style, fontSize: `${FIT_STEPS[step]}em`, ...(lines > 1 ? { maxHeight: `${lines * 1.2}em`, lineHeight: 1.2 } : {}) }}>
      {text}
    </span>
  );
}

const NUMBER = /^(-?)([^\d-]*)(\d[\d,. ]*)$/;

function split(text: string): { sign: string; prefix: string; number: string } | null {
  const m = NUMBER.exec(text);
  return m ? { sign: m[1], prefix: m[2], number: m[3] } : null;
}

function plainValue(number: string): number | null {
  return /^\d[\d,]*(?:\.\d+)?$/.test(number) ? Number(number.replace(/,/g, "")) : null;
}

function reducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

// The count-up draws a new figure at most every COUNT_STEP_MS: a figure redrawn at the display's
// rate is a frame of the whole window each time under software drawing, taken from the main
// window's till while it works on the next scan.
export const COUNT_MS = 350;
export const COUNT_STEP_MS = 50;

/** A money figure: the currency label drawn smaller; a change of number counts up over 350 ms. */
export function Money({ text }: { text: string }) {
  const [shown, setShown] = useState(text);
  const last = useRef(text);
  useEffect(() => {
    const from = split(last.current);
    const to = split(text);
    last.current = text;
    const a = from && plainValue(from.number);
    const b = to && plainValue(to.number);
    if (!from || !to || a === null || b === null || a === b || from.sign || to.sign || reducedMotion()) {
      setShown(text);
      return;
    }
    const decimals = (to.number.split(".")[1] ?? "").length;
    const start = performance.now();
    let frame = 0;
    let drawn = -Infinity;
    const draw = (t: number) => {
      const p = Math.min(1, (t - start) / COUNT_MS);
      if (p < 1 && t - drawn < COUNT_STEP_MS) {
        frame = requestAnimationFrame(draw);
        return;
      }
      drawn = t;
      const v = a + (b - a) * (1 - (1 - p) ** 3);
      const n = v.toLocaleString("en-US", { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
      setShown(p >= 1 ? text : `${to.prefix}${n}`);
      if (p < 1) frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [text]);
  const parts = split(shown);
  if (!parts || !parts.prefix.trim()) return <span className="tabular-nums">{shown}</span>;
  return (
    <span className="tabular-nums">
      {parts.sign}
      <span style={{ fontSize: "0.45em", opacity: 0.7 }}>{parts.prefix.trim()} </span>
      {parts.number}
    </span>
  );
}

function useClock(every: "minute" | number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const plan = () => {
      const d = new Date();
      const wait = every === "minute" ? 60_000 - (d.getSeconds() * 1000 + d.getMilliseconds()) + 20 : every;
      timer = setTimeout(() => {
        setNow(new Date());
        plan();
      }, wait);
    };
    plan();
    return () => clearTimeout(timer);
  }, [every]);
  return now;
}

function clockParts(d: Date): { time: string; period: string } {
  const parts = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).formatToParts(d);
  const period = parts.find((p) => p.type === "dayPeriod")?.value ?? "";
  const time = parts.filter((p) => p.type !== "dayPeriod").map((p) => p.value).join("").trim();
  return { time, period };
}

function SmallClock() {
  const now = useClock(5000);
  const time = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" }).format(now);
  const date = new Intl.DateTimeFormat(undefined, { dateStyle: "short" }).format(now);
  return <span className="tabular-nums" style={{ fontSize: "1.75rem" }}>{time} · {date}</span>;
}

/** Reads a promo picture with the page's key into an object address (an <img> sends no key). */
export type PictureLoader = (name: string) => Promise<string>;

// A fade of a few steps: each step is one frame for the window's compositor, where a fade at
// the display's rate redraws the whole window some 60 times (under software drawing that was
// most of a core while the pictures turned).
export const FADE_MS = 1000;
export const FADE_STEPS = 8;

function Slides({ config, load, onFailed }: { config: DisplayConfig; load: PictureLoader; onFailed: (name: string) => void }) {
  const [urls, setUrls] = useState<Record<string, string>>({});
  const [index, setIndex] = useState(0);
  const [previous, setPrevious] = useState<string | null>(null);
  const [step, setStep] = useState(FADE_STEPS);
  const slides = config.slides.filter((s) => urls[s] !== undefined);
  useEffect(() => {
    let live = true;
    for (const name of config.slides) {
      if (urls[name] !== undefined) continue;
      load(name).then((url) => {
        if (live) setUrls((u) => ({ ...u, [name]: url }));
      }, () => onFailed(name));
    }
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [config.slides.join("|")]);
  const current = slides.length ? slides[index % slides.length] : null;
  const shownRef = useRef(current);
  shownRef.current = current;
  useEffect(() => {
    if (slides.length < 2) return;
    const timer = setInterval(() => {
      if (document.visibilityState !== "visible") return;
      setPrevious(shownRef.current);
      setStep(reducedMotion() ? FADE_STEPS : 0);
      setIndex((i) => (i + 1) % slides.length);
    }, config.secondsPerSlide * 1000);
    return () => clearInterval(timer);
  }, [slides.length, config.secondsPerSlide]);
  useEffect(() => {
    if (step >= FADE_STEPS) return;
    const timer = setTimeout(() => setStep((n) => n + 1), FADE_MS / FADE_STEPS);
    return () => clearTimeout(timer);
  }, [step]);
  const fading = step < FADE_STEPS && previous !== null && previous !== current;
  // Every picture stays in the page once loaded, so that turning back to it decodes nothing;
  // only the one shown and, while it fades in, the one under it are drawn.
  return (
    <div className="absolute inset-0 bg-black">
      {slides.map((name) => {
        const on = name === current;
        const under = fading && name === previous;
        return (
          <img key={name} alt="" src={urls[name]} data-slide={name} data-current={on ? "" : undefined}
            className="absolute inset-0 size-full object-cover"
            style={{
              visibility: on || under ? "visible" : "hidden",
              zIndex: on ? 2 : under ? 1 : 0,
              opacity: on && fading ? step / FADE_STEPS : 1,
              willChange: fading && (on || under) ? "opacity" : undefined,
            }}
            onError={() => onFailed(name)} />
        );
      })}
      <SlideBar shopName={config.shopName} welcome={config.welcome} />
    </div>
  );
}

// The bar over the pictures, drawn again only when its texts change: each step of a fade
// renders the slides, and the bar's clock formats and name fitting would run at every step.
const SlideBar = memo(function SlideBar({ shopName, welcome }: { shopName: string; welcome: string }) {
  return (
    <div className="absolute inset-x-0 bottom-0 z-10 flex items-center gap-8 bg-black/60 text-white" style={{ padding: "1.5rem 2.5rem" }}>
      <div className="min-w-0 flex-1">
        {shopName && <FitText text={shopName} className="font-semibold" style={{ fontSize: "2.5rem" }} />}
        {welcome && <p className="line-clamp-2" style={{ fontSize: "1.75rem" }}>{welcome}</p>}
      </div>
      <SmallClock />
    </div>
  );
});

function BrandScreen({ config }: { config: DisplayConfig }) {
  const now = useClock("minute");
  const { time, period } = clockParts(now);
  const date = new Intl.DateTimeFormat(undefined, { weekday: "long", day: "numeric", month: "long", year: "numeric" }).format(now);
  return (
    <div className="customer-brand absolute inset-0 flex flex-col items-center justify-center text-center" style={{ padding: "4rem" }}>
      {config.shopName && (
        <div className="w-full font-bold" style={{ fontSize: "7rem", lineHeight: 1.15 }}>
          <FitText text={config.shopName} lines={2} />
        </div>
      )}
      <p className="tabular-nums font-light" style={{ fontSize: "9rem", lineHeight: 1.1, marginTop: "2rem" }} data-testid="brand-clock">
        {time}
        {period && <span style={{ fontSize: "3rem", marginLeft: "1rem" }}>{period}</span>}
      </p>
      <p style={{ fontSize: "2.5rem", opacity: 0.8 }}>{date}</p>
      {config.welcome && (
        <p className="absolute inset-x-0 line-clamp-3" style={{ bottom: "8rem", fontSize: "2.75rem", padding: "0 6rem" }}>{config.welcome}</p>
      )}
      {config.phone.trim() && (
        <p className="absolute flex items-center" style={{ left: "2.5rem", bottom: "2rem", fontSize: "2rem", gap: "0.75rem" }}>
          <svg aria-hidden viewBox="0 0 24 24" style={{ width: "2rem", height: "2rem" }} fill="none" stroke="currentColor" strokeWidth="2">
            <path d="M22 16.9v3a2 2 0 0 1-2.2 2 19.8 19.8 0 0 1-8.6-3.1 19.5 19.5 0 0 1-6-6A19.8 19.8 0 0 1 2.1 4.2 2 2 0 0 1 4.1 2h3a2 2 0 0 1 2 1.7c.1 1 .4 1.9.7 2.8a2 2 0 0 1-.5 2.1L8 9.9a16 16 0 0 0 6 6l1.3-1.3a2 2 0 0 1 2.1-.4c.9.3 1.8.6 2.8.7a2 2 0 0 1 1.7 2z" />
          </svg>
          {config.phone}
        </p>
      )}
      <p className="absolute flex items-center" style={{ right: "2.5rem", bottom: "2rem", fontSize: "1.5rem", opacity: 0.7, gap: "0.5rem" }}>
        <img alt="" src="/favicon.png" style={{ width: "2rem", height: "2rem" }} />
        System by VORN POS
      </p>
    </div>
  );
}

// The screens are memoised: a heartbeat changes the page's state (when it last heard the main
// window), not what a screen shows, and draws nothing.
export const IdleScreen = memo(function IdleScreen({ config, load, onFailed }: { config: DisplayConfig; load: PictureLoader; onFailed: (name: string) => void }) {
  return config.slides.length > 0 ? <Slides config={config} load={load} onFailed={onFailed} /> : <BrandScreen config={config} />;
});

export const BillScreen = memo(function BillScreen({ snapshot }: { snapshot: Snapshot }) {
  const d = densityFor(snapshot.lines.length);
  const list = useRef<HTMLOListElement | null>(null);
  const [cut, setCut] = useState(0);
  const rows = [...snapshot.lines].reverse();
  useLayoutEffect(() => {
    const count = () => {
      const el = list.current;
      if (!el) return;
      const bottom = el.getBoundingClientRect().top + el.clientHeight;
      let n = 0;
      for (const row of Array.from(el.querySelectorAll("[data-row]"))) if (row.getBoundingClientRect().bottom > bottom + 1) n++;
      setCut(n);
    };
    count();
    window.addEventListener("resize", count);
    return () => window.removeEventListener("resize", count);
  }, [snapshot]);
  const more = cut + snapshot.hidden;
  const side = (label: string, value: string | null, extra = "") =>
    value === null ? null : (
      <div className={`flex items-baseline justify-between gap-4 ${extra}`} style={{ fontSize: "2rem" }}>
        <span>{label}</span>
        <span className="text-right"><Money text={value} /></span>
      </div>
    );
  return (
    <div className="absolute inset-0 flex" data-density={d.level}>
      <section className="flex min-w-0 flex-1 flex-col" style={{ padding: `2rem ${d.side}rem` }}>
        <div className="flex justify-between border-b border-current/20 font-semibold opacity-70" style={{ fontSize: "1.75rem", paddingBottom: "0.75rem" }}>
          <span>Item</span>
          <span>{itemsText(snapshot.itemCount)}</span>
          <span>Amount</span>
        </div>
        <ol ref={list} className="relative min-h-0 flex-1 overflow-hidden">
          {rows.map((line, i) => (
            <li key={line.id} data-row className={`flex items-center gap-6 border-b border-current/10 ${i === 0 ? "customer-newest" : ""}`}
              style={{ padding: `${d.vertical}rem 0` }}>
              <div className="min-w-0 flex-1">
                <p className={d.nameLines === 2 ? "line-clamp-2" : "truncate"} style={{ fontSize: `${d.name}rem`, lineHeight: 1.2 }}>{line.name}</p>
                <p className="opacity-75" style={{ fontSize: `${d.sub}rem`, lineHeight: 1.3 }}>
                  {line.qty} x {line.listUnit && <s className="opacity-60">{line.listUnit}</s>} {line.netUnit ?? line.unit}
                  {line.saved && <span className="customer-badge" style={{ marginLeft: "0.75rem" }}>-{line.saved}</span>}
                </p>
              </div>
              <span className="shrink-0 text-right font-semibold tabular-nums" style={{ fontSize: `${d.amount}rem`, width: `${7 * d.amount}rem` }}>
                <FitText text={line.total} />
              </span>
            </li>
          ))}
        </ol>
        {more > 0 && <p className="opacity-70" style={{ fontSize: "1.75rem", paddingTop: "0.5rem" }}>+ {more} earlier items</p>}
      </section>
      <aside className="customer-side flex flex-col gap-3" style={{ width: "38%", padding: "2.5rem" }}>
        <p className="opacity-70" style={{ fontSize: "2rem" }}>Total</p>
        <p className="font-bold" style={{ fontSize: "6rem", lineHeight: 1.05 }}><FitText text={snapshot.total} /></p>
        <div className="flex flex-col gap-2" style={{ marginTop: "1.5rem" }}>
          {side("Subtotal", snapshot.subtotal)}
          {snapshot.discount !== null && side("Discount", `-${snapshot.discount}`)}
          {snapshot.taxes.map((t, i) => <div key={i}>{side(t.label, t.amount)}</div>)}
          {side("Shipping Charges", snapshot.shipping)}
          {side("Adjustment", snapshot.adjustment)}
        </div>
        {snapshot.discount !== null && <p className="customer-save self-start" style={{ fontSize: "2rem", padding: "0.5rem 1.25rem" }}>You save {snapshot.discount}</p>}
        {side("Paid", snapshot.paid, "mt-auto")}
        {snapshot.change !== null && (
          <div className="customer-change" style={{ padding: "1.25rem 1.5rem" }}>
            <p style={{ fontSize: "1.75rem" }}>Your change</p>
            <p className="font-bold" style={{ fontSize: "4rem" }}><Money text={snapshot.change} /></p>
          </div>
        )}
      </aside>
    </div>
  );
});

export const ThanksScreen = memo(function ThanksScreen({ saved, config }: { saved: Saved; config: DisplayConfig | null }) {
  return (
    <div className="absolute inset-0 flex flex-col">
      <div className="customer-band flex items-center justify-between" style={{ padding: "1.25rem 2.5rem", fontSize: "2rem" }}>
        <span className="truncate">{config?.shopName ?? ""}</span>
        <SmallClock />
      </div>
      <div className="flex flex-1 flex-col items-center justify-center text-center">
        <svg aria-hidden viewBox="0 0 52 52" style={{ width: "9rem", height: "9rem" }} className="customer-check">
          <circle cx="26" cy="26" r="24" fill="none" stroke="currentColor" strokeWidth="3" />
          <path d="M14 27l8 8 16-17" fill="none" stroke="currentColor" strokeWidth="4" strokeLinecap="round" />
        </svg>
        <p className="font-bold" style={{ fontSize: "9rem", lineHeight: 1.1 }}>Thank you!</p>
        {config?.shopName && <p style={{ fontSize: "3rem" }}>{config.shopName}</p>}
        <p style={{ fontSize: "2.5rem", marginTop: "2rem" }}>Total <b><Money text={saved.total} /></b></p>
        {saved.change !== null && <p style={{ fontSize: "3.5rem" }}>Your change <b><Money text={saved.change} /></b></p>}
      </div>
    </div>
  );
});
