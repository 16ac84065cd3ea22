// Mounted with the layout: hands the customer display's controller the terminal type, the
// page's visibility, the shop's name and phone and the theme; on a touch terminal it keeps the
// promo folder in step with the slide list once at start.
import { useEffect, useState } from "react";
import { customerDisplay, endCustomerDisplay } from "../customer/live";
import { hostPromoStore, syncPromo } from "../customer/promo";
import { displaySettings } from "../customer/settings";
import type { Theme } from "../customer/protocol";
import { useDisplayPrefs } from "./displayPrefs";
import { useShopOrganization } from "./queries";
import { onThemeChosen, readTheme } from "./theme";

function useVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState === "visible");
  useEffect(() => {
    const update = () => setVisible(document.visibilityState === "visible");
    document.addEventListener("visibilitychange", update);
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return visible;
}

function useTheme(): Theme {
  const read = (): Theme => {
    const t = readTheme();
    return t === "light" || t === "dark" ? t : "system";
  };
  const [theme, setTheme] = useState(read);
  useEffect(() => onThemeChosen(() => setTheme(read())), []);
  return theme;
}

export function CustomerDisplayBridge() {
  const { terminal } = useDisplayPrefs();
  const visible = useVisible();
  const theme = useTheme();
  const org = useShopOrganization().data;
  const shopName = org?.name ?? "";
  const phone = org?.phone ?? "";

  useEffect(() => {
    if (terminal === "touch") void syncPromo(hostPromoStore, displaySettings());
    // once per page start on a touch terminal
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => endCustomerDisplay, []);
  useEffect(() => {
    void customerDisplay().setInputs({ terminal, visible, shopName, phone, theme });
  }, [terminal, visible, shopName, phone, theme]);
  return null;
}
