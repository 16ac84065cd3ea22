// The two dialogs of the settings home: the colour theme of this PC, and the ways to the
// pages about document and product fields.
import { Link } from "@tanstack/react-router";
import { useSyncExternalStore } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { RadioGroup } from "../../shell/kit/RadioGroup";
import { onThemeChosen, readTheme, setTheme, type Theme } from "../../shell/theme";
import { FIELD_LINKS } from "./settingsRows";

const THEME_CHOICES: { value: Theme; label: string }[] = [
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

export function ThemeDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const theme = useSyncExternalStore(onThemeChosen, readTheme);
  return (
    <Dialog
      open={open}
      title="Theme"
      text="System follows the light or dark mode of your desktop."
      onClose={onClose}
      footer={
        <button type="button" className="btn" onClick={onClose}>
          Close
        </button>
      }
    >
      <RadioGroup
        label="Mode"
        orientation="vertical"
        value={theme}
        options={THEME_CHOICES}
        onChange={(v) => setTheme(v as Theme)}
      />
    </Dialog>
  );
}

export function FieldsDialog(p: { open: boolean; available: (route: string) => boolean; onClose: () => void }) {
  const links = FIELD_LINKS.filter((l) => p.available(l.route));
  return (
    <Dialog
      open={p.open}
      title="Manage Fields in Documents"
      onClose={p.onClose}
      footer={
        <button type="button" className="btn" onClick={p.onClose}>
          Close
        </button>
      }
    >
      {links.length === 0 ? (
        <p className="text-sm text-muted">These pages are not available yet.</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {links.map((l) => (
            <li key={l.route}>
              <Link to={l.route} className="btn block" onClick={p.onClose}>
                {l.title}
              </Link>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
