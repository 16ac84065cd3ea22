// /settings/product-fields: which fields the product form shows. The shop type gives the
// base set; each switch saves the difference from it at once, and the reset drops every
// difference.
import { useState } from "react";
import { SwitchRow } from "../../shell/kit/Switch";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useProductFieldSetup, useProductFieldsSave } from "./queries";
import { ALWAYS_SHOWN, PRODUCT_FIELDS, shopTypeTitle } from "./shopTypes";

export default function ProductFieldsPage() {
  const setup = useProductFieldSetup();
  const save = useProductFieldsSave();
  // The list being saved, shown until the shop's answer comes back.
  const [pending, setPending] = useState<string[] | null>(null);

  if (setup.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(setup.error)}
      </p>
    );
  }
  if (!setup.data) return null;
  const { labels, template } = setup.data;
  const visible = pending ?? setup.data.visible;

  const run = async (args: { visible: string[] } | { reset: true }, done?: () => void) => {
    try {
      await save.mutateAsync(args);
      done?.();
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const toggle = async (field: string, on: boolean) => {
    const next = PRODUCT_FIELDS.filter((f) => (f === field ? on : visible.includes(f)));
    setPending(next);
    await run({ visible: next });
    setPending(null);
  };

  return (
    <section aria-label="Product Fields" className="max-w-2xl p-4">
      <div className="mb-3 flex items-center gap-3">
        <div className="flex-1">
          <p className="text-sm text-muted">Choose the fields the product form shows.</p>
          <p className="font-medium">Shop type: {shopTypeTitle(template)}</p>
        </div>
        <button
          type="button"
          className="btn"
          disabled={save.isPending}
          onClick={() => void run({ reset: true }, () => toasts.success("Product fields saved"))}
        >
          Reset to shop type
        </button>
      </div>
      <div className="divide-y divide-line rounded-md border border-line px-3">
        {PRODUCT_FIELDS.map((f) =>
          ALWAYS_SHOWN.has(f) ? (
            <div key={f} className="flex items-center justify-between gap-4 py-2">
              <span className="text-sm font-medium">{labels[f] ?? f}</span>
              <span className="text-xs text-muted">Always shown</span>
            </div>
          ) : (
            <SwitchRow
              key={f}
              label={labels[f] ?? f}
              checked={visible.includes(f)}
              disabled={save.isPending}
              onChange={(on) => void toggle(f, on)}
            />
          ),
        )}
      </div>
    </section>
  );
}
