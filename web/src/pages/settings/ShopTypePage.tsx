// /settings/shop-type: the shop type, which chooses the product form's base set of
// fields. A choice is saved at once.
import { useState } from "react";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useProductFieldSetup, useProductShopTypeSave } from "./queries";
import { SHOP_TYPES } from "./shopTypes";

export default function ShopTypePage() {
  const setup = useProductFieldSetup();
  const save = useProductShopTypeSave();
  // The choice being saved, shown as chosen until the shop's answer comes back.
  const [saving, setSaving] = useState<string | null>(null);

  if (setup.error) {
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(setup.error)}
      </p>
    );
  }
  if (!setup.data) return null;
  const current = saving ?? setup.data.template;
  const choose = async (id: string) => {
    if (id === current || save.isPending) return;
    setSaving(id);
    try {
      await save.mutateAsync({ template: id });
      toasts.saved();
    } catch (e) {
      toasts.error(errorText(e));
    } finally {
      setSaving(null);
    }
  };

  return (
    <section aria-label="Shop Type" className="max-w-2xl p-4">
      <p className="mb-4 text-sm text-muted">
        Choose what your shop sells. The shop type decides which fields the product form shows; each field can
        still be shown or hidden under Product Fields.
      </p>
      <div role="radiogroup" aria-label="Shop type" className="flex flex-col gap-2">
        {SHOP_TYPES.map((t) => {
          const on = t.id === current;
          return (
            <label
              key={t.id}
              className={`flex cursor-pointer items-start gap-3 rounded-lg border p-3 ${
                on ? "border-accent bg-accent/5" : "border-line hover:bg-field-off"
              }`}
            >
              <input
                type="radio"
                name="shop-type"
                className="mt-1"
                checked={on}
                disabled={save.isPending}
                onChange={() => void choose(t.id)}
                aria-labelledby={`shop-type-${t.id}-title`}
                aria-describedby={`shop-type-${t.id}-hint`}
              />
              <span className="flex min-w-0 flex-col">
                <span className="font-medium">
                  <span id={`shop-type-${t.id}-title`}>{t.title}</span>
                  {t.id === setup.data.template && <span className="ml-2 text-xs text-muted">Current</span>}
                </span>
                <span id={`shop-type-${t.id}-hint`} className="text-sm text-muted">
                  {t.hint}
                </span>
              </span>
            </label>
          );
        })}
      </div>
    </section>
  );
}
