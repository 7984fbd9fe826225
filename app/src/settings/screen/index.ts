export { settingsSections, type SettingsGroup, type SettingsItem } from "./settingsSections";
export { SettingsScreen } from "./SettingsScreen";
