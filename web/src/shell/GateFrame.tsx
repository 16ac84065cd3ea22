// The frame of every full-window screen shown instead of the layout (the data gate, the
// lock screen, the switch-user screen): the same title bar and notices on top, and below
// them a dark scene filling the window. Its content is a gate column: centred, at most
// 480 pixels wide, scrolling when the window is too low, with a hero (the product mark, or
// a title with a line), the body, an optional foot and an optional action at the top
// right corner.
import { useState, type ReactNode } from "react";
import { DialogLayerContext } from "./kit/Dialog";
import { NoticesBar } from "./noticesBar";
import { TitleBar, useFullScreen } from "./TitleBar";

export function GateFrame({ children }: { children: ReactNode }) {
  const [full, toggleFull] = useFullScreen();
  // The screen's dialogs are drawn inside its dark scene, in its colours.
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  return (
    <div className="flex h-screen flex-col">
      <TitleBar full={full} toggleFull={toggleFull} />
      <NoticesBar />
      <div className="dark gate-scene relative flex min-h-0 flex-1 flex-col">
        <DialogLayerContext.Provider value={layer}>{children}</DialogLayerContext.Provider>
        <div ref={setLayer} className="contents" />
      </div>
    </div>
  );
}

export function GateColumn({
  hero,
  children,
  foot,
  action,
  label,
  busy,
  phase,
  dialog,
}: {
  hero: ReactNode;
  children?: ReactNode;
  foot?: ReactNode;
  action?: ReactNode;
  // The screen's name for assistive technology (its title, when the hero has one).
  label?: string;
  busy?: boolean;
  // The data gate names its phase (tests read it).
  phase?: string;
  // The column stands for the whole window (the lock screen): announced as a modal dialog.
  dialog?: boolean;
}) {
  return (
    <section
      aria-label={label}
      role={dialog ? "dialog" : undefined}
      aria-modal={dialog ? true : undefined}
      data-phase={phase}
      className="gate flex min-h-0 flex-1 justify-center overflow-auto"
    >
      {action && <div className="absolute right-4 top-4">{action}</div>}
      <div className="gate-column my-auto flex w-full max-w-[480px] flex-col gap-6 px-6 py-12">
        <div className="flex flex-col items-center gap-3 text-center" aria-busy={busy}>
          {hero}
        </div>
        {children && <div className="flex flex-col gap-3">{children}</div>}
        {foot && <div className="flex flex-col items-center gap-2 text-center text-sm">{foot}</div>}
      </div>
    </section>
  );
}

// A hero with the product mark above a title and its line.
export function GateHero({ title, line, mark = true }: { title?: string; line?: ReactNode; mark?: boolean }) {
  return (
    <>
      {mark && <img src="/favicon.png" alt="VORN POS" className="size-12" />}
      {title && <h1 className="text-xl font-semibold">{title}</h1>}
      {line}
    </>
  );
}
