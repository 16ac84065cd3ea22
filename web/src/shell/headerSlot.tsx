// The header slot: pages may put their title and buttons into the layout's header.
import { createContext, useContext, type ReactNode } from "react";
import { createPortal } from "react-dom";

export const HeaderSlotContext = createContext<HTMLElement | null>(null);

/** Draws its children in the header slot, or in place when there is no slot. */
export function InHeaderSlot({ children }: { children: ReactNode }) {
  const slot = useContext(HeaderSlotContext);
  return slot ? createPortal(children, slot) : <>{children}</>;
}

export const useHeaderSlot = () => useContext(HeaderSlotContext);
