// /claims/new?cover=<id>: the cover's details, quick problem buttons or a typed problem, the
// claim date and, for a cover that has ended by then, the reason to accept it anyway.
import { useNavigate, useRouterState } from "@tanstack/react-router";
import { useState } from "react";
import { todayIso } from "../../data/dates";
import { formatDateText } from "../../data/displayFormat";
import { DateField } from "../../shell/kit/DateField";
import { FormPage } from "../../shell/kit/FormPage";
import { InfoRows, LoadError } from "../../shell/kit/listPieces";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { DomainError } from "../../data/domainError";
import { errorText } from "../../strings/messages";
import { daysLeftText, isPastCover, newClaimErrors, QUICK_PROBLEMS } from "./claimRules";
import { useClaimCover, useClaimOpen } from "./queries";

export default function NewClaimPage() {
  const navigate = useNavigate();
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const coverId = new URLSearchParams(searchStr).get("cover") ?? "";
  const cover = useClaimCover(coverId);
  const openClaim = useClaimOpen();
  const [issue, setIssue] = useState("");
  const [on, setOn] = useState(todayIso());
  const [reason, setReason] = useState("");
  const [notes, setNotes] = useState("");
  const [errors, setErrors] = useState<Partial<Record<"issue" | "reason", string>>>({});

  if (coverId === "" || cover.isError) {
    return <LoadError error={cover.error} message="This warranty no longer exists." onRetry={() => void navigate({ to: "/claims/find" })} />;
  }
  const c = cover.data;
  const past = c ? isPastCover(on, c.endOn) : false;
  const save = async () => {
    if (!c) return;
    const found = newClaimErrors({ issue, on, endOn: c.endOn, reason });
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    try {
      const done = await openClaim.mutateAsync({ coverId, issue, on, overrideReason: past ? reason : null, notes: notes.trim() || null });
      toasts.success("Claim opened");
      void navigate({ to: `/claims/${encodeURIComponent(done.id)}` });
    } catch (failure) {
      // The worker's refusals of a field show under it; the rest as a toast.
      const code = failure instanceof DomainError ? failure.code : "";
      if (code === "claim.issue_required") setErrors({ issue: errorText(failure) });
      else if (code === "claim.expired") setErrors({ reason: errorText(failure) });
      else toasts.error(errorText(failure));
    }
  };
  return (
    <FormPage
      title="New Claim"
      dirty={issue !== "" || reason !== "" || notes !== ""}
      saving={openClaim.isPending}
      onSave={save}
      saveLabel="Open Claim"
    >
      {c && (
        <div className="flex max-w-3xl flex-col gap-4">
          <InfoRows
            rows={[
              { label: "Item", value: c.kind === "build" ? `${c.buildNumber ?? ""} ${c.buildName ?? ""}` : (c.productName ?? "") },
              ...(c.serial ? [{ label: "Serial Number", value: c.serial }] : []),
              { label: "Customer", value: c.partyName },
              { label: "Invoice", value: c.documentNumber ?? "" },
              { label: "Warranty", value: `${formatDateText(c.startOn)} – ${formatDateText(c.endOn)} (${daysLeftText(c.daysLeft)})` },
            ]}
          />
          <div role="group" aria-label="Quick problems" className="flex flex-wrap gap-2">
            {QUICK_PROBLEMS.map((p) => (
              <button key={p} type="button" className={`btn ${issue === p ? "btn-primary" : ""}`} aria-pressed={issue === p} onClick={() => setIssue(p)}>
                {p}
              </button>
            ))}
          </div>
          <TextField label="Problem" value={issue} onChange={setIssue} maxLength={500} error={errors.issue ?? null} />
          <DateField label="Claim Date" value={on} onChange={(d) => setOn(d ?? todayIso())} />
          {past && (
            <TextField label="Why accept it anyway?" value={reason} onChange={setReason} maxLength={500} error={errors.reason ?? null} />
          )}
          <TextAreaField label="Notes" value={notes} onChange={setNotes} maxLength={1000} />
        </div>
      )}
    </FormPage>
  );
}
