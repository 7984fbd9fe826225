// Preparing a skill's reviewed SKILL.md for display: its front matter goes, and its links are judged
// against the skill's own source address.
import { webApi } from "../../hosted/webApi";

// Only at the very start: a later rule of three hyphens is part of the text.
const frontMatter = /^---\r?\n(?:[\s\S]*?\r?\n)?---(?:\r?\n|$)\s*/;

export function withoutFrontMatter(markdown: string): string {
  return markdown.replace(frontMatter, "");
}

/** The absolute address of a skill's source or licence (the maker's own are paths on its site). */
export function siteAddress(address: string): string {
  return webApi.publicUrl(address);
}

/**
 * The address a link in the text opens: resolved against the skill's source, and only when it is
 * http(s) without a user name or password. Anything else is shown as text (null).
 */
export function skillLink(href: unknown, source: string): string | null {
  if (typeof href !== "string" || href.trim() === "") return null;
  try {
    const url = new URL(href, siteAddress(source));
    if (url.protocol !== "https:" && url.protocol !== "http:") return null;
    if (url.username !== "" || url.password !== "") return null;
    return url.href;
  } catch {
    return null;
  }
}
