// How the kit's controls are drawn: every Tailwind class of a field, a tick, a radio, a
// switch and their labels and messages lives here, so one change restyles every form.
// The colours come from the theme's tokens (styles.css), which the dark theme and the
// dark gate frame set again.

// The box of every text-like control: a field-coloured box with a line, a focus ring, the
// danger line while invalid, and a muted, unclickable look while disabled.
export const FIELD_BOX =
  "block w-full min-w-0 rounded-md border border-field-line bg-field px-2.5 py-1.5 text-sm text-inherit shadow-xs " +
  "placeholder:text-muted outline-none transition-colors " +
  "focus-visible:border-accent focus-visible:ring-2 focus-visible:ring-accent/40 " +
  "aria-[invalid=true]:border-danger aria-[invalid=true]:focus-visible:ring-danger/40 " +
  "disabled:cursor-not-allowed disabled:bg-field-off disabled:opacity-70";

// A select: the field's box with room for its arrow.
export const SELECT_BOX = `${FIELD_BOX} appearance-none pr-8`;

export const TEXT_AREA_BOX = `${FIELD_BOX} min-h-20 resize-y`;

// A number shown right-aligned in even-width figures.
export const NUMBER_TEXT = "text-right tabular-nums";

export const FIELD_LABEL = "text-sm font-medium";
export const FIELD_HINT = "text-xs text-muted";
export const FIELD_ERROR = "text-xs font-medium text-danger";

// A tick box (Radix checkbox) and a radio (Radix radio group item).
export const TICK_BOX =
  "inline-flex size-4 shrink-0 items-center justify-center rounded border border-field-line bg-field " +
  "outline-none focus-visible:ring-2 focus-visible:ring-accent/40 " +
  "data-[state=checked]:border-accent data-[state=checked]:bg-accent data-[state=checked]:text-on-accent " +
  "aria-[invalid=true]:border-danger disabled:cursor-not-allowed disabled:opacity-50";
export const RADIO_DOT =
  "inline-flex size-4 shrink-0 items-center justify-center rounded-full border border-field-line bg-field " +
  "outline-none focus-visible:ring-2 focus-visible:ring-accent/40 data-[state=checked]:border-accent " +
  "disabled:cursor-not-allowed disabled:opacity-50";
export const RADIO_MARK = "block size-2 rounded-full bg-accent";

// A switch (Radix switch): a track with a sliding thumb.
export const SWITCH_TRACK =
  "relative inline-flex h-5 w-9 shrink-0 items-center rounded-full border border-field-line bg-field-off " +
  "outline-none transition-colors focus-visible:ring-2 focus-visible:ring-accent/40 " +
  "data-[state=checked]:border-accent data-[state=checked]:bg-accent disabled:cursor-not-allowed disabled:opacity-50";
export const SWITCH_THUMB =
  "block size-4 translate-x-0.5 rounded-full bg-white shadow transition-transform data-[state=checked]:translate-x-4";

// The text beside a tick, a radio or a switch.
export const CHOICE_LABEL = "text-sm";

// Dialogs: the dimmed layer and the centred panel; a panel taller than the window scrolls
// inside it, so its title and buttons stay reachable.
export const DIALOG_OVERLAY = "fixed inset-0 z-40 bg-black/50";
export const DIALOG_PANEL =
  "fixed left-1/2 top-1/3 z-50 w-[26rem] max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/3 " +
  "max-h-[calc(100vh-2rem)] overflow-y-auto rounded-lg border border-line bg-panel p-4 text-inherit shadow-xl outline-none";
// For a dialog of long lines (names of 60 characters and more).
export const DIALOG_PANEL_WIDE = DIALOG_PANEL.replace("w-[26rem]", "w-[36rem]");

// A popover's panel (the calendar of a date field).
export const DIALOG_PANEL_POPOVER = "z-50 rounded-lg border border-line bg-panel p-2 shadow-lg";

// A tooltip: the whole text of something cut short, wrapped within a readable width.
export const TOOLTIP_PANEL =
  "z-50 max-w-[28rem] break-words rounded-md border border-line bg-panel px-2 py-1 text-xs shadow-md";
