// The worlds menu's texts: a splat's size, the accepted files, and what "Use it" asks the agent.
import type { ProjectWorld } from "../agent/worlds";
import { MB, megabytesText } from "../ui/sizeText";

/** A splat's size: megabytes even below one. */
export const worldSize = megabytesText;

export function acceptedSplatsText(types: readonly string[], maxBytes: number): string {
  const extensions = types.map((type) => `.${type}`).join(", ");
  return `Add a splat of your own: a capture of a real place, or one made elsewhere (${extensions}; up to ${Math.round(maxBytes / MB)} MB).`;
}

export function worldUsePrompt(world: Pick<ProjectWorld, "name" | "own">): string {
  const ask = `Use the world "${world.name}" (public/worlds/${world.name}) as this app's world.`;
  return world.own
    ? `${ask} It is my own splat: check its size and where its floor is, and correct them in its world.json if they are off.`
    : ask;
}
