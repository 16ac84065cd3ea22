// The label design beside the queue: its templates, the label size (a preset or a custom
// one), the checks' warnings and the first page's preview, what the label shows and how,
// and the printer the labels go to.
import { useEffect, useState } from "react";
import { invoke } from "../../services/hostCommands";
import { Checkbox } from "../../shell/kit/Checkbox";
import { SelectField } from "../../shell/kit/SelectField";
import { SwitchRow } from "../../shell/kit/Switch";
import { TextField } from "../../shell/kit/TextField";
import { WARNING_TEXT } from "./labelQueue";
import { PagePreview } from "./LabelPagesDialog";
import { LabelSize } from "./LabelSize";
import { LabelTemplates } from "./LabelTemplates";
import type { LabelDesign, LabelPages, LabelSettings } from "./queries";

const SWITCHES: [keyof LabelDesign, string][] = [
  ["showShop", "Shop name"],
  ["showName", "Product name"],
  ["showVariant", "Size and colour"],
  ["showPrice", "Price"],
  ["currency", "Currency"],
  ["boldPrice", "Bold price"],
  ["showBarcode", "Barcode"],
  ["showBarcodeText", "Barcode text"],
  ["showCode", "Product code"],
  ["showDate", "Date"],
  ["showWarranty", "Warranty"],
  ["rotate", "Turn 90 degrees"],
  ["mirror", "Mirror"],
];

// The printers of this PC, for the printer choice.
export function usePrinters() {
  const [printers, setPrinters] = useState<string[]>([]);
  useEffect(() => {
    invoke("list_printers")
      .then((list) => setPrinters(list.map((p) => p.name)))
      .catch(() => setPrinters([]));
  }, []);
  return printers;
}

export function LabelDesignPanel(p: {
  design: LabelDesign;
  setDesign: (design: LabelDesign) => void;
  settings: LabelSettings | null;
  presets: { id: string; name: string }[];
  pages: LabelPages | null;
  printers: string[];
  store: (next: LabelSettings) => Promise<unknown>;
}) {
  const { design, setDesign, settings, presets, pages, printers, store } = p;
  const setFlag = (key: keyof LabelDesign, value: boolean) => design && setDesign({ ...design, [key]: value });
  const printer = settings?.printer ?? "";
  return (
    <>
      {settings && <LabelTemplates settings={settings} design={design} onApply={setDesign} store={store} />}
      <SelectField
        label="Label size"
        value={design.preset}
        onChange={(v) => setDesign({ ...design, preset: v })}
        options={[...presets.map((p) => ({ value: p.id, label: p.name })), { value: "custom", label: "Custom size" }]}
      />
      {design.preset === "custom" && <LabelSize geometry={design.custom} onChange={(custom) => setDesign({ ...design, custom })} />}
      {pages && pages.warnings.length > 0 && (
        <ul aria-label="Warnings" className="text-sm text-amber-700 dark:text-amber-300">
          {pages.warnings.map((w) => (
            <li key={w}>{WARNING_TEXT[w] ?? w}</li>
          ))}
        </ul>
      )}
      {pages && (
        <PagePreview pages={pages} box={{ width: 380, height: 210 }} label="Label preview" className="h-56 w-full shrink-0 overflow-auto rounded border bg-white p-1" />
      )}
      {SWITCHES.map(([key, label]) => (
        <SwitchRow key={key} label={label} checked={design[key] as boolean} onChange={(v) => setFlag(key, v)} />
      ))}
      {design.showWarranty && (
        <SelectField
          label="Warranty place"
          value={design.warrantyPosition}
          onChange={(v) => setDesign({ ...design, warrantyPosition: v as LabelDesign["warrantyPosition"] })}
          options={[
            { value: "side", label: "Along the right edge" },
            { value: "under", label: "As a line" },
          ]}
        />
      )}
      <SelectField
        label="Barcode type"
        value={design.barcode}
        onChange={(v) => setDesign({ ...design, barcode: v as LabelDesign["barcode"] })}
        options={[
          { value: "auto", label: "Automatic (EAN-13 when valid)" },
          { value: "code128", label: "Code 128" },
        ]}
      />
      <SelectField
        label="Alignment"
        value={design.align}
        onChange={(v) => setDesign({ ...design, align: v as LabelDesign["align"] })}
        options={[
          { value: "left", label: "Left" },
          { value: "center", label: "Centre" },
          { value: "right", label: "Right" },
        ]}
      />
      <SelectField
        label="Text size"
        value={String(design.fontScale)}
        onChange={(v) => setDesign({ ...design, fontScale: Number(v) })}
        options={[0.8, 0.9, 1, 1.1, 1.25, 1.5].map((s) => ({ value: String(s), label: `${Math.round(s * 100)}%` }))}
      />
      <Checkbox label="Name on two lines" checked={design.nameLines === 2} onChange={(v) => setDesign({ ...design, nameLines: v ? 2 : 1 })} />
      <TextField label="Extra line" maxLength={40} value={design.extraLine} onChange={(v) => setDesign({ ...design, extraLine: v })} />
      <SelectField
        label="Printer"
        value={printer}
        onChange={(v) => settings && void store({ ...settings, design, printer: v || null })}
        options={[{ value: "", label: "Ask each time (print dialog)" }, ...printers.map((p) => ({ value: p, label: p }))]}
      />
    </>
  );
}
