// /settings/document-colour: the colour bills print in. A row of round swatches (the app's
// own colour, black and white, then a palette), a field for any colour code, and a preview
// of the sample bill in the shop's template with the chosen colour.
import * as RadixRadio from "@radix-ui/react-radio-group";
import { useEffect, useMemo, useState } from "react";
import { FormPage } from "../../shell/kit/FormPage";
import { FormSection } from "../../shell/kit/formRows";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { DomainError } from "../../data/domainError";
import { errorText } from "../../strings/messages";
import { BillPreview } from "./BillPreview";
import {
  APP_THEME,
  colourName,
  typedColour,
  useColourSave,
  useColourState,
  useTemplatePreview,
  useTemplateState,
  type ColourState,
  type TemplateDraft,
} from "./queries";
import { ColourSwatch } from "./InvoiceTemplatePage";

export const PALETTE = [
  "#f44336",
  "#e91e63",
  "#9c27b0",
  "#673ab7",
  "#3f51b5",
  "#2196f3",
  "#03a9f4",
  "#00bcd4",
  "#009688",
  "#4caf50",
  "#8bc34a",
  "#cddc39",
  "#ffc107",
  "#ff9800",
  "#ff5722",
  "#795548",
  "#9e9e9e",
  "#607d8b",
  "#000000",
];
const APP = "app";
const BLACK_WHITE = "blackWhite";
const BAD_CODE = "Enter a colour like 3989c6";

interface Choice {
  invoiceTheme: string;
  billBlackWhite: boolean;
}

function ColourForm({ saved, draft }: { saved: ColourState; draft: TemplateDraft }) {
  const save = useColourSave();
  const [choice, setChoice] = useState<Choice>({ invoiceTheme: saved.invoiceTheme, billBlackWhite: saved.billBlackWhite });
  const [code, setCode] = useState(saved.invoiceTheme.slice(1));
  const typed = typedColour(code);
  const codeError = typed === null ? BAD_CODE : null;
  // What the shop has stored: the last answer, or what this page saved since (its answer may
  // come a moment later than the "Saved" notice).
  const [stored, setStored] = useState<Choice>({ invoiceTheme: saved.invoiceTheme, billBlackWhite: saved.billBlackWhite });
  useEffect(() => {
    setStored({ invoiceTheme: saved.invoiceTheme, billBlackWhite: saved.billBlackWhite });
  }, [saved.invoiceTheme, saved.billBlackWhite]);
  const dirty = choice.invoiceTheme !== stored.invoiceTheme || choice.billBlackWhite !== stored.billBlackWhite;

  const pick = (theme: string) => {
    setChoice({ invoiceTheme: theme, billBlackWhite: false });
    setCode(theme.slice(1));
  };
  const selected = choice.billBlackWhite ? BLACK_WHITE : choice.invoiceTheme === APP_THEME ? APP : choice.invoiceTheme;
  const shownColour = choice.billBlackWhite
    ? "#000000"
    : choice.invoiceTheme === APP_THEME
      ? saved.followColor
      : choice.invoiceTheme;

  const previewDraft = useMemo(() => ({ ...draft, ...choice }), [draft, choice]);
  const preview = useTemplatePreview(previewDraft);

  const onSave = async () => {
    if (!dirty) return;
    if (codeError) throw new DomainError("organization.invalid_theme");
    await save.mutateAsync(choice);
    setStored(choice);
    toasts.saved();
  };

  const swatches = [
    { value: APP, label: "Same as app theme", colour: saved.followColor },
    { value: BLACK_WHITE, label: "Black & White", colour: "#000000" },
    ...PALETTE.map((c) => ({ value: c, label: c, colour: c })),
  ];

  return (
    <FormPage
      title="Document Colour"
      titleHidden
      dirty={dirty}
      hideButtons={!dirty || codeError !== null}
      onSave={onSave}
    >
      <div className="grid grid-cols-[minmax(20rem,26rem)_1fr] gap-6">
        <div className="flex min-w-0 flex-col">
          <FormSection title="Bill colour">
            <RadixRadio.Root
              aria-label="Bill colour"
              value={selected}
              loop
              orientation="horizontal"
              onValueChange={(v) => {
                if (v === BLACK_WHITE) setChoice((c) => ({ ...c, billBlackWhite: true }));
                else pick(v === APP ? APP_THEME : v);
              }}
              className="grid grid-cols-7 gap-2 py-2"
            >
              {swatches.map((s) => (
                <RadixRadio.Item
                  key={s.value}
                  value={s.value}
                  aria-label={s.label}
                  title={s.label}
                  className="relative grid size-9 place-items-center rounded-full border border-line outline-offset-2 focus-visible:outline-2 focus-visible:outline-accent data-[state=checked]:ring-2 data-[state=checked]:ring-ink data-[state=checked]:ring-offset-2 data-[state=checked]:ring-offset-panel"
                  style={{
                    background:
                      s.value === BLACK_WHITE ? "linear-gradient(135deg, #ffffff 50%, #000000 50%)" : s.colour,
                  }}
                >
                  {s.value === APP && <span className="text-[10px] font-bold text-white">APP</span>}
                </RadixRadio.Item>
              ))}
            </RadixRadio.Root>
            <div className="flex items-end gap-3 py-2">
              <TextField
                label="Colour code"
                maxLength={7}
                value={code}
                placeholder="3989c6"
                onChange={(v) => {
                  setCode(v);
                  const colour = typedColour(v);
                  if (colour) setChoice({ invoiceTheme: colour, billBlackWhite: false });
                }}
                error={codeError}
                className="flex-1"
              />
            </div>
            <div className="flex items-center gap-3 py-2">
              <ColourSwatch colour={shownColour} label="Selected colour" />
              <span className="text-sm">{colourName(choice)}</span>
            </div>
          </FormSection>
        </div>
        <section aria-label="Preview" className="flex min-w-0 flex-col gap-2">
          {preview.isError && (
            <p role="alert" className="text-sm text-danger">
              {errorText(preview.error)}
            </p>
          )}
          <BillPreview title="Bill preview" paper="A4" html={preview.isError ? null : (preview.data?.html ?? null)} />
        </section>
      </div>
    </FormPage>
  );
}

export default function DocumentColourPage() {
  const colour = useColourState();
  const state = useTemplateState();
  const failed = colour.error ?? state.error;
  if (failed)
    return (
      <p role="alert" className="p-4 text-danger">
        {errorText(failed)}
      </p>
    );
  if (!colour.data || !state.data) return null;
  return <ColourForm saved={colour.data} draft={state.data.draft} />;
}
