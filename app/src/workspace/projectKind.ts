// What kind of project the page shows: installing its packages, and web or a native engine.
import type { Project } from "../agent";
import { isTemplateId, templateCatalog } from "../catalogs/templates";

export function isInstalling(project: Project | undefined): boolean {
  return !project || project.install === "pending" || project.install === "running";
}

export function templateKind(template: string | undefined): string {
  return (template && isTemplateId(template) && templateCatalog.get(template)?.kind) || "web";
}
