// The skills directory. Not available yet: a page that leads back home.
import { PlaceholderScreen } from "../ui/PlaceholderScreen";

export function SkillsScreen() {
  return <PlaceholderScreen title="Skills" />;
}
