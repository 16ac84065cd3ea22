// The editor operations the bill pane calls, with what each takes and answers: the party
// card, making and changing the party on the spot, the commission a typed value comes to,
// and the owner's staff record for the agent list.
import { useCommand, useDataQuery } from "../../../../data/queryCacheHooks";
import type { Money } from "../../../../data/money";

export interface PartyCard {
  id: string;
  kind: "client" | "supplier";
  name: string;
  phone: string | null;
  email: string | null;
  address: string | null;
  shippingAddress: string | null;
  taxId: string | null;
  contactName: string | null;
}

// An empty answer (a party gone since) leaves the card empty.
export const usePartyCard = (id: string | null) =>
  useDataQuery<PartyCard | null>("editorPartyCard", { id }, { enabled: id !== null });

export interface NewParty {
  kind: "client" | "supplier";
  name: string;
  taxId?: string;
  email?: string;
  phone?: string;
  address?: string;
  contactName?: string;
  businessDetail?: string;
  shippingAddress?: string;
  openingBalance?: Money;
}

export const useCreateParty = () => useCommand<{ id: string }, NewParty>("editorCreateParty");

export interface PartyPatch {
  name: string;
  taxId: string | null;
  email: string | null;
  address: string | null;
  phone: string | null;
  contactName: string | null;
  shippingAddress: string | null;
}

export const useUpdateParty = () => useCommand<null, { id: string; patch: PartyPatch }>("editorUpdateParty");

export const useCommissionAmount = (
  args: { kind: "percent" | "amount"; value: string; totals: { subtotal: Money; discountTotal: Money } },
  enabled: boolean,
) => useDataQuery<{ valid: boolean; amount: Money }>("editorCommissionAmount", args, { enabled });

export const useEnsureOwner = () => useCommand<null, Record<string, never>>("editorEnsureOwner");
