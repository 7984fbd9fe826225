// The project's worlds and repository menus. Not available yet: nothing is drawn.
import type { Project } from "../agent";

export function WorldsMenu(_props: { projectId: string; running: boolean; onAsk: (prompt: string) => void }) {
  return null;
}

export function GitHubMenu(_props: { project: Project; running: boolean }) {
  return null;
}
