// The fields of a custom label size: roll or sheet, the label, the grid, its gaps and
// margins and the sheet's page, each within its bounds. A value outside them (or not a
// number) stays in its field with the refusal under it and does not reach the design.
import { useEffect, useState } from "react";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { TextField } from "../../shell/kit/TextField";
import type { Geometry } from "./queries";

type Key = Exclude<keyof Geometry, "kind">;

interface Bound {
  key: Key;
  label: string;
  lo: number;
  hi: number;
  whole?: boolean;
  sheetOnly?: boolean;
}

export const SIZE_BOUNDS: Bound[] = [
  { key: "labelW", label: "Label width (mm)", lo: 10, hi: 300 },
  { key: "labelH", label: "Label height (mm)", lo: 10, hi: 300 },
  { key: "columns", label: "Labels across", lo: 1, hi: 12, whole: true },
  { key: "rows", label: "Rows per sheet", lo: 1, hi: 40, whole: true, sheetOnly: true },
  { key: "gapX", label: "Gap across (mm)", lo: 0, hi: 30 },
  { key: "gapY", label: "Gap down (mm)", lo: 0, hi: 30, sheetOnly: true },
  { key: "marginLeft", label: "Left margin (mm)", lo: 0, hi: 60 },
  { key: "marginTop", label: "Top margin (mm)", lo: 0, hi: 60 },
  { key: "pageW", label: "Page width (mm)", lo: 0, hi: 600, sheetOnly: true },
  { key: "pageH", label: "Page height (mm)", lo: 0, hi: 600, sheetOnly: true },
];

const NUMBER = /^\d{1,3}(\.\d{1,2})?$/;

/** A typed size: its value, or the refusal to show under the field. */
export function readSize(text: string, b: Pick<Bound, "lo" | "hi" | "whole">): { value: number } | { error: string } {
  const t = text.trim();
  const ok = b.whole ? /^\d{1,3}$/.test(t) : NUMBER.test(t);
  const value = ok ? Number(t) : NaN;
  if (!ok || value < b.lo || value > b.hi)
    return { error: b.whole ? `Enter a whole number from ${b.lo} to ${b.hi}.` : `Enter a number from ${b.lo} to ${b.hi}, with at most two decimals.` };
  return { value };
}

// A sheet starts as A4 when it has no page yet; a roll has one row and no page.
export function withKind(g: Geometry, kind: Geometry["kind"]): Geometry {
  if (kind === "roll") return { ...g, kind, rows: 1, gapY: 0, pageW: 0, pageH: 0 };
  return { ...g, kind, pageW: g.pageW || 210, pageH: g.pageH || 297 };
}

function SizeField(p: { bound: Bound; value: number; onChange: (v: number) => void }) {
  const [text, setText] = useState(String(p.value));
  const [error, setError] = useState<string | null>(null);
  // A value changed from outside (another kind, a template) replaces a valid text.
  useEffect(() => {
    if (error === null && Number(text) !== p.value) setText(String(p.value));
  }, [p.value]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <TextField
      label={p.bound.label}
      maxLength={6}
      value={text}
      error={error}
      onChange={(t) => {
        setText(t);
        const read = readSize(t, p.bound);
        if ("error" in read) return setError(read.error);
        setError(null);
        if (read.value !== p.value) p.onChange(read.value);
      }}
    />
  );
}

export function LabelSize(p: { geometry: Geometry; onChange: (g: Geometry) => void }) {
  const g = p.geometry;
  return (
    <div role="group" aria-label="Custom size" className="flex flex-col gap-2">
      <SegmentedChoice
        label="Label stock"
        value={g.kind}
        onChange={(k) => p.onChange(withKind(g, k as Geometry["kind"]))}
        options={[
          { value: "roll", label: "Roll" },
          { value: "sheet", label: "Sheet" },
        ]}
      />
      <div className="grid grid-cols-2 gap-2">
        {SIZE_BOUNDS.filter((b) => g.kind === "sheet" || !b.sheetOnly).map((b) => (
          <SizeField key={b.key} bound={b} value={g[b.key]} onChange={(v) => p.onChange({ ...g, [b.key]: v })} />
        ))}
      </div>
    </div>
  );
}
