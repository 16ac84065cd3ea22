// The editor's "More" menu: the discount level of the draft, the shop-wide choices of what
// the form and the printed bill show (saved at once), the head and foot notes, and links to
// the settings that shape the bill. A layout save that fails leaves every choice as it was.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useRouter } from "@tanstack/react-router";
import { Check, ChevronDown } from "lucide-react";
import { useState } from "react";
import { toasts } from "../../../../shell/toasts";
import { errorText } from "../../../../strings/messages";
import { useEditor } from "../editorSession";
import { extrasKind, type ExtrasSection } from "./extrasModel";
import { useEditorSaveLayout } from "../../queries";
import { LayoutDialog, type LayoutEntry } from "./LayoutDialog";

const PRINT_ENTRIES: LayoutEntry[] = [
  { key: "sr", label: "Serial Number" },
  { key: "unit", label: "Measurement Unit" },
  { key: "qty", label: "Quantity" },
  { key: "rate", label: "Rate (per Unit)" },
];

const LINKS = [
  { label: "Add Banking Details", to: "/settings/banking" },
  { label: "Customize Field Name", to: "/settings/rename-fields" },
  { label: "Printer Settings", to: "/settings/printer" },
  { label: "Barcode / QR code Scanner Settings", to: "/settings/barcode" },
  { label: "Change Template", to: "/settings/template" },
];

const ITEM = "nav-menu-item flex items-center gap-2";

function Tick({ on }: { on: boolean }) {
  return (
    <span aria-hidden className="inline-flex size-4 items-center justify-center">
      {on && <Check className="size-4" />}
    </span>
  );
}

export function EditorMoreMenu(p: { onOpenSection?: (section: ExtrasSection) => void }) {
  const session = useEditor();
  const { config, view } = session;
  const kind = extrasKind(config.type, config);
  const saveLayout = useEditorSaveLayout();
  const router = useRouter({ warn: false });
  const [dialog, setDialog] = useState<"form" | "print" | null>(null);
  const { formHidden, billHidden } = view.layout;
  const itemLevel = session.model.state.discountLevel === "item";
  const balanceShown = !billHidden.includes("balance");

  const formEntries: LayoutEntry[] = [
    { key: "signature", label: "Signature, Head Note/Foot Note" },
    ...(kind.pictureTab ? [{ key: "image", label: "Image" }] : []),
    ...(kind.termsTab ? [{ key: "terms", label: "Please Note" }] : []),
    { key: "note", label: "Note" },
    { key: "custom_fields", label: "Custom Fields" },
  ];

  const flipBalance = async () => {
    const next = balanceShown ? [...billHidden, "balance"] : billHidden.filter((k) => k !== "balance");
    try {
      await saveLayout.mutateAsync({ billHidden: next });
    } catch (e) {
      toasts.error(errorText(e));
    }
  };

  return (
    <>
      <DropdownMenu.Root modal={false}>
        <DropdownMenu.Trigger asChild>
          <button type="button" className="btn inline-flex items-center gap-1">
            More
            <ChevronDown aria-hidden className="size-4" />
          </button>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content align="end" sideOffset={4} className="nav-menu min-w-64" aria-label="More">
            {!config.goodsOnly && (
              <>
                <DropdownMenu.CheckboxItem
                  className={ITEM}
                  checked={itemLevel}
                  disabled={session.readOnly}
                  onCheckedChange={(on) => session.change((m) => m.setDiscountLevel(on ? "item" : "overall"))}
                >
                  <Tick on={itemLevel} />
                  Discount (On Each Item)
                </DropdownMenu.CheckboxItem>
                <DropdownMenu.CheckboxItem
                  className={ITEM}
                  checked={balanceShown}
                  disabled={saveLayout.isPending}
                  onCheckedChange={() => void flipBalance()}
                >
                  <Tick on={balanceShown} />
                  Show Balance and Received amount on PDF
                </DropdownMenu.CheckboxItem>
              </>
            )}
            <DropdownMenu.Item className={ITEM} onSelect={() => setDialog("form")}>
              <Tick on={false} />
              Customize Form
            </DropdownMenu.Item>
            <DropdownMenu.Item className={ITEM} onSelect={() => setDialog("print")}>
              <Tick on={false} />
              Show / Hide Items on PDF
            </DropdownMenu.Item>
            {!kind.signatureOnly && (
              <DropdownMenu.Item className={ITEM} onSelect={() => p.onOpenSection?.("headfoot")}>
                <Tick on={false} />
                Head Note &amp; Foot Note
              </DropdownMenu.Item>
            )}
            <DropdownMenu.Separator className="my-1 h-px bg-line" />
            {LINKS.map((l) => (
              <DropdownMenu.Item key={l.to} className={ITEM} onSelect={() => void router?.navigate({ to: l.to })}>
                <Tick on={false} />
                {l.label}
              </DropdownMenu.Item>
            ))}
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
      <LayoutDialog
        open={dialog === "form"}
        title="Customize Invoice Creation Form"
        entries={formEntries}
        hidden={formHidden}
        onApply={(hidden) => saveLayout.mutateAsync({ formHidden: hidden })}
        onClose={() => setDialog(null)}
      />
      <LayoutDialog
        open={dialog === "print"}
        title="Show / Hide Items on PDF"
        entries={PRINT_ENTRIES}
        hidden={billHidden}
        onApply={(hidden) => saveLayout.mutateAsync({ billHidden: hidden })}
        onClose={() => setDialog(null)}
      />
    </>
  );
}
