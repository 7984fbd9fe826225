// An agent's answer as Markdown: raw HTML is dropped, images show as their alternative text
// instead of loading, and only http(s) links are offered, opened in the default browser.
import { memo, type ReactNode } from "react";
import { defaultRehypePlugins, Streamdown, type Components } from "streamdown";
import { openExternal } from "../shell/opener";

// Sanitising only: raw HTML is never turned into elements, and links and images are judged by the
// components below (no image is ever loaded).
const rehypePlugins = Object.entries(defaultRehypePlugins)
  .filter(([name]) => name !== "raw" && name !== "harden")
  .map(([, plugin]) => plugin);

export function isWebLink(href: unknown): href is string {
  if (typeof href !== "string") return false;
  try {
    const url = new URL(href);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

function Link({ href, children }: { href?: unknown; children?: ReactNode }) {
  if (!isWebLink(href)) return <span>{children}</span>;
  return (
    <a
      href={href}
      className="text-sky-400 underline"
      onClick={(event) => {
        event.preventDefault();
        void openExternal(href);
      }}
    >
      {children}
    </a>
  );
}

function ImageText({ alt }: { alt?: unknown }) {
  return (
    <span className="text-neutral-400">{typeof alt === "string" && alt ? `[image: ${alt}]` : "[image]"}</span>
  );
}

const components = { a: Link, img: ImageText } as Components;

export const AgentMarkdown = memo(function AgentMarkdown({ text, live }: { text: string; live?: boolean }) {
  return (
    <Streamdown
      className="agent-markdown space-y-2 text-sm leading-relaxed"
      mode={live ? "streaming" : "static"}
      skipHtml
      rehypePlugins={rehypePlugins}
      components={components}
      linkSafety={{ enabled: false }}
      controls={false}
    >
      {text}
    </Streamdown>
  );
});
