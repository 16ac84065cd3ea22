// Line discounts need item-level discounts. When the document has an overall discount the
// user is asked first, since switching clears it and every line discount; without one the
// switch is silent.
import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../../../shell/kit/ConfirmDialog";
import { useEditorLines } from "../editorSession";
import { ITEM_LEVEL_QUESTION } from "./lineText";

export interface ItemLevelSwitch {
  // Runs `apply` at item level, after asking when needed; `cancel` when the user declines.
  ask(apply: () => void, cancel?: () => void): void;
  dialog: ReactNode;
}

export function useItemLevelSwitch(): ItemLevelSwitch {
  const s = useEditorLines();
  const [pending, setPending] = useState<{ apply: () => void; cancel?: () => void } | null>(null);
  const toItem = () => s.change((m) => m.setDiscountLevel("item"));
  return {
    ask(apply, cancel) {
      const state = s.model.state;
      if (state.discountLevel === "item") {
        apply();
      } else if (state.overallDiscount) {
        setPending({ apply, cancel });
      } else {
        toItem();
        apply();
      }
    },
    dialog: (
      <ConfirmDialog
        open={pending !== null}
        text={ITEM_LEVEL_QUESTION}
        confirmLabel="Continue"
        onConfirm={() => {
          const go = pending;
          setPending(null);
          toItem();
          go?.apply();
        }}
        onCancel={() => {
          const go = pending;
          setPending(null);
          go?.cancel?.();
        }}
      />
    ),
  };
}
