// /supplier-claims/new: a product (or the unit of a customer claim, ?product=&serial=&claim=),
// the unit sent (serial-tracked products) or the quantity, the supplier, the purchase it came
// from (offered when it is the chosen supplier's), the problem and the date; it says how
// much leaves stock. Field refusals show beside their fields.
import { useNavigate, useRouterState } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../data/dates";
import { DomainError } from "../../data/domainError";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { supplierClaimErrors, supplierClaimFieldOf, type SupplierClaimField } from "./claimRules";
import {
  claimProductSource,
  partyOptionsSource,
  useDataClient,
  useSupplierClaimForm,
  useSupplierClaimOpen,
  useSupplierClaimUnits,
  type ClaimProductOption,
  type PartyOption,
} from "./queries";

export default function NewSupplierClaimPage() {
  const navigate = useNavigate();
  const client = useDataClient();
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const [start] = useState(() => new URLSearchParams(searchStr));
  const [product, setProduct] = useState<ClaimProductOption | null>(null);
  const productId = product?.id ?? start.get("product");
  const [serialId, setSerialId] = useState<string | null>(start.get("serial"));
  const claimId = start.get("claim");
  const form = useSupplierClaimForm(productId, serialId, claimId).data;
  const units = useSupplierClaimUnits(productId, "");
  const [qty, setQty] = useState("1");
  const [supplier, setSupplier] = useState<PartyOption | null>(null);
  const [purchaseId, setPurchaseId] = useState("");
  const [issue, setIssue] = useState(() => "");
  const [on, setOn] = useState(todayIso());
  const [errors, setErrors] = useState<Partial<Record<SupplierClaimField, string>>>({});
  const open = useSupplierClaimOpen();

  const tracks = form?.product.tracksSerials ?? product?.tracksSerials ?? false;
  const units1000 = tracks ? 1000 : Math.round(Number(qty) * 1000);
  const purchases = (form?.purchases ?? []).filter((p) => supplier !== null && p.supplierId === supplier.id);
  const save = async () => {
    const found = supplierClaimErrors({
      productId,
      tracksSerials: tracks,
      serialId,
      qty: Number.isFinite(units1000) ? units1000 : null,
      supplierId: supplier?.id ?? null,
      issue,
    });
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    try {
      const done = await open.mutateAsync({
        productId: productId ?? "",
        supplierId: supplier?.id ?? "",
        issue,
        serialId: tracks ? serialId : null,
        qty: tracks ? null : units1000,
        purchaseDocumentId: purchaseId === "" ? null : purchaseId,
        customerClaimId: claimId,
        on,
      });
      toasts.success("Sent to the supplier");
      void navigate({ to: `/supplier-claims/${encodeURIComponent(done.id)}` });
    } catch (failure) {
      const field = failure instanceof DomainError ? supplierClaimFieldOf(failure.code) : null;
      if (field) setErrors({ [field]: errorText(failure) });
      else toasts.error(errorText(failure));
    }
  };
  const productName = form?.product.name ?? product?.name ?? "";
  return (
    <FormPage title="New Supplier Claim" dirty={productId !== null || issue !== ""} saving={open.isPending} onSave={save} saveLabel="Send">
      <div className="flex max-w-3xl flex-col gap-4">
        {form?.claim && <p className="text-sm text-muted">{`From the claim of ${form.claim.partyName}: ${form.claim.issue}`}</p>}
        <RemoteSearchBox
          label="Product"
          source={claimProductSource(client)}
          value={product ?? (form ? { id: form.product.id, name: form.product.name, tracksSerials: form.product.tracksSerials, unit: form.product.unit, cursor: null } : null)}
          onChange={(p) => {
            setProduct(p);
            setSerialId(null);
            setPurchaseId("");
          }}
          error={errors.productId ?? null}
        />
        {productId !== null && tracks && (
          <SelectField
            label="Unit"
            value={serialId ?? ""}
            onChange={(v) => setSerialId(v === "" ? null : v)}
            error={errors.serialId ?? null}
            options={[
              { value: "", label: "Choose the serial number" },
              ...(form?.unit && !units.rows.some((u) => u.id === form.unit?.id) ? [{ value: form.unit.id, label: `${form.unit.serial} (${form.unit.status})` }] : []),
              ...units.rows.map((u) => ({ value: u.id, label: u.status === "faulty" ? `${u.serial} (faulty)` : u.serial })),
            ]}
          />
        )}
        {productId !== null && !tracks && <TextField label="Quantity" value={qty} onChange={setQty} maxLength={12} error={errors.qty ?? null} />}
        <RemoteSearchBox
          label="Supplier"
          source={partyOptionsSource(client, "supplier")}
          value={supplier}
          onChange={(s) => {
            setSupplier(s);
            setPurchaseId("");
          }}
          error={errors.supplierId ?? null}
        />
        {purchases.length > 0 && (
          <SelectField
            label="Purchase"
            value={purchaseId}
            onChange={setPurchaseId}
            options={[{ value: "", label: "Not known" }, ...purchases.map((p) => ({ value: p.id, label: p.number ?? p.issueDate }))]}
          />
        )}
        <TextField label="Problem" value={issue} onChange={setIssue} maxLength={500} error={errors.issue ?? null} />
        <DateField label="Sent On" value={on} onChange={(d) => setOn(d ?? todayIso())} />
        {productId !== null && Number.isFinite(units1000) && units1000 > 0 && (
          <p className="text-sm text-muted">{`${units1000 / 1000} × ${productName} leaves stock until the supplier answers.`}</p>
        )}
      </div>
    </FormPage>
  );
}
