// Links of the application's own scheme: sign-in callbacks, skills and forks. They arrive at start
// (the links the application was opened with) and later as events, each handled on its own chain.
import { findSkill } from "../catalogs/skills";
import { exchangeAuthCode } from "../hosted/signIn";
import { invoke, listen } from "../shell/bridge";
import { isDesktopApp } from "../shell/desktop";
import { messageOf } from "../ui/errorMessage";

const skillLink = /^quillmoor:\/\/skills\/([a-z0-9-]+)\/?$/;
const forkLink = /^quillmoor:\/\/fork\/([a-z0-9]{8})\/?$/;

/** The fork dialog and the community screen listen here for an app to fork. */
export const forkLinkListeners: { listeners: Set<(appCode: string) => void> } = { listeners: new Set() };

let deepLinksInstalled = false;
// A fork link that came before anything listened (the start-up links are read before the first
// screen is drawn): kept for the first listener, so the link still asks.
let unheardFork: string | undefined;

/** Adds a fork listener, handing it a fork link that nobody has heard yet; answers the removal. */
export function listenForForks(listener: (appCode: string) => void): () => void {
  forkLinkListeners.listeners.add(listener);
  const code = unheardFork;
  unheardFork = undefined;
  if (code !== undefined) listener(code);
  return () => {
    forkLinkListeners.listeners.delete(listener);
  };
}

/** Exchanges the link's authorisation code; false when the link is no sign-in callback. */
export async function handleAuthCallback(link: string): Promise<boolean> {
  const url = new URL(link);
  if (!link.includes("auth/callback")) return false;
  const code = url.searchParams.get("code");
  if (!code) return false;
  return exchangeAuthCode(code);
}

export function handleSkillLink(link: string, onSkill: (skillId: string) => void): boolean {
  const id = skillLink.exec(link)?.[1];
  if (id === undefined || !findSkill(id)) return false;
  onSkill(id);
  return true;
}

export async function handleForkLink(link: string): Promise<boolean> {
  const code = forkLink.exec(link)?.[1];
  if (code === undefined) return false;
  if (forkLinkListeners.listeners.size === 0) unheardFork = code;
  for (const listener of [...forkLinkListeners.listeners]) listener(code);
  return true;
}

/** Hands one link to the first handler that accepts it; failures go to the console only. */
export async function handleLink(link: string, onSkill: (skillId: string) => void): Promise<void> {
  try {
    if (await handleAuthCallback(link)) return;
    if (handleSkillLink(link, onSkill)) return;
    await handleForkLink(link);
  } catch (error) {
    // The link itself is left out: a callback's query carries the authorisation code.
    console.error("A link could not be handled:", messageOf(error));
  }
}

function linksOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((link): link is string => typeof link === "string") : [];
}

/** Installs link handling once per page load, inside the desktop application only. */
export function handleDeepLinks(onSkill: (skillId: string) => void): void {
  if (deepLinksInstalled || !isDesktopApp()) return;
  deepLinksInstalled = true;
  const handleAll = (payload: unknown) => {
    for (const link of linksOf(payload)) void handleLink(link, onSkill);
  };
  listen<unknown>("deep-link://new-url", handleAll);
  invoke<unknown>("plugin:deep-link|get_current").then(handleAll, (error: unknown) =>
    console.error("The start-up links could not be read:", String(error)),
  );
}
