// The settings screen. Not available yet: a page that leads back home.
import { PlaceholderScreen } from "../ui/PlaceholderScreen";

export function SettingsScreen() {
  return <PlaceholderScreen title="Settings" />;
}
