// Names and texts made from a project for its pictures: the download name, the share caption and
// the web addresses that post it.
import type { Project } from "../../agent";
import { hostedSettings } from "../../hosted/hostedSettings";

/** <project name as a slug, or "capture">-<YYYY-MM-DD-hh-mm-ss>.jpg */
export function captureFileName(project: Pick<Project, "name">, isoTime: string): string {
  const slug = project.name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");
  const time = isoTime.slice(0, 19).replace(/[:T]/g, "-");
  return `${slug || "capture"}-${time}.jpg`;
}

/** The maker's site as people read it: the host of the build's web address. */
export function siteName(webBase: string): string {
  try {
    return new URL(webBase).host;
  } catch {
    return "";
  }
}

/** The project's name, its published address when it has one, and where it was made. */
export function shareCaption(
  project: Pick<Project, "name" | "published">,
  webBase = hostedSettings.webApiBase,
): string {
  const address = project.published?.url ? ` ${project.published.url}` : "";
  const site = siteName(webBase);
  return `${project.name}${address} · made with Quillmoor${site ? `, via ${site}` : ""}`;
}

export const postOnXUrl = (caption: string) =>
  `https://x.com/intent/post?text=${encodeURIComponent(caption)}`;

export const postOnLinkedInUrl = (caption: string) =>
  `https://www.linkedin.com/feed/?shareActive=true&text=${encodeURIComponent(caption)}`;

/** A size in whole kilobytes, never under 1. */
export function sizeText(bytes: number): string {
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

/** A capture's time in the user's local form; the text as given when it cannot be read. */
export function localTime(at: string | number): string {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? String(at) : date.toLocaleString();
}
