// An agent's answer as Markdown: raw HTML is dropped, images show as their alternative text
// instead of loading, and only http(s) links are offered, opened in the default browser. An answer
// nested too deeply for the renderer shows as plain text.
import { memo, type ReactNode } from "react";
import { defaultRehypePlugins, Streamdown, type Components } from "streamdown";
import { ExternalLink } from "../ui/ExternalLink";
import { neutraliseBidi } from "../ui/outsideText";
import { nestsTooDeeply } from "./markdownNesting";

// Sanitising only: raw HTML is never turned into elements, and links and images are judged by the
// components below (no image is ever loaded).
export const rehypePlugins = Object.entries(defaultRehypePlugins)
  .filter(([name]) => name !== "raw" && name !== "harden")
  .map(([, plugin]) => plugin);

/** The link's address as the browser parses it, when it is an http(s) address; else null. */
export function webLink(href: unknown): string | null {
  if (typeof href !== "string") return null;
  try {
    const url = new URL(href);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

function Link({ href, children }: { href?: unknown; children?: ReactNode }) {
  return <ExternalLink address={webLink(href)}>{children}</ExternalLink>;
}

function ImageText({ alt }: { alt?: unknown }) {
  return (
    <span className="text-neutral-400">{typeof alt === "string" && alt ? `[image: ${alt}]` : "[image]"}</span>
  );
}

const components = { a: Link, img: ImageText } as Components;

export const AgentMarkdown = memo(function AgentMarkdown({ text, live }: { text: string; live?: boolean }) {
  const shown = neutraliseBidi(text);
  if (nestsTooDeeply(shown)) return <p className="text-sm whitespace-pre-wrap wrap-anywhere">{shown}</p>;
  return (
    <Streamdown
      className="agent-markdown min-w-0 space-y-2 text-sm leading-relaxed wrap-anywhere"
      mode={live ? "streaming" : "static"}
      skipHtml
      rehypePlugins={rehypePlugins}
      components={components}
      linkSafety={{ enabled: false }}
      controls={false}
    >
      {shown}
    </Streamdown>
  );
});
