// What the bill pane's parts share: the ids of the fields that keys and other parts move
// the focus to, the payment method a new payment takes, and each method's icon.
import { Banknote, CreditCard, HandCoins, Landmark, ScrollText, Smartphone, Wallet } from "lucide-react";
import type { ReactNode } from "react";
import { EDITOR_FIELDS, type PaymentMethodChoice } from "../editorSession";

export const PARTY_BOX_ID = EDITOR_FIELDS.party;
export const DISCOUNT_FIELD_ID = EDITOR_FIELDS.discount;
export const PAY_BOX_ID = EDITOR_FIELDS.payments;
// The lines pane's item box, where the focus goes once a party is chosen.
export const ITEM_BOX_ID = EDITOR_FIELDS.item;

/** Moves the focus to a field by its id once the page has drawn the change that shows it. */
export function focusSoon(id: string): void {
  setTimeout(() => document.getElementById(id)?.focus(), 0);
}

/**
 * The method new payments take: the chosen one while it is still offered, else a method
 * of kind cash, one whose name says cash, the default one, or the first.
 */
export function payMethodOf(methods: readonly PaymentMethodChoice[], chosen: string | null): PaymentMethodChoice | null {
  return (
    methods.find((m) => m.id === chosen) ??
    methods.find((m) => m.kind === "cash") ??
    methods.find((m) => m.name.toLowerCase().includes("cash")) ??
    methods.find((m) => m.isDefault) ??
    methods[0] ??
    null
  );
}

export type MethodIcon = "cheque" | "card" | "phone" | "credit" | "bank" | "cash" | "wallet";

// The first rule the method's name (in lower case) matches wins; then its kind.
const NAME_RULES: [RegExp, MethodIcon][] = [
  [/cheque|check/, "cheque"],
  [/card|visa|master/, "card"],
  [/online|transfer|mobile|wallet|qr|upi|pay ?pal/, "phone"],
  [/credit/, "credit"],
  [/bank|deposit/, "bank"],
  [/cash/, "cash"],
];

export function methodIcon(name: string, kind: string | null): MethodIcon {
  const lower = name.toLowerCase();
  for (const [rule, icon] of NAME_RULES) if (rule.test(lower)) return icon;
  if (kind === "cash") return "cash";
  if (kind === "bank") return "bank";
  return "wallet";
}

const ICONS: Record<MethodIcon, typeof Wallet> = {
  cheque: ScrollText,
  card: CreditCard,
  phone: Smartphone,
  credit: HandCoins,
  bank: Landmark,
  cash: Banknote,
  wallet: Wallet,
};

export function MethodIconOf({ name, kind }: { name: string; kind: string | null }) {
  const Icon = ICONS[methodIcon(name, kind)];
  return <Icon aria-hidden className="size-4 shrink-0" />;
}

/** A label and its value on one line of the pane. */
export function BillRow(p: { label: ReactNode; children?: ReactNode; labelFor?: string; className?: string }) {
  return (
    <div className={`flex min-h-8 items-center justify-between gap-3 ${p.className ?? ""}`}>
      {p.labelFor ? (
        <label htmlFor={p.labelFor} className="shrink-0 whitespace-nowrap text-sm font-medium">
          {p.label}
        </label>
      ) : (
        <span className="shrink-0 whitespace-nowrap text-sm font-medium">{p.label}</span>
      )}
      <div className="flex min-w-0 items-center justify-end gap-2">{p.children}</div>
    </div>
  );
}
