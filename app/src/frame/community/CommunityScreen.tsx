// The community feed. Not available yet: a page that leads back home.
import { PlaceholderScreen } from "../../ui/PlaceholderScreen";

export function CommunityScreen() {
  return <PlaceholderScreen title="Community" />;
}
