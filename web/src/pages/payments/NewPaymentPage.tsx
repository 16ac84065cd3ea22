// /payments/new: whom the payment is with (a client or a supplier, then the party) and its
// type: against their invoices or purchases, or a lump sum. Continuing opens the payment
// form for that party.
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { FormPage } from "../../shell/kit/FormPage";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { SelectField } from "../../shell/kit/SelectField";
import { SearchField } from "../../shell/kit/TextField";
import { useDebouncedText } from "../../shell/kit/listState";
import { errorText } from "../../strings/messages";
import { usePartyOptions } from "./queries";

type Kind = "client" | "supplier";

const KINDS = [
  { value: "client", label: "Client" },
  { value: "supplier", label: "Supplier" },
];
const TYPES = [
  { value: "1", label: "Payment Against Invoice/Purchase" },
  { value: "2", label: "Lumpsum Amount" },
];
export const CHOOSE_PARTY = "Choose whom the payment is with.";

export default function NewPaymentPage() {
  const navigate = useNavigate();
  const [kind, setKind] = useState<Kind>("client");
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true });
  const [partyId, setPartyId] = useState("");
  const [type, setType] = useState("1");
  const [error, setError] = useState<string | null>(null);
  const options = usePartyOptions(kind, search);
  const parties = options.data?.rows ?? [];
  const label = kind === "client" ? "Client" : "Supplier";

  async function next() {
    if (partyId === "") {
      setError(CHOOSE_PARTY);
      return;
    }
    await navigate({
      to: `/payments/new/${encodeURIComponent(partyId)}${type === "2" ? "?type=lumpsum" : ""}`,
    });
  }

  return (
    <FormPage title="New Payment" dirty={false} saveLabel="Continue" onSave={next}>
      <div className="flex max-w-xl flex-col gap-4">
        <RadioGroup
          label="Payment with"
          value={kind}
          options={KINDS}
          onChange={(k) => {
            setKind(k as Kind);
            setPartyId("");
          }}
        />
        <SearchField label={`Search ${label.toLowerCase()}s`} placeholder={`Search ${label.toLowerCase()}s`} value={typed} onChange={setTyped} />
        <SelectField
          label={`${label} name`}
          value={partyId}
          error={error ?? (options.isError ? errorText(options.error) : null)}
          options={[{ value: "", label: `Choose a ${label.toLowerCase()}` }, ...parties.map((p) => ({ value: p.id, label: p.name }))]}
          onChange={(id) => {
            setPartyId(id);
            setError(null);
          }}
        />
        <RadioGroup label="Type" value={type} options={TYPES} orientation="vertical" onChange={setType} />
      </div>
    </FormPage>
  );
}
