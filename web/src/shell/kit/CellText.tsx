// A list cell's text as one line cut with an ellipsis inside its column; when it is cut,
// pointing at it (or focusing it) shows the whole text in a tooltip.
import * as Tooltip from "@radix-ui/react-tooltip";
import { useRef, useState, type ComponentPropsWithoutRef, type ReactNode } from "react";
import { TOOLTIP_PANEL } from "./look";

export function CellText({
  text,
  children,
  className = "",
  ...rest
}: { text: string; children?: ReactNode } & ComponentPropsWithoutRef<"div">) {
  const ref = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const cut = () => {
    const el = ref.current;
    return !!el && el.scrollWidth > el.clientWidth;
  };
  return (
    <Tooltip.Root open={open} onOpenChange={(o) => setOpen(o && cut())}>
      <Tooltip.Trigger asChild>
        <div ref={ref} className={`truncate ${className}`} {...rest}>
          {children ?? text}
        </div>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content side="bottom" align="start" sideOffset={4} className={TOOLTIP_PANEL}>
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

// The tooltips of the whole page show at once, without a delay.
export function TooltipProvider({ children }: { children: ReactNode }) {
  return <Tooltip.Provider delayDuration={0}>{children}</Tooltip.Provider>;
}
