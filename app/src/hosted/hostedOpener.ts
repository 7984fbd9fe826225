// Pages of the maker's site and of outside services: the default browser inside the desktop
// application, a new tab outside it. The tab keeps its opener, unlike `openExternal`'s.
import { invoke } from "../shell/bridge";
import { isDesktopApp } from "../shell/desktop";

export async function openHosted(url: string): Promise<void> {
  if (isDesktopApp()) await invoke("plugin:opener|open_url", { url });
  else window.open(url, "_blank");
}
