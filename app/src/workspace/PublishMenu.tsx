// Publishing a project. Not available yet: nothing is drawn.
import type { Project } from "../agent";

export function PublishMenu(_props: { project: Project; native: boolean }) {
  return null;
}
