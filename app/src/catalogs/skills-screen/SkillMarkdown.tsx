// A skill's reviewed instructions, rendered like agent text: raw HTML shows as text, links open in
// the default browser only when they resolve to a plain web address, and no image is loaded.
import { memo, useMemo, type ReactNode } from "react";
import { defaultRemarkPlugins, Streamdown, type Components } from "streamdown";
import { rehypePlugins } from "../../runs/AgentMarkdown";
import { nestsTooDeeply } from "../../runs/markdownNesting";
import { ExternalLink } from "../../ui/ExternalLink";
import { neutraliseBidi } from "../../ui/outsideText";
import { skillLink, withoutFrontMatter } from "./skillText";

const keepAddress = (url: string) => url;

interface MarkdownNode {
  type: string;
  value?: string;
  children?: MarkdownNode[];
}

/** Raw HTML in the text becomes plain text: it is shown, never turned into elements. */
function rawHtmlAsText() {
  const visit = (node: MarkdownNode) => {
    if (node.type === "html") node.type = "text";
    node.children?.forEach(visit);
  };
  return visit;
}

const remarkPlugins = [...Object.values(defaultRemarkPlugins), rawHtmlAsText];

function components(source: string): Components {
  function Link({ href, children }: { href?: unknown; children?: ReactNode }) {
    return <ExternalLink address={skillLink(href, source)}>{children}</ExternalLink>;
  }

  const ImageText = ({ alt }: { alt?: unknown }) => (
    <span className="text-neutral-400">{typeof alt === "string" && alt ? alt : "Image in source"}</span>
  );
  // The page title is the only first-level heading.
  const Heading = ({ children }: { children?: ReactNode }) => (
    <h2 className="text-lg font-semibold">{children}</h2>
  );
  return { a: Link, img: ImageText, h1: Heading } as Components;
}

export const SkillMarkdown = memo(function SkillMarkdown({
  markdown,
  source,
}: {
  markdown: string;
  source: string;
}) {
  const shown = useMemo(() => neutraliseBidi(withoutFrontMatter(markdown)), [markdown]);
  const parts = useMemo(() => components(source), [source]);
  if (nestsTooDeeply(shown)) return <p className="text-sm whitespace-pre-wrap wrap-anywhere">{shown}</p>;
  return (
    <Streamdown
      className="agent-markdown min-w-0 space-y-2 text-sm leading-relaxed wrap-anywhere"
      mode="static"
      remarkPlugins={remarkPlugins}
      rehypePlugins={rehypePlugins}
      components={parts}
      urlTransform={keepAddress}
      linkSafety={{ enabled: false }}
      controls={false}
    >
      {shown}
    </Streamdown>
  );
});
