// /cctv/new and /cctv/:id/edit: a project's details and its planned items and services. Save,
// save and send everything to the site, or save and complete into an invoice. A completed,
// cancelled or invoiced project is not changed here; the customer stays while the project
// holds an advance.
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { useEffect, useMemo, useState } from "react";
import { todayIso } from "../../data/dates";
import { formatScreenMoney } from "../../data/displayFormat";
import { DomainError } from "../../data/domainError";
import { useDataClient } from "../../data/queryCacheHooks";
import { partyOptionsSource, productOptionsSource, type PartyOption, type ProductOption } from "../../shell/queries";
import { DateField } from "../../shell/kit/DateField";
import { FormSection } from "../../shell/kit/formRows";
import { FormPage } from "../../shell/kit/FormPage";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField, QuantityField } from "../../shell/kit/NumberField";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { TextAreaField, TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import {
  changeable,
  formProblem,
  formStart,
  inputOf,
  plannedTotal,
  type CctvFormState,
  type CctvProjectView,
  type FormField,
  type FormItem,
  type ProductDefaults,
} from "./cctvRules";
import { useCctvCreate, useCctvProject, useCctvReads, useCctvUpdate } from "./queries";

type Then = "send" | "complete" | null;

function CctvForm(p: { project: CctvProjectView | null; defaults: Map<string, ProductDefaults> }) {
  const navigate = useNavigate();
  const client = useDataClient();
  const reads = useCctvReads();
  const isNew = p.project === null;
  const [form, setForm] = useState<CctvFormState>(() => {
    const start = formStart(p.project, todayIso());
    return { ...start, items: start.items.map((i) => ({ ...i, defaults: p.defaults.get(i.productId) ?? null })) };
  });
  const [party, setParty] = useState<PartyOption | null>(() =>
    p.project ? ({ id: p.project.partyId, name: p.project.partyName, phone: p.project.partyPhone } as PartyOption) : null,
  );
  const [dirty, setDirty] = useState(false);
  const [problem, setProblem] = useState<{ field: FormField; text: string } | null>(null);
  const create = useCctvCreate();
  const update = useCctvUpdate();
  const parties = useMemo(() => partyOptionsSource(client, "client"), [client]);
  const products = useMemo(() => productOptionsSource(client), [client]);
  const partyLocked = (p.project?.advances.length ?? 0) > 0;

  const set = <K extends keyof CctvFormState>(key: K, value: CctvFormState[K]) => {
    setForm((f) => ({ ...f, [key]: value }));
    setDirty(true);
    setProblem(null);
  };
  const setItem = (at: number, patch: Partial<FormItem>) =>
    set(
      "items",
      form.items.map((it, i) => (i === at ? { ...it, ...patch } : it)),
    );
  const addProduct = async (o: ProductOption) => {
    try {
      const defaults = await reads.productDefaults(o.id);
      setForm((f) => ({
        ...f,
        items: [...f.items, { itemId: null, productId: o.id, name: o.name, note: "", qty: 1000, rate: o.saleRate, serialIds: [], defaults }],
      }));
      setDirty(true);
      setProblem(null);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const errorOf = (field: FormField) => (problem?.field === field ? problem.text : null);

  const save = async (then: Then) => {
    const found = formProblem(form);
    if (found) {
      setProblem(found);
      return;
    }
    try {
      if (isNew) {
        const made = await create.mutateAsync({ input: inputOf(form, null), then });
        if (then === "complete" && made.documentId) {
          toasts.success("Saved and the invoice was made.");
          void navigate({ to: `/invoices/${encodeURIComponent(made.documentId)}`, replace: true });
          return;
        }
        toasts.success(then === "send" ? "Saved and marked as sent to site." : "Project saved");
        void navigate({ to: `/cctv/${encodeURIComponent(made.id)}`, replace: true });
      } else if (p.project) {
        await update.mutateAsync({ id: p.project.id, input: inputOf(form, p.project.version) });
        toasts.success("Project saved");
        void navigate({ to: `/cctv/${encodeURIComponent(p.project.id)}`, replace: true });
      }
    } catch (failure) {
      const code = failure instanceof DomainError ? failure.code : "";
      if (code === "cctv.name_required") setProblem({ field: "name", text: errorText(failure) });
      else if (code.startsWith("cctv.party")) setProblem({ field: "party", text: errorText(failure) });
      else toasts.error(errorText(failure));
    }
  };

  return (
    <FormPage
      title={isNew ? "New CCTV Project" : `Edit CCTV Project ${p.project?.number ?? ""}`}
      dirty={dirty}
      saving={create.isPending || update.isPending}
      onSave={() => save(null)}
      moreSaves={
        isNew
          ? [
              { label: "Save and Send All", run: () => save("send") },
              { label: "Save and Complete", run: () => save("complete") },
            ]
          : undefined
      }
    >
      <FormSection title="Details">
        <TextField label="Project Name" maxLength={200} value={form.name} onChange={(v) => set("name", v)} error={errorOf("name")} />
        <TextField label="Site" maxLength={500} value={form.site} onChange={(v) => set("site", v)} />
        <RemoteSearchBox
          label="Customer"
          source={parties}
          value={party}
          disabled={partyLocked}
          error={errorOf("party")}
          onChange={(o) => {
            setParty(o);
            set("partyId", o.id);
          }}
        />
        {partyLocked && <p className="text-sm text-muted">The customer cannot change while the project has an advance.</p>}
        <DateField label="Start Date" value={form.startedOn} onChange={(v) => set("startedOn", v)} error={errorOf("startedOn")} />
        <TextAreaField label="Note" maxLength={2000} value={form.note} onChange={(v) => set("note", v)} />
      </FormSection>
      <FormSection title="Items and Services">
        <RemoteSearchBox label="Add Product" source={products} value={null} onChange={(o) => void addProduct(o)} />
        <ul aria-label="Items" className="flex flex-col gap-2">
          {form.items.map((it, i) => (
            <li key={it.itemId ?? `new-${i}`} className="flex flex-col gap-1 rounded border border-line p-2">
              <span className="flex items-center gap-2">
                <span className="flex-1 font-medium">
                  {it.name}
                  {it.defaults?.service ? <span className="text-muted"> (service)</span> : null}
                </span>
                <button type="button" className="btn-link" onClick={() => set("items", form.items.filter((_, k) => k !== i))}>
                  Remove
                </button>
              </span>
              <div className="grid grid-cols-2 gap-2">
                <QuantityField label={`Quantity of ${it.name}`} value={it.qty} onChange={(v) => setItem(i, { qty: v })} error={errorOf(`item:${i}`)} />
                <MoneyField label={`Price of ${it.name}`} value={it.rate} onChange={(v) => setItem(i, { rate: v })} />
              </div>
              <TextField label={`Note for ${it.name}`} maxLength={500} value={it.note} onChange={(v) => setItem(i, { note: v })} />
            </li>
          ))}
        </ul>
      </FormSection>
      <FormSection title="Summary">
        <p>
          Planned total <span className="tabular-nums font-semibold">{formatScreenMoney(plannedTotal(form.items))}</span>
        </p>
      </FormSection>
    </FormPage>
  );
}

// The taxes and warranty of every product of a plan, read before the plan is edited so that a
// save sends them again rather than dropping them.
function usePlanDefaults(project: CctvProjectView | undefined) {
  const reads = useCctvReads();
  const [state, setState] = useState<{ map: Map<string, ProductDefaults> | null; error: unknown }>({ map: null, error: null });
  const [attempt, setAttempt] = useState(0);
  const ids = project ? [...new Set(project.items.map((i) => i.productId))].join(",") : null;
  useEffect(() => {
    if (ids === null) return;
    let live = true;
    setState({ map: null, error: null });
    const list = ids === "" ? [] : ids.split(",");
    Promise.all(list.map(async (pid) => [pid, await reads.productDefaults(pid)] as const)).then(
      (pairs) => live && setState({ map: new Map(pairs), error: null }),
      (error: unknown) => live && setState({ map: null, error }),
    );
    return () => {
      live = false;
    };
  }, [ids, reads, attempt]);
  return { ...state, retry: () => setAttempt((n) => n + 1) };
}

export default function CctvFormPage() {
  const params = useParams({ strict: false }) as { id?: string };
  const id = params.id ?? null;
  const project = useCctvProject(id ?? "", id !== null);
  const defaults = usePlanDefaults(project.data && changeable(project.data) ? project.data : undefined);
  if (id === null) return <CctvForm project={null} defaults={new Map()} />;
  if (project.isError) return <LoadError error={project.error} onRetry={() => void project.refetch()} />;
  if (!project.data) return null;
  if (!changeable(project.data)) {
    return (
      <section aria-label="CCTV project" className="p-4">
        <p>A completed, cancelled or invoiced project cannot be changed.</p>
        <Link to={`/cctv/${encodeURIComponent(project.data.id)}`} className="btn-link">
          Open the project
        </Link>
      </section>
    );
  }
  if (defaults.error) return <LoadError error={defaults.error} onRetry={defaults.retry} />;
  if (!defaults.map) return null;
  return <CctvForm key={id} project={project.data} defaults={defaults.map} />;
}
