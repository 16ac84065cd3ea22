// What other page areas use of the pictures area: its entry on the settings page.
export { picturesSettingsEntry } from "./routes";
